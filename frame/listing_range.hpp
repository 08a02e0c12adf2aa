#pragma once

#include <array>
#include <cstdint>

namespace frame {

// One stretch of a listing's lines that its generator can write on its own,
// started from a prefix of its recursion: what the prefix is, in the
// program's own terms, and the exact size of the text.
struct ListingRange {
    std::uint64_t bytes = 0;
    std::array<std::int32_t, 8> start = {};
};

// Programs split their listings into ranges no larger than this where they
// can: small enough to share the work out evenly among a few threads, large
// enough that handing one out costs nothing beside writing it.
constexpr std::uint64_t preferred_range_bytes = 1 << 20;

}  // namespace frame
