#pragma once

#include <cstdint>

#include "frame/listing_range.hpp"

namespace frame {

// The range cursor of a listing written as one range, by one thread from its
// start: a listing small enough that splitting it would not pay (a few MiB at
// most), whose generator needs nothing to start from but the listing's
// tables. A listing of this kind declares
//
//   using Start = frame::OneRange::Start;
//   bool next_range(frame::ListingRange<Start>& range) { return range_.next(range); }
//
// with a member `frame::OneRange range_{size}`. An empty listing has no range.
class OneRange {
public:
    // Where the one range starts: the listing's start, which needs no value.
    struct Start {};
    using Range = ListingRange<Start>;

    explicit OneRange(std::uint64_t listing_size) : bytes_(listing_size) {}

    bool next(Range& range) {
        if (bytes_ == 0) return false;
        range.bytes = bytes_;
        bytes_ = 0;
        return true;
    }

private:
    std::uint64_t bytes_;  // what the range not yet given holds; 0 once given
};

}  // namespace frame
