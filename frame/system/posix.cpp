// The frame's system calls on every POSIX system; what only Linux has is in
// linux.cpp, and other_posix.cpp stands in for it elsewhere.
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

#include <pthread.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/statvfs.h>

#include "frame/system/posix_differences.hpp"

namespace frame::system {

namespace {

// A file opened while a standard stream (0, 1 or 2) was closed got that
// stream's number, and a message meant for stderr would land in it: it is
// moved above them, with the null device in its place. A run started with
// its standard streams open, as nearly every one is, pays nothing for this.
int above_standard_streams(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    // The lowest free number: another closed standard stream, or above them.
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (moved < 0 || null_fd < 0) {
        const int error = errno;
        ::close(fd);
        if (moved >= 0) ::close(moved);
        errno = error;
        return -1;
    }
    ::dup2(null_fd, fd);
    if (null_fd > STDERR_FILENO) ::close(null_fd);
    return moved;
}

}  // namespace

void report_file_size_limit_as_failed_write() { std::signal(SIGXFSZ, SIG_IGN); }

int open_input(const char* name) { return above_standard_streams(::open(name, O_RDONLY | O_CLOEXEC)); }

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
    const int fd = above_standard_streams(::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    // A pipe, a FIFO or a device has nothing to empty, and no run owns it.
    struct stat file {};
    if (fd < 0 || ::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) return fd;
    // A write lock on the whole file, held until the process ends; where the
    // system ties it to this open file, closing the input (which may be the
    // same file) keeps it.
    struct flock whole_file {};
    whole_file.l_type = F_WRLCK;
    whole_file.l_whence = SEEK_SET;
    int error = 0;
    if (::fcntl(fd, lock_without_waiting_command(), &whole_file) != 0 && (errno == EAGAIN || errno == EACCES)) error = EWOULDBLOCK;
    else if (file.st_size > 0 && ::ftruncate(fd, 0) != 0) error = errno;
    if (error == 0) return fd;
    ::close(fd);
    errno = error;
    return -1;
}

std::ptrdiff_t write_some(int fd, const char* bytes, std::size_t length) { return ::write(fd, bytes, length); }

std::ptrdiff_t write_some_at(int fd, const char* bytes, std::size_t length, std::uint64_t offset) {
    return ::pwrite(fd, bytes, length, static_cast<off_t>(offset));
}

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

sigset_t stop_signal_set();

}  // namespace

// A started thread takes none of the stop signals: it is made with them
// blocked, so that they come to the calling thread, whose mark of the stop
// every thread looks at; and none reaches a thread that is still being set
// up (ThreadSanitizer's runtime faulted on a signal that did).
bool Thread::start(void (*work)(void*), void* argument) {
    static_assert(sizeof(pthread_t) <= sizeof native_);
    work_ = work;
    argument_ = argument;
    const sigset_t stop_signals = stop_signal_set();
    sigset_t before_mask;
    ::pthread_sigmask(SIG_BLOCK, &stop_signals, &before_mask);
    pthread_t thread;
    const bool created = ::pthread_create(&thread, nullptr, run_thread, this) == 0;
    ::pthread_sigmask(SIG_SETMASK, &before_mask, nullptr);
    if (!created) return false;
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

std::optional<std::uint64_t> stack_limit_as_set() {
    rlimit stack{};
    if (::getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return static_cast<std::uint64_t>(stack.rlim_cur);
}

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
// send to it: POSIX's, the real-time ones that the C library leaves to the
// program, and the system's own. Not the faults (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGTRAP, SIGSYS) nor SIGABRT, which come from the program itself,
// nor SIGXFSZ, which the run takes as a failed write. SIGPIPE is held too:
// a held run writes a regular file, so only someone's kill sends it one.
template <typename Action>
void for_each_stop_signal(Action action) {
    for (const int signal_number :
         {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF})
        action(signal_number);
    for (const int signal_number : system_stop_signals()) action(signal_number);
#ifdef SIGRTMIN
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) action(signal_number);
#endif
}

sigset_t stop_signal_set() {
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    for_each_stop_signal([&stop_signals](int signal_number) { sigaddset(&stop_signals, signal_number); });
    return stop_signals;
}

void (*on_stop_signal)(int) = nullptr;

extern "C" void mark_stopped(int signal_number) { on_stop_signal(signal_number); }

// The signals this run took over, to be given back; a signal's number is
// below this.
constexpr int most_signals = 128;
bool taken_over[most_signals] = {};

}  // namespace

void hold_stop_signals(void (*mark)(int)) {
    on_stop_signal = mark;
    struct sigaction marking {};
    marking.sa_handler = mark_stopped;
    sigemptyset(&marking.sa_mask);
    // Blocked while they are taken over, so that one ignored at the start,
    // which is taken over a moment before it is given its ignoring back, is
    // dropped if it comes meanwhile, as setting SIG_IGN drops it.
    const sigset_t stop_signals = stop_signal_set();
    sigset_t before_mask;
    ::sigprocmask(SIG_BLOCK, &stop_signals, &before_mask);
    // No SA_RESTART: a write blocked on a full pipe returns, and sees the mark.
    for_each_stop_signal([&marking](int signal_number) {
        struct sigaction before {};
        if (signal_number >= most_signals || ::sigaction(signal_number, &marking, &before) != 0) return;
        if (before.sa_handler == SIG_IGN) ::sigaction(signal_number, &before, nullptr);
        else taken_over[signal_number] = true;
    });
    ::sigprocmask(SIG_SETMASK, &before_mask, nullptr);
}

// Blocked while their own actions come back and the mark is read, so that
// the mark is final; a signal that came after the first then stays waiting
// while the first, sent to this thread and let in alone, ends the run. Once
// unblocked, one that comes from now on ends the run by itself.
void release_stop_signals(int (*stopping_signal)()) {
    const sigset_t stop_signals = stop_signal_set();
    sigset_t before_mask;
    ::pthread_sigmask(SIG_BLOCK, &stop_signals, &before_mask);
    for_each_stop_signal([](int signal_number) {
        if (signal_number < most_signals && taken_over[signal_number]) std::signal(signal_number, SIG_DFL);
    });
    if (const int signal = stopping_signal()) {
        std::raise(signal);
        sigset_t first;
        sigemptyset(&first);
        sigaddset(&first, signal);
        ::pthread_sigmask(SIG_UNBLOCK, &first, nullptr);
    }
    ::pthread_sigmask(SIG_SETMASK, &before_mask, nullptr);
}

}  // namespace frame::system
