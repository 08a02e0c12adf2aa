#pragma once

#include <cstdint>

// The few places where the operating systems differ, each behind one
// function. Everything else in the frame is the same on every system: the
// files are opened without any translation, so CR dropping, the 0x1A end of
// text and the CR LF line ends are the frame's own work.
namespace frame::system {

// Opens any of the standard streams 0, 1 and 2 that is closed on the null
// device, so that no file the program opens takes a standard stream's number
// (a message or a report meant for one would then land in that file).
void open_missing_standard_streams();

// Opens the input file for reading; -1 with errno set when it cannot.
int open_input(const char* name);

// Creates the output file, or empties it; -1 with errno set when it cannot.
int create_output(const char* name);

// Reserves room for a file of `bytes` bytes without changing its size, where
// that makes the writes faster (disk file systems, not memory ones). True when
// room was reserved; nothing changes when it was not.
bool reserve_space(int fd, std::uint64_t bytes);

// Gives back any reserved room past the end of the file.
void release_unused_space(int fd);

}  // namespace frame::system
