// The frame's system calls on POSIX systems other than Linux, which have no
// portable call for what frame/system/linux.cpp does there.
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

#include "frame/system.hpp"
#include "frame/system/posix_differences.hpp"

namespace frame::system {

int lock_without_waiting_command() { return F_SETLK; }

bool limited_beyond_free_space(int) { return false; }

std::optional<std::uint64_t> stack_limit() { return stack_limit_as_set(); }

// Elsewhere the signals beyond POSIX's differ, and some (SIGIO on the BSDs)
// are ignored by default.
std::span<const int> system_stop_signals() { return {}; }

// No portable call gives the process's affinity; the machine's cores it is.
unsigned usable_cores() {
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

// No portable call tells one file system from another,
FileSystem file_system_of(int) { return FileSystem::other; }

// nor reserves room without making the file that long.
bool reserve_space(int, std::uint64_t, std::uint64_t) { return false; }

// fdatasync is optional in POSIX (macOS declares none); fsync is on every
// system.
bool sync_data(int fd) { return ::fsync(fd) == 0; }

}  // namespace frame::system
