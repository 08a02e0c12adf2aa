#pragma once

#include <cstdint>

#include "frame/listing_range.hpp"
#include "frame/size_arithmetic.hpp"
#include "lines/decimal.hpp"
#include "lines/line_break.hpp"

namespace graysubsets {

// The listing's ranges are aligned groups of 2^group_bits counters: in the
// Gray codes of the counters q * 2^group_bits to (q + 1) * 2^group_bits - 1,
// the low group_bits bits run through every value and the bits above them
// are the Gray code of q. So a range's size follows from q alone; 2^15 lines
// are about 1 MiB. A range's start is its group number q.
constexpr int group_bits(int n) { return n < 15 ? n : 15; }

constexpr std::uint64_t range_bytes(int n, std::int32_t group) {
    const int low = group_bits(n);
    const std::int32_t code = group ^ (group >> 1);
    // Each member above the low bits: its digits and a blank, in every line.
    std::uint64_t high_members = 0;
    for (int i = low; i < n; ++i)
        if (code & (std::int32_t{1} << (i - low))) high_members += lines::decimal_width(i + 1) + 1;
    const std::uint64_t lines = std::uint64_t{1} << low;
    const std::uint64_t low_members = lines / 2 * (lines::digits_of_elements(low) + static_cast<std::uint64_t>(low));
    // Counter 0, the empty set, is not listed: its line would be CR LF alone.
    const std::uint64_t unlisted = group == 0 ? lines::line_break_size : 0;
    return lines * (high_members + lines::line_break_size) + low_members - unlisted;
}

// The ranges in listing order, for n from 0 to 30.
class Ranges {
public:
    using Range = frame::ListingRange<std::int32_t>;

    explicit Ranges(int n) : n_(n), count_(n > 0 ? std::int32_t{1} << (n - group_bits(n)) : 0) {}

    bool next(Range& range) {
        if (next_ == count_) return false;
        range.bytes = range_bytes(n_, next_);
        range.start = next_++;
        return true;
    }

private:
    int n_;
    std::int32_t count_;
    std::int32_t next_ = 0;
};

}  // namespace graysubsets
