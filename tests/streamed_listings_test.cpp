#include <gtest/gtest.h>

#include "graysubsets/listing_size.hpp"
#include "programs.hpp"
#include "reference_listings.hpp"

using testing_support::compare_streamed;

namespace {

// Listings far larger than a chunk, a claim or any file a test may write,
// compared byte for byte through a FIFO. From n = 21 the large members' text
// takes longer copies (33 to 48 bytes), from n = 26 the longest (49 to 64).
TEST(StreamedListings, GrayCodeListingsWithLongLargeMemberTextsMatchTheReference) {
    for (int n = 21; n <= 26; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const auto compared =
            compare_streamed(GRAYSUBSETS_PROGRAM, "d.in", std::to_string(n), "d.out", reference::gray_code_lines(n));
        EXPECT_EQ(compared.difference, "");
        EXPECT_EQ(compared.bytes, graysubsets::listing_size(n));
        EXPECT_EQ(compared.outcome.exit_status, 0);
        EXPECT_EQ(compared.outcome.err, "");
    }
}

// Whole listings across many chunks, and the first 64 MiB of listings with
// four- and five-digit members and prefixes longer than 64 bytes.
TEST(StreamedListings, CombinationsWithLargeMembersAndLongPrefixesMatchTheReference) {
    struct Case {
        int n;
        int k;
        bool whole;
    };
    for (const Case c : {Case{60, 4, true}, Case{1000, 3, false}, Case{32767, 2, false}, Case{60, 45, false}}) {
        SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.k));
        testing_support::StreamOptions options;
        if (!c.whole) options.most_bytes = 64 << 20;
        const auto compared =
            compare_streamed(COMBINATIONS_PROGRAM, "b.in", std::to_string(c.n) + " " + std::to_string(c.k), "b.out",
                             reference::combination_lines(c.n, c.k), options);
        EXPECT_EQ(compared.difference, "");
        if (c.whole) {
            EXPECT_EQ(compared.outcome.exit_status, 0);
            EXPECT_EQ(compared.outcome.err, "");
        } else {
            EXPECT_EQ(compared.bytes, options.most_bytes);
        }
    }
}

}  // namespace
