/*
 * Holds the closed-form listing size and the range cursor to a reference listing built one
 * successor at a time. The size is compared first, then the ranges are checked against both that
 * listing and that size.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "subsets/listing_ranges.hpp"
#include "subsets/listing_size.hpp"
#include "subsets/reference_listing.hpp"
#include "tests/support/range_checks.hpp"
#include "tests/support/reference_lines.hpp"

namespace {

// The closed form against the reference listing's length, and against the
// size of the largest listing, which the program writes in 18 MB.
TEST(SubsetSizes, EqualTheLengthOfTheReferenceListing) {
    // For n below 1 the reference has no subsets, so the size must be 0.
    for (int n = -2; n <= 16; ++n)
        EXPECT_EQ(subsets::listing_size(n),
                  subsets::side_by_side_lines(subsets::subsets_in_lexicographic_order(n)).size())
            << n;
    // Each of 20 elements is in 2^19 subsets and their digits number 31: 31 * 524288 + 2 * 1048575
    // line-break bytes = 18350078.
    EXPECT_EQ(subsets::listing_size(20), 18'350'078u);
}

TEST(SubsetRanges, CoverTheListingInOrder) {
    for (const int n : {0, 1, 5, 16, 19}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const std::string listing = subsets::side_by_side_lines(subsets::subsets_in_lexicographic_order(n));
        const auto first_line = [](const subsets::Ranges::Range& range) {
            const subsets::RangeStart& start = range.start;
            std::vector<int> members;
            // Bit i stands for member i + 1: bits 0 and 2 give the line "13".
            for (int i = 0; i <= start.last; ++i)
                if (start.members_as_bits & (1 << i)) members.push_back(i + 1);
            return testing_support::side_by_side_line(members);
        };
        range_checks::expect_ranges_cover(subsets::Ranges(n), listing, subsets::listing_size(n), first_line,
                                          n >= 19 ? 8 : 0);
    }
}

// Every n the program lists for.
TEST(SubsetRanges, AddUpExactlyForEveryN) {
    // Takes sizes alone, so no listing is built even for n = 20.
    for (int n = 1; n <= 20; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        range_checks::expect_exact_ranges(subsets::Ranges(n), subsets::listing_size(n), SIZE_MAX);
    }
}

}  // namespace
