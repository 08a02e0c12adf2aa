// The frame's system calls on Windows, through the C runtime and the Win32
// API: files as C runtime descriptors over Win32 handles, positioned writes
// with an OVERLAPPED offset, the system's own threads and lock.
#include "frame/system.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>

#include <io.h>
#include <malloc.h>
#include <windows.h>

namespace frame::system {

// Windows has no file-size limit of a process.
void report_file_size_limit_as_failed_write() {}

int open_input(const char* name) { return ::_open(name, _O_RDONLY | _O_BINARY); }

void* allocate_aligned(std::size_t size, std::size_t alignment) { return ::_aligned_malloc(size, alignment); }

void free_aligned(void* memory) { ::_aligned_free(memory); }

bool is_regular_file(int fd) {
    struct _stat64 file {};
    return ::_fstat64(fd, &file) == 0 && (file.st_mode & _S_IFMT) == _S_IFREG;
}

namespace {

// The errno that the C runtime gives for the same failure of a write.
int errno_for(DWORD error) {
    switch (error) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_FILE_TOO_LARGE: return EFBIG;
        case ERROR_ACCESS_DENIED:
        case ERROR_LOCK_VIOLATION:
        case ERROR_SHARING_VIOLATION:
        case ERROR_WRITE_PROTECT:
        case ERROR_NETWORK_ACCESS_DENIED: return EACCES;
        case ERROR_INVALID_HANDLE: return EBADF;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_NOT_ENOUGH_QUOTA: return ENOMEM;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA: return EPIPE;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        case ERROR_INVALID_PARAMETER:
        case ERROR_NEGATIVE_SEEK: return EINVAL;
        default: return EIO;
    }
}

}  // namespace

int create_output(const char* name) {
    // Shared for reading only: a second run, which opens the file to write
    // it, meets a sharing violation for as long as this run holds it.
    const HANDLE file =
        ::CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        errno = error == ERROR_SHARING_VIOLATION ? EWOULDBLOCK : errno_for(error);
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(file);
        return -1;
    }
    if (is_regular_file(fd) && ::_chsize_s(fd, 0) != 0) {
        const int error = errno;
        ::_close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// The frame writes at most a chunk and a claim at once, far below 4 GiB.
std::ptrdiff_t write_some(int fd, const char* bytes, std::size_t length) {
    return ::_write(fd, bytes, static_cast<unsigned int>(length));
}

std::ptrdiff_t write_some_at(int fd, const char* bytes, std::size_t length, std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (::WriteFile(file, bytes, static_cast<DWORD>(length), &written, &at)) return static_cast<std::ptrdiff_t>(written);
    errno = errno_for(::GetLastError());
    return -1;
}

// The output file is always in the current folder, so its disk is that
// folder's: asked of the folder itself, since no folder means the root of
// the current drive, another volume where one is mounted on a folder.
// Windows has no file-size limit of a process.
bool listing_fits(int fd, std::uint64_t bytes) {
    ULARGE_INTEGER available{};
    return is_regular_file(fd) && bytes <= static_cast<std::uint64_t>(INT64_MAX) &&
           ::GetDiskFreeSpaceExA(".", &available, nullptr, nullptr) && bytes <= available.QuadPart;
}

Lock::Lock() {
    static_assert(sizeof(SRWLOCK) <= sizeof native_);
    ::InitializeSRWLock(new (native_) SRWLOCK);
}

Lock::~Lock() = default;

void Lock::lock() { ::AcquireSRWLockExclusive(std::launder(reinterpret_cast<SRWLOCK*>(native_))); }

void Lock::unlock() { ::ReleaseSRWLockExclusive(std::launder(reinterpret_cast<SRWLOCK*>(native_))); }

namespace {

DWORD WINAPI run_thread(void* thread) {
    Thread::run(thread);
    return 0;
}

}  // namespace

bool Thread::start(void (*work)(void*), void* argument) {
    static_assert(sizeof(HANDLE) <= sizeof native_);
    work_ = work;
    argument_ = argument;
    const HANDLE thread = ::CreateThread(nullptr, 0, run_thread, this, 0, nullptr);
    if (thread == nullptr) return false;
    std::memcpy(native_, &thread, sizeof thread);
    started_ = true;
    return true;
}

void Thread::join() {
    if (!started_) return;
    HANDLE thread;
    std::memcpy(&thread, native_, sizeof thread);
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
    started_ = false;
}

// Each thread gets the stack that the program's header asks for.
std::optional<std::uint64_t> stack_limit() { return std::nullopt; }

unsigned usable_cores() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return 1;
    unsigned count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count > 0 ? count : 1;
}

FileSystem file_system_of(int) { return FileSystem::other; }

bool reserve_space(int, std::uint64_t, std::uint64_t) { return false; }

void release_unused_space(int) {}

bool sync_data(int fd) { return ::_commit(fd) == 0; }

bool cut_file(int fd, std::uint64_t length) { return ::_chsize_s(fd, static_cast<__int64>(length)) == 0; }

namespace {

void (*on_stop)(int) = nullptr;
std::atomic<bool> holding{false};

// The console's control events that end a program: Ctrl-C, Ctrl-Break, the
// console closed, the user logging off, the system shutting down. While a
// run holds them, each marks the run stopped, the same way for every event
// (a Windows run ends by any of them with one status); the handler runs on
// a thread of its own, and for the last three the system ends the process
// as soon as it returns, so it waits for the run, which ends the process
// itself once the file is cut. At any other moment an event ends the
// process at once, as a console program ends by an event it does not
// handle; Wine's own handler would end it with status 0, as though the
// listing were whole.
BOOL WINAPI stop_on_control_event(DWORD event) {
    const bool ends_on_return =
        event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && !ends_on_return) return FALSE;
    if (!holding.load()) ::ExitProcess(STATUS_CONTROL_C_EXIT);
    on_stop(SIGINT);
    if (ends_on_return) ::Sleep(INFINITE);
    return TRUE;
}

// Takes the events as the process starts, from a TLS callback: the system
// calls it while it still attaches the DLLs, under the loader's lock, which
// the thread that the system starts to hand an event to a process must take
// too; so no event, however early, finds the process without this handler.
void NTAPI take_control_events(void*, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) ::SetConsoleCtrlHandler(stop_on_control_event, TRUE);
}

}  // namespace

extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK listers_take_control_events =
    take_control_events;

// A console program started with Ctrl-C ignored (by a parent, or a new
// process group) gets no CTRL_C_EVENT at all, so it stays ignored.
void hold_stop_signals(void (*mark)(int)) {
    on_stop = mark;
    holding.store(true);
}

// A run that an event marked ends as a console program ends by an event it
// does not handle; so does one that an event reaches from now on.
void release_stop_signals(int (*stopping_signal)()) {
    holding.store(false);
    if (stopping_signal() != 0) ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace frame::system
