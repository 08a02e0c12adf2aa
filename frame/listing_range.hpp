#pragma once

#include <cstdint>

namespace frame {

// One stretch of a listing's lines that its generator can write on its own,
// started from a prefix of its recursion: the exact size of its text, and
// where it starts, as a small value of the program's own type (its members
// chosen so far, a group number), set by the cursor that made the range and
// read by the generator.
template <typename Start>
struct ListingRange {
    std::uint64_t bytes = 0;
    Start start{};
};

// Programs split their listings into ranges no larger than this where they
// can: small enough to share the work out evenly among a few threads, large
// enough that handing one out costs nothing beside writing it.
constexpr std::uint64_t preferred_range_bytes = 1 << 20;

}  // namespace frame
