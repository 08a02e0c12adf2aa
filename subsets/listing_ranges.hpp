#pragma once

#include <cstdint>

#include "frame/listing_range.hpp"
#include "frame/listing_size.hpp"

namespace subsets {

// The bytes of the lines that begin with the members of a subset whose text
// takes `digits` bytes and whose largest index is `last`: the subset's own
// line and its 2^(n - 1 - last) - 1 extensions by later indices, in half of
// which each later element stands.
constexpr std::uint64_t bytes_from_prefix(int n, int last, std::uint64_t digits) {
    const std::uint64_t lines = frame::power_of_two(n - 1 - last);
    const std::uint64_t later_members =
        last + 1 < n ? frame::multiply_sizes(frame::power_of_two(n - 2 - last),
                                             frame::digits_of_elements(n) - frame::digits_of_elements(last + 1))
                     : 0;
    return frame::add_sizes(frame::multiply_sizes(lines, digits + frame::line_break_size), later_members);
}

// The listing's ranges, in order: the lines that begin with a given subset,
// that subset as small as makes its lines no larger than the preferred size;
// a subset whose lines are larger gives its own line as a range of its own,
// and its extensions follow. A range starts at start[0] = the subset's
// members as bits, start[1] = its largest member, and start[2] = 1 when its
// extensions belong to the range. For n from 1 to 20.
class Ranges {
public:
    explicit Ranges(int n) : n_(n), ended_(n <= 0) {
        if (n > 0) push(0);
    }

    bool next(frame::ListingRange& range) {
        if (ended_) return false;
        const int last = members_[count_ - 1];
        const std::uint64_t bytes = bytes_from_prefix(n_, last, digits_[count_]);
        const bool whole = bytes <= frame::preferred_range_bytes || last + 1 == n_;
        range.bytes = whole ? bytes : digits_[count_] + frame::line_break_size;
        range.start[0] = members_as_bits_;
        range.start[1] = last;
        range.start[2] = whole;
        if (whole) move_to_next_subset();
        else push(last + 1);
        return true;
    }

private:
    void push(int index) {
        members_[count_] = index;
        digits_[count_ + 1] = digits_[count_] + frame::decimal_width(index + 1);
        members_as_bits_ |= std::int32_t{1} << index;
        ++count_;
    }

    // The subset after the current one and all its extensions.
    void move_to_next_subset() {
        while (count_ > 0) {
            const int member = members_[--count_];
            members_as_bits_ &= ~(std::int32_t{1} << member);
            if (member + 1 < n_) {
                push(member + 1);
                return;
            }
        }
        ended_ = true;
    }

    int n_;
    bool ended_;
    int members_[20] = {};
    std::uint64_t digits_[21] = {};  // the text length of the first i members
    int count_ = 0;
    std::int32_t members_as_bits_ = 0;
};

}  // namespace subsets
