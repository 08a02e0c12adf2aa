#include "frame/system.hpp"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32

#include <io.h>
#include <malloc.h>
#include <windows.h>

namespace frame::system {

// The C runtime gives every console program its three standard streams.
void open_missing_standard_streams() {}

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

// The output file is always in the current folder, so its disk is that one.
// Windows has no file-size limit of a process.
bool listing_fits(int fd, std::uint64_t bytes) {
    ULARGE_INTEGER available{};
    return is_regular_file(fd) && bytes <= static_cast<std::uint64_t>(INT64_MAX) &&
           ::GetDiskFreeSpaceExA(nullptr, &available, nullptr, nullptr) && bytes <= available.QuadPart;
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

bool cut_file(int fd, std::uint64_t length) { return ::_chsize_s(fd, static_cast<__int64>(length)) == 0; }

// A console's Ctrl-C ends the process at once, as it always did.
void hold_stop_signals(void (*)(int)) {}

void release_stop_signals() {}

// Never called: no signal marks a run here.
void end_by_signal(int) {}

}  // namespace frame::system

#else

#include <pthread.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/statvfs.h>

#ifdef __linux__
#include <linux/btrfs.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#endif

namespace frame::system {

void open_missing_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() takes the lowest free number, which is this one.
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd != fd && null_fd >= 0) ::close(null_fd);
    }
}

void report_file_size_limit_as_failed_write() { std::signal(SIGXFSZ, SIG_IGN); }

int open_input(const char* name) { return ::open(name, O_RDONLY | O_CLOEXEC); }


void* allocate_aligned(std::size_t size, std::size_t alignment) {
    void* memory = nullptr;
    return ::posix_memalign(&memory, alignment, size) == 0 ? memory : nullptr;
}

void free_aligned(void* memory) { std::free(memory); }

bool is_regular_file(int fd) {
    struct stat file {};
    return ::fstat(fd, &file) == 0 && S_ISREG(file.st_mode);
}

int create_output(const char* name) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    // A pipe, a FIFO or a device has nothing to empty, and no run owns it.
    if (fd < 0 || !is_regular_file(fd)) return fd;
    // A write lock on the whole file, held until the process ends. Linux
    // ties it to this open file, so that closing the input (which may be the
    // same file) keeps it.
    struct flock whole_file {};
    whole_file.l_type = F_WRLCK;
    whole_file.l_whence = SEEK_SET;
#ifdef __linux__
    const int take_lock = F_OFD_SETLK;
#else
    const int take_lock = F_SETLK;
#endif
    int error = 0;
    if (::fcntl(fd, take_lock, &whole_file) != 0 && (errno == EAGAIN || errno == EACCES)) error = EWOULDBLOCK;
    else if (::ftruncate(fd, 0) != 0) error = errno;
    if (error == 0) return fd;
    ::close(fd);
    errno = error;
    return -1;
}

std::ptrdiff_t write_some(int fd, const char* bytes, std::size_t length) { return ::write(fd, bytes, length); }

std::ptrdiff_t write_some_at(int fd, const char* bytes, std::size_t length, std::uint64_t offset) {
    return ::pwrite(fd, bytes, length, static_cast<off_t>(offset));
}

#ifdef __linux__

namespace {

// Whether the file's writes count against a limit that the free space does
// not show, and a full limit then keeps the file from being cut: a btrfs
// file system with its quota groups on (the folder of its groups in sysfs
// is there) refuses even to shorten a file once a group is full.
bool limited_beyond_free_space(int fd) {
    btrfs_ioctl_fs_info_args info{};
    if (file_system_of(fd) != FileSystem::btrfs || ::ioctl(fd, BTRFS_IOC_FS_INFO, &info) != 0) return false;
    char groups[64] = "/sys/fs/btrfs/";
    std::size_t length = std::strlen(groups);
    constexpr char hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < sizeof info.fsid; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) groups[length++] = '-';
        groups[length++] = hex[info.fsid[i] >> 4];
        groups[length++] = hex[info.fsid[i] & 15];
    }
    std::strcpy(groups + length, "/qgroups");
    struct stat found {};
    return ::stat(groups, &found) == 0;
}

}  // namespace

#else

// No portable call tells of such limits.
bool limited_beyond_free_space(int) { return false; }

#endif

bool listing_fits(int fd, std::uint64_t bytes) {
    // A whole listing must never take the last room of a shared disk, nor
    // go past the limit.
    struct statvfs file_system {};
    rlimit file_size{};
    if (!is_regular_file(fd) || bytes > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) ||
        ::fstatvfs(fd, &file_system) != 0 || ::getrlimit(RLIMIT_FSIZE, &file_size) != 0)
        return false;
    const auto free_blocks = static_cast<std::uint64_t>(file_system.f_bavail);
    const auto block_size = static_cast<std::uint64_t>(file_system.f_frsize);
    const bool within_free_space = block_size != 0 && bytes / block_size < free_blocks;
    const bool within_limit = file_size.rlim_cur == RLIM_INFINITY || bytes <= file_size.rlim_cur;
    return within_free_space && within_limit && !limited_beyond_free_space(fd);
}

