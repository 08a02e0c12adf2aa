#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "frame/listing_range.hpp"
#include "frame/size_arithmetic.hpp"
#include "tests/support/exact_arithmetic.hpp"

// The proofs of a program's ranges: how it splits its listing.
namespace range_checks {

// The ranges of a listing must cover its reference text exactly, in order:
// each holds at least a byte and starts on a line start where the text holds the line that the range
// says it starts with, and their sizes add up to the whole text and to
// listing_size. `first_text` gives what the range's first line begins with.
template <typename Ranges, typename FirstText>
void expect_ranges_cover(Ranges ranges, const std::string& listing, std::uint64_t listing_size,
                         FirstText first_text, std::size_t least_ranges) {
    ASSERT_EQ(listing_size, listing.size());
    std::uint64_t offset = 0;
    std::size_t count = 0;
    typename Ranges::Range range;
    while (ranges.next(range)) {
        SCOPED_TRACE("range " + std::to_string(count) + " at byte " + std::to_string(offset));
        ASSERT_GT(range.bytes, 0u);
        ASSERT_LE(offset + range.bytes, listing.size());
        ASSERT_TRUE(offset == 0 || listing.compare(offset - 2, 2, "\r\n") == 0);
        const std::string first = first_text(range);
        ASSERT_EQ(listing.compare(offset, first.size(), first), 0) << first;
        offset += range.bytes;
        ++count;
    }
    EXPECT_EQ(offset, listing.size());
    EXPECT_GE(count, least_ranges);
}

// Walks at most `most_ranges` of a listing's ranges: none is saturated or
// empty, and they add up exactly (without saturating) to at most the
// listing's size, or to all of it when every range was walked.
template <typename Ranges>
void expect_exact_ranges(Ranges ranges, std::uint64_t listing_size, std::size_t most_ranges) {
    exact::Number sum = 0;
    std::size_t count = 0;
    typename Ranges::Range range;
    for (; count < most_ranges && ranges.next(range); ++count) {
        ASSERT_NE(range.bytes, frame::saturated_size) << "range " << count;
        ASSERT_GT(range.bytes, 0u) << "range " << count;
        sum += range.bytes;
    }
    if (count < most_ranges) {
        EXPECT_TRUE(sum == listing_size) << "the ranges add up to other than " << listing_size;
    } else {
        EXPECT_TRUE(sum <= listing_size) << "the first ranges add up to more than " << listing_size;
    }
}

}  // namespace range_checks
