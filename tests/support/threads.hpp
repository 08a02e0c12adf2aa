#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frame/system.hpp"
#include "tests/support/tested_program.hpp"

// How many threads a run starts, counted by strace, against the frame's rule.
namespace testing_support {

// A run traced by strace: the threads it started beside its own (the
// system calls that start them), its calls that reserve room and how many of
// those the file system refused, and the size of the listing it wrote.
struct Traced {
    int threads_started;
    int reservations;
    int refused_reservations;
    std::uint64_t bytes;
};

// Runs the program on `input` in a fresh folder in `place`, pinned to
// `cores` (all by default), under strace, with a soft file-size limit where
// one is given.
Traced traced_run(const Program& program, const std::string& input, const std::filesystem::path& place,
                  const std::vector<int>& cores = {}, std::optional<std::uint64_t> soft_file_size_limit = {});

// The cores the programs may run on: their affinity, or on other POSIX
// systems (which have no portable call for it) all the machine's.
std::vector<int> usable_cores();

// The threads that the rule gives a listing of `bytes` that its file takes
// whole: from 32 MiB, one on tmpfs and on a drive's FUSE driver (NTFS,
// exFAT), four on xfs and three on any other file system (the programs for
// other POSIX systems tell none apart), never more than the cores.
int threads_by_the_rule(std::uint64_t bytes, frame::system::FileSystem file_system, std::size_t cores);

// Whether the rule reserves room for such a listing: from 4 MiB, on ext4 and
// on a FUSE file system not on a block device (fuse-overlayfs), and only on
// Linux.
bool reserves_by_the_rule(std::uint64_t bytes, frame::system::FileSystem file_system);

// Why the threads of a run cannot be counted here; empty when they can.
std::string why_threads_are_not_counted();

}  // namespace testing_support
