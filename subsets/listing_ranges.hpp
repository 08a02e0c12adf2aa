#pragma once

#include <cstdint>

#include "frame/listing_range.hpp"
#include "frame/size_arithmetic.hpp"
#include "lines/line_break.hpp"
#include "lines/member_prefix.hpp"

namespace subsets {

// The bytes of the lines that begin with the members of a subset whose text
// takes `digits` bytes and whose largest index is `last`: the subset's own
// line and its 2^(n - 1 - last) - 1 extensions by later indices, in half of
// which each later element stands.
constexpr std::uint64_t bytes_from_prefix(int n, int last, std::uint64_t digits) {
    const std::uint64_t lines = frame::power_of_two(n - 1 - last);
    const std::uint64_t later_members =
        last + 1 < n ? frame::multiply_sizes(frame::power_of_two(n - 2 - last),
                                             lines::digits_of_elements(n) - lines::digits_of_elements(last + 1))
                     : 0;
    return frame::add_sizes(frame::multiply_sizes(lines, digits + lines::line_break_size), later_members);
}

// Where a range starts: the subset whose line comes first, and whether its
// extensions belong to the range.
struct RangeStart {
    std::int32_t members_as_bits;  // bit i for index i
    std::int32_t last;             // the largest index
    bool with_extensions;
};

// The listing's ranges, in order: the lines that begin with a given subset,
// that subset as small as makes its lines no larger than the preferred size;
// a subset whose lines are larger gives its own line as a range of its own,
// and its extensions follow. For n from 1 to 20.
class Ranges {
public:
    using Range = frame::ListingRange<RangeStart>;

    explicit Ranges(int n) : n_(n), ended_(n <= 0) {
        if (n > 0) subset_.push(0);
    }

    bool next(Range& range) {
        if (ended_) return false;
        const int last = subset_.last();
        const std::uint64_t bytes = bytes_from_prefix(n_, last, subset_.digits());
        const bool whole = bytes <= frame::preferred_range_bytes || last + 1 == n_;
        range.bytes = whole ? bytes : subset_.digits() + lines::line_break_size;
        std::int32_t members_as_bits = 0;
        for (int i = 0; i < subset_.length(); ++i) members_as_bits |= std::int32_t{1} << subset_[i];
        range.start = RangeStart{members_as_bits, last, whole};
        if (whole) move_to_next_subset();
        else subset_.push(last + 1);
        return true;
    }

private:
    // The subset after the current one and all its extensions.
    void move_to_next_subset() {
        while (subset_.length() > 0) {
            const int member = subset_.pop();
            if (member + 1 < n_) {
                subset_.push(member + 1);
                return;
            }
        }
        ended_ = true;
    }

    int n_;
    bool ended_;
    lines::MemberPrefix<20> subset_;
};

}  // namespace subsets
