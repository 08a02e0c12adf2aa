#pragma once

#include <cstdint>

#include "combinations/listing_size.hpp"
#include "frame/listing_range.hpp"
#include "frame/listing_size.hpp"

namespace combinations {

// The bytes of the lines that begin with the members chosen so far, whose
// text takes `prefix_digits` bytes and whose largest index is `last` (-1 for
// none), with `remaining` members still to choose from the indices after it.
// Each later element stands in C(left - 1, remaining - 1) of those lines.
constexpr std::uint64_t bytes_after_prefix(int n, int last, int remaining, std::uint64_t prefix_digits) {
    if (remaining == 0) return prefix_digits + frame::line_break_size;
    const int left = n - 1 - last;
    const std::uint64_t lines = binomial(left, remaining);
    const std::uint64_t later_members = frame::multiply_sizes(
        binomial(left - 1, remaining - 1), frame::digits_of_elements(n) - frame::digits_of_elements(last + 1));
    return frame::add_sizes(frame::multiply_sizes(lines, prefix_digits + frame::line_break_size), later_members);
}

// The listing's ranges, in order: the lines that begin with a given prefix
// of chosen members, each prefix as short as makes its lines no larger than
// the preferred size (at most most_prefix members). A range starts at
// start[0] = the prefix's length, start[1 ...] = its member indices.
class Ranges {
public:
    static constexpr int most_prefix = 7;

    Ranges(int n, int k) : n_(n), k_(k) {}

    bool next(frame::ListingRange& range) {
        if (ended_) return false;
        for (;;) {
            const int last = length_ == 0 ? -1 : prefix_[length_ - 1];
            const int remaining = k_ - length_;
            const std::uint64_t bytes = bytes_after_prefix(n_, last, remaining, digits_[length_]);
            if (bytes <= frame::preferred_range_bytes || remaining == 0 || length_ == most_prefix) {
                range.bytes = bytes;
                range.start[0] = length_;
                for (int i = 0; i < length_; ++i) range.start[static_cast<std::size_t>(i) + 1] = prefix_[i];
                move_to_next_prefix();
                return true;
            }
            // Too large: its first part is the prefix with the next index.
            push(last + 1);
        }
    }

private:
    void push(int index) {
        prefix_[length_] = index;
        digits_[length_ + 1] = digits_[length_] + frame::decimal_width(index + 1);
        ++length_;
    }

    // The prefix after the current one and all its lines, of the same length
    // or shorter; the member at position p can be at most n - k + p, so that
    // the members after it still fit.
    void move_to_next_prefix() {
        while (length_ > 0) {
            const int member = prefix_[--length_];
            if (member < n_ - k_ + length_) {
                push(member + 1);
                return;
            }
        }
        ended_ = true;
    }

    int n_;
    int k_;
    int length_ = 0;
    int prefix_[most_prefix] = {};
    std::uint64_t digits_[most_prefix + 1] = {};  // the text length of the first i members
    bool ended_ = false;
};

}  // namespace combinations
