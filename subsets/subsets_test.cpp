#include <gtest/gtest.h>

#include <set>

#include "programs.hpp"
#include "subsets/reference_listing.hpp"
#include "tests/support/listings.hpp"

using testing_support::expect_same_listing;
using testing_support::listing_of;
using testing_support::crlf_lines;

namespace {

TEST(Subsets, SmallListingsAreExactlyTheWorkedLines) {
    EXPECT_EQ(listing_of(tested::subsets, "1"), crlf_lines({"1"}));
    EXPECT_EQ(listing_of(tested::subsets, "2"), crlf_lines({"1", "12", "2"}));
    EXPECT_EQ(listing_of(tested::subsets, "3"), crlf_lines({"1", "12", "123", "13", "2", "23", "3"}));
    EXPECT_EQ(listing_of(tested::subsets, "4"), crlf_lines({"1", "12", "123", "1234", "124", "13", "134", "14", "2", "23", "234",
                                        "24", "3", "34", "4"}));
}

// So does a missing c.in, which leaves n at 0.
TEST(Subsets, ZeroOrNegativeSizeGivesAnEmptyFile) {
    EXPECT_EQ(listing_of(tested::subsets, "0"), "");
    EXPECT_EQ(listing_of(tested::subsets, "-5"), "");
    EXPECT_EQ(listing_of(tested::subsets, "-32768"), "");
    EXPECT_EQ(testing_support::listing_without_input(tested::subsets), "");
}

// n goes up to 20, written here apart from the program's record, which the
// other tests take their ranges from.
TEST(Subsets, NAbove20IsRefused) {
    EXPECT_EQ(testing_support::refusal_of(tested::subsets, "21"),
              "subsets: c.in: n = 21 is outside the supported range -32768 to 20\n");
}

// The reference listing is checked for what the order promises, then the
// program's file must be that listing byte for byte. Every n the program
// lists for is compared whole, so every boundary of its writer is reached:
// the members below the tail in one 16-byte copy (up to 13 bytes), the
// tail's lines (its last 10 elements) in 32-byte ends (up to 22 bytes),
// n on both sides of the tail's 10 elements, and every kind of range the
// cursor starts (ranges split below a subset from n = 19).
TEST(Subsets, EverySizeUpTo20ListsEachSubsetOnceBeforeItsExtensions) {
    for (int n = 1; n <= 20; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const auto subsets = subsets::subsets_in_lexicographic_order(n);
        ASSERT_EQ(subsets.size(), (std::size_t{1} << n) - 1);
        ASSERT_EQ(std::set<subsets::Subset>(subsets.begin(), subsets.end()).size(), subsets.size());
        for (std::size_t i = 0; i < subsets.size(); ++i) {
            const auto& members = subsets[i];
            ASSERT_EQ(std::adjacent_find(members.begin(), members.end(), std::greater_equal<>()), members.end());
            if (i > 0) {
                ASSERT_LT(subsets[i - 1], subsets[i]);
            }
        }
        expect_same_listing(subsets::side_by_side_lines(subsets), listing_of(tested::subsets, std::to_string(n)));
        if (HasFailure()) return;
    }
}

TEST(Subsets, TwoDigitMembersStandSideBySide) {
    const std::string listing = listing_of(tested::subsets, "10");
    EXPECT_NE(listing.find("\r\n110\r\n"), std::string::npos);
    const std::string last_lines = "\r\n9\r\n910\r\n10\r\n";
    EXPECT_EQ(listing.substr(listing.size() - last_lines.size()), last_lines);
}

}  // namespace
