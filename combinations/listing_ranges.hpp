#pragma once

#include <cstdint>

#include "combinations/listing_size.hpp"
#include "frame/listing_range.hpp"
#include "frame/size_arithmetic.hpp"
#include "lines/line_break.hpp"
#include "lines/member_prefix.hpp"

namespace combinations {

// The bytes of the lines that begin with the members chosen so far, whose
// text takes `prefix_digits` bytes and whose largest index is `last` (-1 for
// none), with `remaining` members still to choose from the indices after it.
// Each later element stands in C(left - 1, remaining - 1) of those lines.
constexpr std::uint64_t bytes_after_prefix(int n, int last, int remaining, std::uint64_t prefix_digits) {
    if (remaining == 0) return prefix_digits + lines::line_break_size;
    const int left = n - 1 - last;
    const std::uint64_t lines = binomial(left, remaining);
    const std::uint64_t later_members = frame::multiply_sizes(
        binomial(left - 1, remaining - 1), lines::digits_of_elements(n) - lines::digits_of_elements(last + 1));
    return frame::add_sizes(frame::multiply_sizes(lines, prefix_digits + lines::line_break_size), later_members);
}

// The most members a range's prefix has.
constexpr int most_prefix = 7;

// Where a range starts: the members chosen before its lines.
struct RangeStart {
    std::int32_t length;
    std::int32_t members[most_prefix];
};

// The listing's ranges, in order: the lines that begin with a given prefix
// of chosen members, each prefix as short as makes its lines no larger than
// the preferred size (at most most_prefix members); none for an empty
// listing.
class Ranges {
public:
    using Range = frame::ListingRange<RangeStart>;

    Ranges(int n, int k) : n_(n), k_(k), ended_(listing_size(n, k) == 0) {}

    bool next(Range& range) {
        if (ended_) return false;
        for (;;) {
            const int remaining = k_ - prefix_.length();
            const std::uint64_t bytes = bytes_after_prefix(n_, prefix_.last(), remaining, prefix_.digits());
            if (bytes <= frame::preferred_range_bytes || remaining == 0 || prefix_.length() == most_prefix) {
                range.bytes = bytes;
                range.start = RangeStart{prefix_.length(), {}};
                for (int i = 0; i < prefix_.length(); ++i) range.start.members[i] = prefix_[i];
                move_to_next_prefix();
                return true;
            }
            // Too large: its first part is the prefix with the next index.
            prefix_.push(prefix_.last() + 1);
        }
    }

private:
    // The prefix after the current one and all its lines, of the same length
    // or shorter; the member at position p can be at most n - k + p, so that
    // the members after it still fit.
    void move_to_next_prefix() {
        while (prefix_.length() > 0) {
            const int member = prefix_.pop();
            if (member < n_ - k_ + prefix_.length()) {
                prefix_.push(member + 1);
                return;
            }
        }
        ended_ = true;
    }

    int n_;
    int k_;
    bool ended_;
    lines::MemberPrefix<most_prefix> prefix_;
};

}  // namespace combinations
