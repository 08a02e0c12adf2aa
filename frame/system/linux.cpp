// The frame's system calls that only Linux has: the process's affinity, the
// file system of a file, room reserved without changing a file's size,
// locks tied to an open file, and btrfs quota groups.
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include "frame/system.hpp"
#include "frame/system/posix_differences.hpp"

namespace frame::system {

int lock_without_waiting_command() { return F_OFD_SETLK; }

// The C library read the limit as the process started, for the default stack
// of the threads: a system call spared. It keeps at least PTHREAD_STACK_MIN,
// so a limit at or below that is asked for again, for its exact value.
std::optional<std::uint64_t> stack_limit() {
    pthread_attr_t defaults;
    std::size_t stack = 0;
    if (::pthread_getattr_default_np(&defaults) != 0) return stack_limit_as_set();
    const bool told = ::pthread_attr_getstacksize(&defaults, &stack) == 0;
    ::pthread_attr_destroy(&defaults);
    if (!told || stack <= static_cast<std::size_t>(PTHREAD_STACK_MIN)) return stack_limit_as_set();
    return stack;
}

// SIGIO is also SIGPOLL here.
std::span<const int> system_stop_signals() {
    static constexpr int signals[] = {SIGIO, SIGSTKFLT, SIGPWR};
    return signals;
}

// A btrfs file system with its quota groups on (the folder of its groups in
// sysfs is there) refuses even to shorten a file once a group is full.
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

}  // namespace frame::system
