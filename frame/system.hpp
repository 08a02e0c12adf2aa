#pragma once

#include <cstddef>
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

// A write past the file-size limit fails with EFBIG, to be reported like any
// failed write, instead of ending the process without a word.
void report_file_size_limit_as_failed_write();

// Opens the input file for reading; -1 with errno set when it cannot.
int open_input(const char* name);

// Creates the output file, or empties it; -1 with errno set when it cannot.
int create_output(const char* name);

// Whether the file is a regular one, whose bytes can be written at any offset
// (not a pipe, a FIFO, a terminal or another device).
bool is_regular_file(int fd);

// Writes some of the bytes at the file's position, or at `offset`; the count
// written, or -1 with errno set.
std::ptrdiff_t write_some(int fd, const char* bytes, std::size_t length);
std::ptrdiff_t write_some_at(int fd, const char* bytes, std::size_t length, std::uint64_t offset);

// Whether room reserved ahead of the writes makes them faster on this file's
// file system (disk file systems, not memory ones), and a whole listing of
// `bytes` fits both the free space and the file-size limit.
bool reserving_pays(int fd, std::uint64_t bytes);

// Reserves room for the bytes from `offset` on without changing the file's
// size. False when it could not; room it took then stays until
// release_unused_space.
bool reserve_space(int fd, std::uint64_t offset, std::uint64_t length);

// Gives back any reserved room past the end of the file.
void release_unused_space(int fd);

// From now on SIGINT and SIGTERM give back the reserved room of `fd` before
// they end the process as they would have.
void release_unused_space_on_signals(int fd);

}  // namespace frame::system
