#include <gtest/gtest.h>

#include <bit>
#include <set>

#include "graysubsets/reference_listing.hpp"
#include "programs.hpp"
#include "tests/support/listings.hpp"

using testing_support::expect_same_listing;
using testing_support::listing_of;
using testing_support::crlf_lines;

namespace {

// n = 0, as a missing d.in leaves it, gives an empty file.
TEST(GraySubsets, SmallListingsAreExactlyTheWorkedLines) {
    EXPECT_EQ(listing_of(tested::graysubsets, "0"), "");
    EXPECT_EQ(testing_support::listing_without_input(tested::graysubsets), "");
    EXPECT_EQ(listing_of(tested::graysubsets, "1"), crlf_lines({"1 "}));
    EXPECT_EQ(listing_of(tested::graysubsets, "2"), crlf_lines({"1 ", "1 2 ", "2 "}));
    EXPECT_EQ(listing_of(tested::graysubsets, "3"), crlf_lines({"1 ", "1 2 ", "2 ", "2 3 ", "1 2 3 ", "1 3 ", "3 "}));
    EXPECT_EQ(listing_of(tested::graysubsets, "4"), crlf_lines({"1 ", "1 2 ", "2 ", "2 3 ", "1 2 3 ", "1 3 ", "3 ", "3 4 ", "1 3 4 ",
                                           "1 2 3 4 ", "2 3 4 ", "2 4 ", "1 2 4 ", "1 4 ", "4 "}));
}

// n runs from 0 to 30, written here apart from the program's record, which
// the other tests take their ranges from.
TEST(GraySubsets, NOutsideZeroToThirtyIsRefused) {
    EXPECT_EQ(testing_support::refusal_of(tested::graysubsets, "-1"),
              "graysubsets: d.in: n = -1 is outside the supported range 0 to 30\n");
    EXPECT_EQ(testing_support::refusal_of(tested::graysubsets, "31"),
              "graysubsets: d.in: n = 31 is outside the supported range 0 to 30\n");
}

// The plain loop over the Gray codes is checked for what the order promises,
// then the program's file must be its listing byte for byte. Sizes past 10
// cross the program's blocks of lines. The writer copies a line's members
// from 11 on, 3 bytes each with CR LF after them, in 16, 32, 48 or 64
// bytes by their length: with this test, n up to 20 reaches the first two
// and each side of 16, and graysubsets_streamed_test, n from 21 to 26, the
// others and each side of 32 and 48 (from 26 on there are no new lengths'
// copies); the small members' texts (1 to 10) are one 32-byte copy at
// every n.
TEST(GraySubsets, EverySizeUpTo20MatchesThePlainLoopOverGrayCodes) {
    std::string shorter_listing;
    for (int n = 1; n <= 20; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const auto codes = graysubsets::gray_codes(n);
        ASSERT_EQ(codes.size(), (std::size_t{1} << n) - 1);
        ASSERT_EQ(std::set<std::uint32_t>(codes.begin(), codes.end()).size(), codes.size());
        for (std::size_t i = 0; i < codes.size(); ++i) {
            ASSERT_GT(codes[i], 0u);
            ASSERT_LT(codes[i], 1u << n);
            if (i > 0) {
                ASSERT_EQ(std::popcount(codes[i - 1] ^ codes[i]), 1);
            }
        }

        const std::string listing = listing_of(tested::graysubsets, std::to_string(n));
        expect_same_listing(graysubsets::blank_after_each_member_lines(codes), listing);
        if (HasFailure()) return;
        const std::size_t before_last_line = listing.rfind('\n', listing.size() - 2);
        const std::size_t last_line_start = before_last_line == std::string::npos ? 0 : before_last_line + 1;
        EXPECT_EQ(listing.substr(last_line_start), std::to_string(n) + " \r\n");
        EXPECT_EQ(listing.substr(0, shorter_listing.size()), shorter_listing);
        shorter_listing = listing;
    }
}

}  // namespace
