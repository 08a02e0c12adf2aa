/*
 * Checks the size arithmetic that the lister's ranges rest on, without running the program. The
 * closed form is held against listings built in memory, then the ranges against such listings for
 * a few n, and finally, with no listing built, against the closed form up to n = 30.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "graysubsets/listing_ranges.hpp"
#include "graysubsets/listing_size.hpp"
#include "graysubsets/reference_listing.hpp"
#include "tests/support/range_checks.hpp"

namespace {

// The closed form against the reference listing's length, and against the
// sizes of files the program has written.
TEST(GraySubsetSizes, EqualTheLengthOfTheReferenceListing) {
    for (int n = 0; n <= 16; ++n)
        EXPECT_EQ(graysubsets::listing_size(n),
                  graysubsets::blank_after_each_member_lines(graysubsets::gray_codes(n)).size())
            << n;
    // 2^23 * (39 digits + 24 blanks) + 2 * (2^24 - 1) = 528,482,304 + 33,554,430.
    EXPECT_EQ(graysubsets::listing_size(24), 562'036'734u);
    // Past 2^31 - 1, so a size cut to a signed 32-bit integer would fail here.
    EXPECT_EQ(graysubsets::listing_size(26), 2'449'473'534u);
}

TEST(GraySubsetRanges, CoverTheListingInOrder) {
    // No range for 0, a single one up to 15, and 2^(18 - 15) = 8 for 18.
    for (const int n : {0, 1, 14, 15, 18}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const std::string listing = graysubsets::blank_after_each_member_lines(graysubsets::gray_codes(n));
        const auto first_line = [n](const graysubsets::Ranges::Range& range) {
            // Group 0 begins at counter 1, since the empty set is not listed. For n = 18, group 3
            // begins at 98304, whose code has bits 14 and 16: "15 17 ".
            const std::uint32_t counter =
                std::max<std::uint32_t>(1, std::uint32_t(range.start) << graysubsets::group_bits(n));
            const std::uint32_t code = counter ^ (counter >> 1);
            std::string text;
            for (int i = 0; i < n; ++i)
                if (code & (1u << i)) text += std::to_string(i + 1) + " ";
            return text + "\r\n";
        };
        range_checks::expect_ranges_cover(graysubsets::Ranges(n), listing, graysubsets::listing_size(n), first_line,
                                          n == 18 ? 8 : 0);
    }
}

// Every n the program lists for.
TEST(GraySubsetRanges, AddUpExactlyForEveryN) {
    for (int n = 1; n <= 30; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        range_checks::expect_exact_ranges(graysubsets::Ranges(n), graysubsets::listing_size(n), SIZE_MAX);
    }
}

}  // namespace
