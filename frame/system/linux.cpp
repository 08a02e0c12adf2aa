// The frame's system calls that only Linux has: the process's affinity, the
// file system of a file (through an overlay, the one under it), room
// reserved without changing a file's size, locks tied to an open file, and
// btrfs quota groups.
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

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

namespace {

// The file systems told apart by their magic number; an overlay is not one
// of them, its upper layer is.
FileSystem file_system_by_magic(const struct statfs& file_system) {
    switch (file_system.f_type) {
        case TMPFS_MAGIC: return FileSystem::tmpfs;
        case EXT4_SUPER_MAGIC: return FileSystem::ext4;
        case XFS_SUPER_MAGIC: return FileSystem::xfs;
        case BTRFS_SUPER_MAGIC: return FileSystem::btrfs;
        default: return FileSystem::other;
    }
}

// Undoes the octal escapes (\040 for a space, \054 for a comma) of a value
// in the mount table, in place, up to the first unescaped comma or the end.
void unescape_option(char* value) {
    char* to = value;
    for (const char* from = value; *from != '\0' && *from != ','; ++to) {
        if (from[0] == '\\' && from[1] >= '0' && from[1] <= '3' && from[2] >= '0' && from[2] <= '7' && from[3] >= '0' &&
            from[3] <= '7') {
            *to = static_cast<char>((from[1] - '0') * 64 + (from[2] - '0') * 8 + (from[3] - '0'));
            from += 4;
        } else {
            *to = *from++;
        }
    }
    *to = '\0';
}

// The upper layer of the overlay mount `mount_id`, from its line in the
// mount table; false when the line or its upper layer is not found.
bool upper_layer_of(std::uint64_t mount_id, char* line) {
    char* end = nullptr;
    if (std::strtoull(line, &end, 10) != mount_id || *end != ' ') return false;
    char* fields = std::strstr(end, " - overlay ");
    if (fields == nullptr) return false;
    for (char* option = std::strchr(fields + 11, ' '); option != nullptr; option = std::strchr(option, ',')) {
        ++option;
        if (std::strncmp(option, "upperdir=", 9) == 0) {
            std::memmove(line, option + 9, std::strlen(option + 9) + 1);
            unescape_option(line);
            return true;
        }
    }
    return false;
}

// The file system that holds the upper layer of the overlay where the file
// `fd` is, which every write goes down to: found through the overlay's line
// in the process's mount table. Inside a container the table names the
// upper layer by a path outside it; there the attributes that the file's
// own file system supports, which the overlay passes on, tell ext4 (the one
// of those told apart that supports encrypted and verity-protected files),
// and any other is `other`.
FileSystem file_system_under_overlay(int fd) {
    struct statx mount {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &mount) != 0) return FileSystem::other;
    constexpr std::uint64_t ext4_attributes = STATX_ATTR_ENCRYPTED | STATX_ATTR_VERITY;
    const FileSystem by_attributes =
        (mount.stx_attributes_mask & ext4_attributes) == ext4_attributes ? FileSystem::ext4 : FileSystem::other;
    if ((mount.stx_mask & STATX_MNT_ID) == 0) return by_attributes;
    // A run asks more than once of its one output file; the table is read once.
    static std::uint64_t looked_up_mount = 0;
    static FileSystem looked_up = FileSystem::other;
    if (mount.stx_mnt_id == looked_up_mount) return looked_up;
    looked_up_mount = mount.stx_mnt_id;
    looked_up = by_attributes;
    const int table = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (table < 0) return FileSystem::other;
    // A line longer than this (an overlay of very many layers) is not read.
    static char text[64 << 10];
    std::size_t held = 0;
    bool found = false, ended = false;
    while (!found) {
        char* newline = static_cast<char*>(std::memchr(text, '\n', held));
        if (newline == nullptr) {
            if (ended || held == sizeof text) break;
            const ssize_t got = ::read(table, text + held, sizeof text - held);
            if (got <= 0) ended = true;
            else held += static_cast<std::size_t>(got);
            continue;
        }
        *newline = '\0';
        const std::size_t line_length = static_cast<std::size_t>(newline - text) + 1;
        found = upper_layer_of(mount.stx_mnt_id, text);
        if (!found) std::memmove(text, newline + 1, held -= line_length);
    }
    ::close(table);
    struct statfs upper {};
    if (found && ::statfs(text, &upper) == 0) looked_up = file_system_by_magic(upper);
    return looked_up;
}

// A FUSE file system that serves a block device (as the drivers of NTFS and
// exFAT drives do) has the device's number; any other, a number of its own
// with major 0.
FileSystem fuse_kind(int fd) {
    struct stat file {};
    return ::fstat(fd, &file) == 0 && major(file.st_dev) != 0 ? FileSystem::fuseblk : FileSystem::fuse;
}

}  // namespace

FileSystem file_system_of(int fd) {
    struct statfs file_system {};
    if (::fstatfs(fd, &file_system) != 0) return FileSystem::other;
    switch (file_system.f_type) {
        case OVERLAYFS_SUPER_MAGIC: return file_system_under_overlay(fd);
        case FUSE_SUPER_MAGIC: return fuse_kind(fd);
        default: return file_system_by_magic(file_system);
    }
}

bool reserve_space(int fd, std::uint64_t offset, std::uint64_t length) {
    return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(length)) == 0;
}

bool sync_data(int fd) { return ::fdatasync(fd) == 0; }

}  // namespace frame::system
