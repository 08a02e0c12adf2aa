#include <gtest/gtest.h>

#include "graysubsets/listing_size.hpp"
#include "graysubsets/reference_listing.hpp"
#include "programs.hpp"
#include "tests/support/listings.hpp"

namespace {

// Listings far larger than a chunk, a claim or any file a test may write,
// compared byte for byte through a FIFO. From n = 21 the large members' text
// takes longer copies (33 to 48 bytes), from n = 26 the longest (49 to 64).
TEST(GraySubsetsStreamed, ListingsWithLongLargeMemberTextsMatchTheReference) {
    for (int n = 21; n <= 26; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const auto compared = testing_support::compare_streamed(tested::graysubsets, std::to_string(n),
                                                                graysubsets::gray_code_lines(n));
        EXPECT_EQ(compared.difference, "");
        EXPECT_EQ(compared.bytes, graysubsets::listing_size(n));
        EXPECT_EQ(compared.outcome.exit_status, 0);
        EXPECT_EQ(compared.outcome.err, "");
    }
}

}  // namespace
