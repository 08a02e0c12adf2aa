#pragma once

#include <cstdint>
#include <optional>

#include "frame/system.hpp"

// How many threads write a listing: the rule, measured against the same
// bytes written from one buffer (bench/README.md), and its use for a file.
namespace frame {

// The most threads that write one listing.
constexpr unsigned most_threads = 4;

// The smallest listing that several threads write. Measured on ext4 and
// xfs: up to about 30 MB one thread is as fast as three or four (17 to
// 29 MB within 5%, and often faster), from 61 MB they pay (on ext4 9.1 ms
// for one and 8.1 for three, on xfs 6.4 and 4.9). The thread-checking
// build has every listing that fits its file written by them.
#ifdef LISTERS_EVERY_LISTING_THREADED
constexpr bool every_listing_threaded = true;
constexpr std::uint64_t smallest_threaded_listing = 0;
#else
constexpr bool every_listing_threaded = false;
constexpr std::uint64_t smallest_threaded_listing = 32 << 20;
#endif

// The threads that pay for one file, by its file system: the file system
// takes one write to a file at a time, and the others generate meanwhile.
// tmpfs copies the bytes so fast that one thread is as fast as several
// (within 5%), and leaves the other cores free; ext4 is fastest with three
// (one is 40% slower), xfs with four; btrfs gains a third with three on some
// kernels, nothing on others. A drive's FUSE driver takes the bytes no
// faster from several (NTFS) or slower (exFAT); fuse-overlayfs takes them a
// tenth faster from two to four. A file system not told apart gets three,
// which lose least across these. The thread-checking build gives every file
// the most.
constexpr unsigned threads_for(system::FileSystem file_system) {
    if (every_listing_threaded) return most_threads;
    switch (file_system) {
        case system::FileSystem::tmpfs:
        case system::FileSystem::fuseblk: return 1;
        case system::FileSystem::xfs: return 4;
        default: return 3;
    }
}

// How many threads should write a listing into the file `fd`: one, unless
// the file takes it whole (`whole_listing_size` is its exact size then), it
// is big enough to pay, and the file's file system takes several threads'
// writes faster; never more than the cores the process may run on.
int threads_that_pay(std::optional<std::uint64_t> whole_listing_size, int fd);

}  // namespace frame
