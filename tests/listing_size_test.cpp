#include <gtest/gtest.h>

#include <filesystem>

#include "combinations/listing_size.hpp"
#include "graysubsets/listing_size.hpp"
#include "partitions/listing_size.hpp"
#include "program_runner.hpp"
#include "reference_listings.hpp"
#include "subsets/listing_size.hpp"

namespace {

// The closed forms against the reference listings' lengths.
TEST(ListingSize, EqualsTheLengthOfTheReferenceListing) {
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(partitions::listing_size(n), reference::partitions(n).size()) << n;
    for (int n = -2; n <= 16; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        EXPECT_EQ(subsets::listing_size(n),
                  reference::side_by_side_lines(reference::subsets_in_lexicographic_order(n)).size());
        if (n >= 0) {
            EXPECT_EQ(graysubsets::listing_size(n),
                      reference::blank_after_each_member_lines(reference::gray_codes(n)).size());
        }
    }
    for (const auto& [n, k] : {std::pair{0, 0}, {-5, 0}, {-5, 2}, {3, 4}, {1, 1}, {9, 2}, {12, 6}, {15, 15},
                               {120, 2}, {1001, 1}, {30, 3}, {10000, 1}}) {
        SCOPED_TRACE(std::to_string(n) + " " + std::to_string(k));
        EXPECT_EQ(combinations::listing_size(n, k),
                  reference::side_by_side_lines(reference::combinations(n, k)).size());
    }
}

// Sizes of files these programs have written, and sizes past 64 bits.
TEST(ListingSize, LargeSizesAreExactOrSaturated) {
    EXPECT_EQ(subsets::listing_size(20), 18'350'078u);
    EXPECT_EQ(graysubsets::listing_size(24), 562'036'734u);
    EXPECT_EQ(graysubsets::listing_size(26), 2'449'473'534u);
    EXPECT_EQ(combinations::listing_size(60, 6), 655'836'566u);
    EXPECT_EQ(combinations::listing_size(2000, 2), 17'777'107u);
    // C(67, 33) just fits 64 bits, C(68, 34) does not.
    EXPECT_EQ(combinations::binomial(67, 33), 14'226'520'737'620'288'370u);
    EXPECT_EQ(combinations::binomial(68, 34), frame::saturated_size);
    EXPECT_EQ(combinations::listing_size(68, 34), frame::saturated_size);
    EXPECT_EQ(combinations::listing_size(32767, 200), frame::saturated_size);
    // 1 to 32767 have 9 + 180 + 2700 + 36000 + 113840 = 152729 digits; each
    // stands in 32766 pairs, and 536821761 lines end with CR LF.
    EXPECT_EQ(combinations::listing_size(32767, 2), 32766ull * 152729 + 2ull * 536821761);
}

// The formula against the file a program really writes.
TEST(ListingSize, EqualsTheSizeOfTheFileWritten) {
    const testing_support::Folder folder;
    folder.write("b.in", "300 3");
    ASSERT_EQ(testing_support::run_program(COMBINATIONS_PROGRAM, folder).exit_status, 0);
    EXPECT_EQ(std::filesystem::file_size(folder.path() / "b.out"), combinations::listing_size(300, 3));
}

}  // namespace
