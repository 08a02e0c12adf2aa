#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace frame {

// One stretch of a listing's lines that its generator can write on its own,
// started from a prefix of its recursion: the exact size of its text, and
// where it starts, as a small value of the program's own type (its members
// chosen so far, a group number), stored here by the cursor that made the
// range and read back by the generator.
class ListingRange {
public:
    // The room for a start: a program's start type must fit it.
    static constexpr std::size_t start_room = 32;

    std::uint64_t bytes = 0;

    template <typename Start>
    void set_start(const Start& start) {
        static_assert(fits<Start>, "a range's start must be a small plain value that fits start_room");
        std::memcpy(start_, &start, sizeof start);
    }

    template <typename Start>
    Start start() const {
        static_assert(fits<Start>, "a range's start must be a small plain value that fits start_room");
        Start start;
        std::memcpy(&start, start_, sizeof start);
        return start;
    }

    template <typename Start>
    static constexpr bool fits = std::is_trivially_copyable_v<Start> && sizeof(Start) <= start_room;

private:
    alignas(8) unsigned char start_[start_room] = {};
};

// Programs split their listings into ranges no larger than this where they
// can: small enough to share the work out evenly among a few threads, large
// enough that handing one out costs nothing beside writing it.
constexpr std::uint64_t preferred_range_bytes = 1 << 20;

// The smallest listing that several threads write. Measured on ext4 and
// xfs: up to about 30 MB one thread is as fast as three or four (17 to
// 29 MB within 5%, and often faster), from 61 MB they pay (on ext4 9.1 ms
// for one and 8.1 for three, on xfs 6.4 and 4.9). The thread-checking build
// has every listing that fits its file written by them.
#ifdef LISTERS_EVERY_LISTING_THREADED
constexpr bool every_listing_threaded = true;
constexpr std::uint64_t smallest_threaded_listing = 0;
#else
constexpr bool every_listing_threaded = false;
constexpr std::uint64_t smallest_threaded_listing = 32 << 20;
#endif

}  // namespace frame
