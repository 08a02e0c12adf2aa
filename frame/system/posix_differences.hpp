#pragma once

#include <cstdint>
#include <optional>
#include <span>

// What the POSIX part of the frame's system calls takes from the part of its
// system: linux.cpp on Linux, other_posix.cpp on every other POSIX system.
namespace frame::system {

// The fcntl command that takes a write lock on an open file without
// waiting: one tied to the open file itself where the system has such locks
// (closing another descriptor of the same file then keeps it), a process's
// record lock elsewhere.
int lock_without_waiting_command();

// Whether the file's writes count against a limit that the free space does
// not show, and a full limit then keeps the file from being cut.
bool limited_beyond_free_space(int fd);

// The stack limit, as getrlimit gives it; none where there is no limit.
std::optional<std::uint64_t> stack_limit_as_set();

// The signals beyond POSIX's own that end a process by default on this
// system.
std::span<const int> system_stop_signals();

}  // namespace frame::system
