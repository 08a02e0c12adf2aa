#include "frame/system.hpp"

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32

#include <io.h>
#include <windows.h>

namespace frame::system {

// The C runtime gives every console program its three standard streams.
void open_missing_standard_streams() {}

// Windows has no file-size limit of a process.
void report_file_size_limit_as_failed_write() {}

int open_input(const char* name) { return ::_open(name, _O_RDONLY | _O_BINARY); }

int create_output(const char* name) {
    return ::_open(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}

bool is_regular_file(int fd) {
    struct _stat64 file {};
    return ::_fstat64(fd, &file) == 0 && (file.st_mode & _S_IFMT) == _S_IFREG;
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
    const DWORD error = ::GetLastError();
    errno = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : EIO;
    return -1;
}

bool reserving_pays(int, std::uint64_t) { return false; }

bool reserve_space(int, std::uint64_t, std::uint64_t) { return false; }

void release_unused_space(int) {}

void release_unused_space_on_signals(int) {}

}  // namespace frame::system

#else

#include <unistd.h>

#ifdef __linux__
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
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

int create_output(const char* name) { return ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }

bool is_regular_file(int fd) {
    struct stat file {};
    return ::fstat(fd, &file) == 0 && S_ISREG(file.st_mode);
}

std::ptrdiff_t write_some(int fd, const char* bytes, std::size_t length) { return ::write(fd, bytes, length); }

std::ptrdiff_t write_some_at(int fd, const char* bytes, std::size_t length, std::uint64_t offset) {
    return ::pwrite(fd, bytes, length, static_cast<off_t>(offset));
}

#ifdef __linux__

namespace {

// Free space for an unprivileged user and the file-size limit: a reservation
// must never take the last room of a shared disk, nor go past the limit.
bool listing_fits(int fd, std::uint64_t bytes) {
    struct statvfs file_system {};
    if (::fstatvfs(fd, &file_system) != 0) return false;
    const std::uint64_t free_bytes =
        static_cast<std::uint64_t>(file_system.f_bavail) * static_cast<std::uint64_t>(file_system.f_frsize);
    rlimit file_size{};
    if (::getrlimit(RLIMIT_FSIZE, &file_size) != 0) return false;
    const bool within_limit = file_size.rlim_cur == RLIM_INFINITY || bytes <= file_size.rlim_cur;
    return bytes <= free_bytes && within_limit;
}

}  // namespace

bool reserving_pays(int fd, std::uint64_t bytes) {
    // Measured: ext4 takes the bytes about 30% faster into reserved blocks;
    // on tmpfs reserving makes the writes slower.
    struct statfs file_system {};
    if (bytes == 0 || bytes > static_cast<std::uint64_t>(INT64_MAX) || !is_regular_file(fd)) return false;
    if (::fstatfs(fd, &file_system) != 0 || file_system.f_type != EXT4_SUPER_MAGIC) return false;
    return listing_fits(fd, bytes);
}

bool reserve_space(int fd, std::uint64_t offset, std::uint64_t length) {
    return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(length)) == 0;
}

#else

// No portable call reserves room without making the file that long.
bool reserving_pays(int, std::uint64_t) { return false; }

bool reserve_space(int, std::uint64_t, std::uint64_t) { return false; }

#endif

void release_unused_space(int fd) {
    // Truncating to the size the file has frees the blocks reserved past it.
    struct stat file {};
    if (::fstat(fd, &file) == 0 && ::ftruncate(fd, file.st_size) != 0) {
        // Only unused room stays behind; the file itself is as written.
    }
}

namespace {

volatile std::sig_atomic_t reserved_fd = -1;

// fstat, ftruncate, signal and raise are safe in a signal handler.
extern "C" void release_and_end(int signal_number) {
    release_unused_space(reserved_fd);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

void release_unused_space_on_signals(int fd) {
    reserved_fd = fd;
    struct sigaction action {};
    action.sa_handler = release_and_end;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM}) {
        struct sigaction before {};
        // A signal the caller ignores stays ignored.
        if (::sigaction(signal_number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            ::sigaction(signal_number, &action, nullptr);
    }
}

}  // namespace frame::system

#endif