Lock::Lock() {
    static_assert(sizeof(pthread_mutex_t) <= sizeof native_ && alignof(pthread_mutex_t) <= 16);
    ::pthread_mutex_init(new (native_) pthread_mutex_t, nullptr);
}

Lock::~Lock() { ::pthread_mutex_destroy(std::launder(reinterpret_cast<pthread_mutex_t*>(native_))); }

void Lock::lock() { ::pthread_mutex_lock(std::launder(reinterpret_cast<pthread_mutex_t*>(native_))); }

void Lock::unlock() { ::pthread_mutex_unlock(std::launder(reinterpret_cast<pthread_mutex_t*>(native_))); }

namespace {

extern "C" void* run_thread(void* thread) {
    Thread::run(thread);
    return nullptr;
}

}  // namespace

bool Thread::start(void (*work)(void*), void* argument) {
    static_assert(sizeof(pthread_t) <= sizeof native_);
    work_ = work;
    argument_ = argument;
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, run_thread, this) != 0) return false;
    std::memcpy(native_, &thread, sizeof thread);
    started_ = true;
    return true;
}

void Thread::join() {
    if (!started_) return;
    pthread_t thread;
    std::memcpy(&thread, native_, sizeof thread);
    ::pthread_join(thread, nullptr);
    started_ = false;
}

std::optional<std::uint64_t> stack_limit() {
    rlimit stack{};
    if (::getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return static_cast<std::uint64_t>(stack.rlim_cur);
}

#ifdef __linux__

unsigned usable_cores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
    const int count = CPU_COUNT(&cores);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

FileSystem file_system_of(int fd) {
    struct statfs file_system {};
    if (::fstatfs(fd, &file_system) != 0) return FileSystem::other;
    switch (file_system.f_type) {
        case TMPFS_MAGIC: return FileSystem::tmpfs;
        case EXT4_SUPER_MAGIC: return FileSystem::ext4;
        case XFS_SUPER_MAGIC: return FileSystem::xfs;
        case BTRFS_SUPER_MAGIC: return FileSystem::btrfs;
        default: return FileSystem::other;
    }
}

bool reserve_space(int fd, std::uint64_t offset, std::uint64_t length) {
    return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(length)) == 0;
}

#else

// No portable call gives the process's affinity; the machine's cores it is.
unsigned usable_cores() {
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

// No portable call tells one file system from another.
FileSystem file_system_of(int) { return FileSystem::other; }

// Nor reserves room without making the file that long.

bool reserve_space(int, std::uint64_t, std::uint64_t) { return false; }

#endif

void release_unused_space(int fd) {
    // Truncating to the size the file has frees the blocks reserved past it.
    struct stat file {};
    if (::fstat(fd, &file) == 0 && ::ftruncate(fd, file.st_size) != 0) {
        // Only unused room stays behind; the file itself is as written.
    }
}

bool cut_file(int fd, std::uint64_t length) { return ::ftruncate(fd, static_cast<off_t>(length)) == 0; }

namespace {

// Each signal that ends a process by default and that people or the system
// send to it. Not the faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP,
// SIGSYS) nor SIGABRT, which come from the program itself, nor SIGPIPE or
// SIGXFSZ.
template <typename Action>
void for_each_stop_signal(Action action) {
    for (const int signal_number :
         {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF})
        action(signal_number);
#ifdef SIGPWR
    action(SIGPWR);
#endif
#ifdef SIGRTMIN
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) action(signal_number);
#endif
}

void (*on_stop_signal)(int) = nullptr;

extern "C" void mark_stopped(int signal_number) { on_stop_signal(signal_number); }

}  // namespace

void hold_stop_signals(void (*mark)(int)) {
    on_stop_signal = mark;
    struct sigaction marking {};
    marking.sa_handler = mark_stopped;
    sigemptyset(&marking.sa_mask);
    // No SA_RESTART: a write blocked on a full pipe returns, and sees the mark.
    for_each_stop_signal([&marking](int signal_number) {
        struct sigaction before {};
        if (::sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            ::sigaction(signal_number, &marking, nullptr);
    });
}

void release_stop_signals() {
    for_each_stop_signal([](int signal_number) {
        struct sigaction now {};
        if (::sigaction(signal_number, nullptr, &now) == 0 && now.sa_handler == mark_stopped)
            std::signal(signal_number, SIG_DFL);
    });
}

void end_by_signal(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace frame::system

#endif
