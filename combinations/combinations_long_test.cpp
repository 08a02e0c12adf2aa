#include <gtest/gtest.h>

#include <string>

#include "combinations/reference_listing.hpp"
#include "programs.hpp"
#include "tests/support/listings.hpp"

using testing_support::whole;

namespace {

// Whole listings across many chunks, and the first 64 MiB of listings with
// four- and five-digit members and prefixes longer than 64 bytes, compared
// through a FIFO.
TEST(CombinationsLong, LargeMembersAndLongPrefixesMatchTheReference) {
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
            testing_support::compare_streamed(tested::combinations, std::to_string(c.n) + " " + std::to_string(c.k),
                                              combinations::combination_lines(c.n, c.k), options);
        EXPECT_EQ(compared.difference, "");
        if (c.whole) {
            EXPECT_EQ(compared.outcome.exit_status, 0);
            EXPECT_EQ(compared.outcome.err, "");
        } else {
            EXPECT_EQ(compared.bytes, options.most_bytes);
        }
    }
}

// k close to n: few lines, each of nearly every member, where C(n, i) for i
// up to k passes 64 bits while the listing is small. Written at offsets by
// the threads from 32 MiB on, into a regular file.
TEST(CombinationsLong, NearlyAllMembersAreTheReference) {
    for (const int n : {75, 100, 201, 202}) {
        for (int k = n - 1; k >= n - 3; --k) {
            const std::string input = std::to_string(n) + " " + std::to_string(k);
            // Beyond these the listings pass 100 MB (201 198 is 660 MB) or k passes 200.
            if (k > 200 || (n > 200 && k < n - 2) || (n == 202 && k < 200)) continue;
            SCOPED_TRACE(input);
            testing_support::expect_same_listing(whole(combinations::combination_lines(n, k)),
                                                 testing_support::listing_of(tested::combinations, input));
        }
    }
}

}  // namespace
