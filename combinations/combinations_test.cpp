#include <gtest/gtest.h>

#include <filesystem>

#include "combinations/listing_size.hpp"
#include "combinations/reference_listing.hpp"
#include "frame/thread_count.hpp"
#include "programs.hpp"
#include "tests/support/build_kinds.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/listings.hpp"
#include "tests/support/places.hpp"
#include "tests/support/running.hpp"
#include "tests/support/threads.hpp"

using testing_support::expect_same_listing;
using testing_support::listing_of;
using testing_support::crlf_lines;
using testing_support::whole;

namespace {

TEST(Combinations, WorkedExamplesAreExactlyTheirLines) {
    EXPECT_EQ(listing_of(tested::combinations, "4 2"), crlf_lines({"12", "13", "14", "23", "24", "34"}));
    EXPECT_EQ(listing_of(tested::combinations, "5 3"), crlf_lines({"123", "124", "125", "134", "135", "145", "234", "235", "245", "345"}));
    EXPECT_EQ(listing_of(tested::combinations, "3 3"), crlf_lines({"123"}));
}

// k = 0 is one empty line whatever n is, so also without b.in, which leaves
// n and k at 0.
TEST(Combinations, DefinedEdgesOfNAndK) {
    EXPECT_EQ(testing_support::listing_without_input(tested::combinations), "\r\n");
    EXPECT_EQ(listing_of(tested::combinations, "7 0"), "\r\n");
    EXPECT_EQ(listing_of(tested::combinations, "-4 0"), "\r\n");
    EXPECT_EQ(listing_of(tested::combinations, "0 0"), "\r\n");
    EXPECT_EQ(listing_of(tested::combinations, "3 4"), "");
    EXPECT_EQ(listing_of(tested::combinations, "0 2"), "");
    EXPECT_EQ(listing_of(tested::combinations, "-32768 1"), "");
    EXPECT_EQ(listing_of(tested::combinations, "12 1"), crlf_lines({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
}

// k runs from 0 to 200 whatever n is, written here apart from the program's
// record, which the other tests take their ranges from.
TEST(Combinations, KOutsideZeroTo200IsRefused) {
    EXPECT_EQ(testing_support::refusal_of(tested::combinations, "7 -1"),
              "combinations: b.in: k = -1 is outside the supported range 0 to 200\n");
    EXPECT_EQ(testing_support::refusal_of(tested::combinations, "300 201"),
              "combinations: b.in: k = 201 is outside the supported range 0 to 200\n");
}

// The reference listing is checked for what the order promises, then the
// program's file must be that listing byte for byte.
TEST(Combinations, EverySizeUpTo12ListsBinomialManyInLexicographicOrder) {
    for (int n = 0; n <= 12; ++n) {
        std::size_t binomial = 1;  // C(n, k), from C(n, k - 1)
        for (int k = 0; k <= n + 1; ++k) {
            SCOPED_TRACE("n = " + std::to_string(n) + ", k = " + std::to_string(k));
            if (k > 0) binomial = binomial * static_cast<std::size_t>(n - k + 1) / static_cast<std::size_t>(k);
            const auto subsets = combinations::combinations_in_order(n, k);
            ASSERT_EQ(subsets.size(), binomial);
            for (std::size_t i = 0; i < subsets.size(); ++i) {
                const auto& members = subsets[i];
                ASSERT_EQ(members.size(), static_cast<std::size_t>(k));
                ASSERT_EQ(std::adjacent_find(members.begin(), members.end(), std::greater_equal<>()), members.end());
                ASSERT_TRUE(members.empty() || (members.front() >= 1 && members.back() <= n));
                if (i > 0) {
                    ASSERT_LT(subsets[i - 1], subsets[i]);
                }
            }
            std::string listing;
            for (const auto& members : subsets) listing += testing_support::side_by_side_line(members);
            expect_same_listing(listing,
                                listing_of(tested::combinations, std::to_string(n) + " " + std::to_string(k)));
            if (HasFailure()) return;
        }
    }
}

// Long prefixes, three- to five-digit members, and sizes on both sides of
// the largest one with a table of pairs take other paths through the writer.
TEST(Combinations, LongLinesAndLargeMembersMatchTheReference) {
    for (const auto& [n, k] :
         {std::pair{22, 11}, {40, 37}, {60, 58}, {120, 2}, {256, 2}, {257, 2}, {300, 2}, {1000, 1}}) {
        SCOPED_TRACE(std::to_string(n) + " " + std::to_string(k));
        expect_same_listing(whole(combinations::combination_lines(n, k)),
                            listing_of(tested::combinations, std::to_string(n) + " " + std::to_string(k)));
    }
    const std::string last_of_many = listing_of(tested::combinations, "32767 1");
    EXPECT_EQ(last_of_many.substr(last_of_many.size() - 14), "32766\r\n32767\r\n");
    EXPECT_NE(listing_of(tested::combinations, "10 2").find("\r\n19\r\n110\r\n23\r\n"), std::string::npos);
}

// Listings of many ranges, of sizes from a line to a MiB, written into a
// regular file: the file is the reference byte for byte. Below the size
// where threads pay, one thread writes them; the thread-checking build has
// several write them at once.
TEST(Combinations, ListingsOfManyRangesAreTheReference) {
    for (const char* input : {"2000 2", "50 5"}) {
        SCOPED_TRACE(input);
        expect_same_listing(whole(tested::combinations.reference_for(input)), listing_of(tested::combinations, input));
    }
}

// A listing whose size passes 64 bits cannot be known to fit any file: it
// is written in order, so the file fills with its first bytes up to the
// file-size limit, and the run says so.
TEST(Combinations, ListingPast64BitsIsWrittenInOrderUpToTheLimit) {
    if (testing_support::testing_windows_programs) GTEST_SKIP() << "a file size limit is a POSIX resource limit";
    const testing_support::Folder folder;
    folder.write("b.in", "1000 200");
    testing_support::Conditions conditions;
    conditions.file_size_limit = 1 << 20;
    const auto outcome = testing_support::run_program(tested::combinations.path, folder, conditions);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.err, "combinations: b.out: cannot write: File too large\n");
    EXPECT_EQ(std::filesystem::file_size(folder.path() / "b.out"), 1u << 20);
    testing_support::expect_listing_prefix(combinations::combination_lines(1000, 200), folder.read("b.out"));
}

}  // namespace

// Where threads start: the listings of two members the last under
// frame::smallest_threaded_listing and the first at it or above (found from
// the closed form), into a file on ext4 that takes them whole: one thread
// writes the first, the rule's count the second.
TEST(Combinations, ThreadsStartAtTheSizeOfTheRule) {
    if (const std::string why = testing_support::why_threads_are_not_counted(); !why.empty()) GTEST_SKIP() << why;
    const auto ext4 = testing_support::ext4_place();
    if (!ext4) GTEST_SKIP() << testing_support::no_ext4_here();
    int n = 2;
    while (combinations::listing_size(n + 1, 2) < frame::smallest_threaded_listing) ++n;
    for (const int m : {n, n + 1}) {
        const std::string input = std::to_string(m) + " 2";
        SCOPED_TRACE(input);
        const auto run = testing_support::traced_run(tested::combinations, input, *ext4);
        EXPECT_EQ(run.bytes, combinations::listing_size(m, 2));
        EXPECT_EQ(run.threads_started + 1, testing_support::threads_by_the_rule(run.bytes, frame::system::FileSystem::ext4,
                                                                                testing_support::usable_cores().size()));
    }
    EXPECT_EQ(testing_support::traced_run(tested::combinations, std::to_string(n) + " 2", *ext4).threads_started, 0);
}
