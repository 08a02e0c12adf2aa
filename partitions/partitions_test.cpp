#include <gtest/gtest.h>

#include <sstream>

#include "partitions/reference_listing.hpp"
#include "programs.hpp"
#include "tests/support/listings.hpp"

using testing_support::expect_same_listing;
using testing_support::listing_of;
using testing_support::crlf_lines;

namespace {

TEST(Partitions, SmallListingsAreExactlyTheWorkedLines) {
    EXPECT_EQ(listing_of(tested::partitions, "1"), crlf_lines({"1 "}));
    EXPECT_EQ(listing_of(tested::partitions, "2"), crlf_lines({"12  ", "1 2 "}));
    EXPECT_EQ(listing_of(tested::partitions, "3"), crlf_lines({"123   ", "12 3  ", "13 2  ", "1 23  ", "1 2 3 "}));
    EXPECT_EQ(listing_of(tested::partitions, "4"),
              crlf_lines({"1234    ", "123 4   ", "124 3   ", "12 34   ", "12 3 4  ", "134 2   ", "13 24   ",
                     "13 2 4  ", "14 23   ", "1 234   ", "1 23 4  ", "14 2 3  ", "1 24 3  ", "1 2 34  ",
                     "1 2 3 4 "}));
}

// Every n the program lists for, compared whole, so every boundary of its
// writer is reached: block texts in 16-byte copies (up to "12345678910 "),
// the lines of the last element in 32-byte copies (up to 21 bytes), a
// two-digit last element.
TEST(Partitions, EverySizeListsBellManyPartitionsInRestrictedGrowthOrder) {
    const int bell[] = {1, 2, 5, 15, 52, 203, 877, 4140, 21147, 115975};
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const std::string listing = listing_of(tested::partitions, std::to_string(n));
        expect_same_listing(partitions::reference_listing(n), listing);
        if (HasFailure()) return;

        std::istringstream in(listing);
        int count = 0;
        for (std::string line; std::getline(in, line); ++count)
            ASSERT_EQ(std::count(line.begin(), line.end(), ' '), n) << line;
        EXPECT_EQ(count, bell[n - 1]);
    }
}

// Without e.in, n stays 0, which is out of range: e.out is left empty.
TEST(Partitions, MissingInputLeavesAnEmptyFile) {
    EXPECT_EQ(testing_support::listing_without_input(tested::partitions), "");
}

// n runs from 1 to 10, written here apart from the program's record, which
// the other tests take their ranges from.
TEST(Partitions, NOutsideOneToTenIsRefused) {
    for (const std::string n : {"0", "11"})
        EXPECT_EQ(testing_support::refusal_of(tested::partitions, n),
                  "partitions: e.in: n = " + n + " is outside the supported range 1 to 10\n");
}

TEST(Partitions, TwoDigitElementsStandBesideTheirBlockNeighbours) {
    const std::string listing = listing_of(tested::partitions, "10");
    // {1, 10} with every other element alone: labels 0123456780.
    EXPECT_NE(listing.find("\r\n110 2 3 4 5 6 7 8 9  \r\n"), std::string::npos);
    EXPECT_EQ(listing.substr(0, 22), "12345678910          \r");
}

}  // namespace
