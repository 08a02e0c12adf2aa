#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// The few places where the operating systems differ, each behind one
// function. Everything else in the frame is the same on every system: the
// files are opened without any translation, so CR dropping, the 0x1A end of
// text and the CR LF line ends are the frame's own work.
namespace frame::system {

// A write past the file-size limit fails with EFBIG, to be reported like any
// failed write, instead of ending the process without a word.
void report_file_size_limit_as_failed_write();

// Opens the input file for reading; -1 with errno set when it cannot. Like
// the output file, it never takes the number of a standard stream (0, 1 or 2)
// that the program started with closed: a message meant for stderr would
// then land in a file.
int open_input(const char* name);

// Opens the output file, creating it when it is missing, and empties it once
// this run holds it: a regular file is locked first, so that a second run of
// any of the programs on the same file fails at once and leaves it alone. -1
// with errno set when it cannot; EWOULDBLOCK when another process holds a
// lock on the file.
// Where the file system takes no lock (some network file systems), the run
// goes on without one.
int create_output(const char* name);

// Memory for `size` bytes aligned to `alignment` (a power of two that
// divides `size`), or nullptr when there is none, without throwing: with the
// memory used up, not even an exception may be had. Given back by
// free_aligned.
void* allocate_aligned(std::size_t size, std::size_t alignment);
void free_aligned(void* memory);

// Whether the file is a regular one, whose bytes can be written at any offset
// (not a pipe, a FIFO, a terminal or another device).
bool is_regular_file(int fd);

// Writes some of the bytes at the file's position, or at `offset`; the count
// written, or -1 with errno set.
std::ptrdiff_t write_some(int fd, const char* bytes, std::size_t length);
std::ptrdiff_t write_some_at(int fd, const char* bytes, std::size_t length, std::uint64_t offset);

// Whether a whole listing of `bytes` bytes can be written into this file: a
// regular file, no larger than the largest file offset, within the free
// space for an unprivileged user and within the file-size limit. Only such a
// listing is written at offsets, by several threads, and has room reserved.
bool listing_fits(int fd, std::uint64_t bytes);

// The stack limit, in bytes, which bounds the main thread's stack and is
// also the default stack of every thread the process starts; none where
// there is no limit.
std::optional<std::uint64_t> stack_limit();

// The threads that write a listing, and the lock of their queue: the
// system's own, so that no program carries the C++ library's thread
// support, which would need a newer C library than the programs do.
class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void lock();
    void unlock();

private:
    alignas(16) unsigned char native_[64];
};

class Thread {
public:
    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Runs work(argument) on a thread of its own; false, and no thread, when
    // the system cannot start one.
    bool start(void (*work)(void*), void* argument);
    // Waits for a started thread to end; nothing for one never started.
    void join();

    // What the new thread runs: the work of `thread`, a Thread.
    static void run(void* thread) { static_cast<Thread*>(thread)->work_(static_cast<Thread*>(thread)->argument_); }

private:
    void (*work_)(void*) = nullptr;
    void* argument_ = nullptr;
    bool started_ = false;
    alignas(16) unsigned char native_[16] = {};
};

// How many cores this process may run on (its affinity), at least 1.
unsigned usable_cores();

// The file systems whose handling of one file's writes the frame tells
// apart (bench/README.md measures them); `other` for any it cannot tell.
// `fuse` is a file system served by a process (FUSE), as fuse-overlayfs;
// `fuseblk` one served so from a block device, as a drive's NTFS or exFAT.
enum class FileSystem { tmpfs, ext4, xfs, btrfs, fuse, fuseblk, other };

// The file system the file is on; for a file in an overlay, the one that
// holds the overlay's upper layer, where the writes go.
FileSystem file_system_of(int fd);

// Reserves room for the bytes from `offset` on without changing the file's
// size. False when it could not; room it took then stays until
// release_unused_space.
bool reserve_space(int fd, std::uint64_t offset, std::uint64_t length);

// Waits until the file's bytes written so far are on the drive; false, with
// errno set, when some of them could not be.
bool sync_data(int fd);

// Gives back any reserved room past the end of the file.
void release_unused_space(int fd);

// Cuts the file to its first `length` bytes, giving back every block past
// them; false when it could not.
bool cut_file(int fd, std::uint64_t length);

// From now on every signal that ends a process by default and that people or
// the system send to a running program (SIGHUP, SIGINT, SIGQUIT, SIGPIPE,
// SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, the
// real-time ones that the C library leaves to the program, and on Linux
// SIGIO, SIGSTKFLT and SIGPWR) only calls `mark_stopped` with its number,
// which must be safe in a signal handler; a signal ignored at the start
// stays ignored, and a write it interrupts returns EINTR. Only a run that
// writes a regular file holds them, so a SIGPIPE it gets was sent by kill.
void hold_stop_signals(void (*mark_stopped)(int signal));

// Gives those signals their default actions back, so that none marks the
// run from now on; then, if one marked it (`stopping_signal` gives it, or
// 0), ends the process by the first at its default action, as the signal
// would have at once (a core dump included, where it makes one), whatever
// came after it. Called by the thread that held them, once no other is left.
void release_stop_signals(int (*stopping_signal)());

}  // namespace frame::system
