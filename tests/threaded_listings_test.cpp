#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "programs.hpp"
#include "reference_listings.hpp"

using testing_support::Folder;
using testing_support::testing_windows_programs;

using testing_support::Program;

namespace {

// Listings of many ranges, of sizes from a line to a MiB, written into a
// regular file by several threads at once: the file is the reference byte
// for byte. The thread-checking build writes every listing this way.
TEST(ThreadedListings, FilesWrittenByThreadsAreTheReference) {
    struct Case {
        const Program& program;
        const char* input;
        std::string reference;
    };
    for (const Case& c : {
             Case{tested::combinations, "2000 2",
                  reference::side_by_side_lines(reference::combinations(2000, 2))},
             Case{tested::combinations, "50 5",
                  reference::side_by_side_lines(reference::combinations(50, 5))},
             Case{tested::subsets, "20",
                  reference::side_by_side_lines(reference::subsets_in_lexicographic_order(20))},
             Case{tested::graysubsets, "21",
                  reference::blank_after_each_member_lines(reference::gray_codes(21))},
         }) {
        SCOPED_TRACE(std::string(c.program.name) + " " + c.input);
        testing_support::expect_same_listing(
            c.reference, testing_support::listing_of(c.program, c.input));
    }
}

// k close to n: few lines, each of nearly every member, where C(n, i) for i
// up to k passes 64 bits while the listing is small. Written at offsets by
// the threads from 4 MiB on, into a regular file.
TEST(ThreadedListings, CombinationsOfNearlyAllMembersAreTheReference) {
    for (const int n : {75, 100, 201, 202}) {
        for (int k = n - 1; k >= n - 3; --k) {
            const std::string input = std::to_string(n) + " " + std::to_string(k);
            // Beyond these the listings pass 100 MB (201 198 is 660 MB) or k passes 200.
            if (k > 200 || (n > 200 && k < n - 2) || (n == 202 && k < 200)) continue;
            SCOPED_TRACE(input);
            testing_support::expect_same_listing(reference::whole(reference::combination_lines(n, k)),
                                                 testing_support::listing_of(tested::combinations, input));
        }
    }
}

// A pipe takes the bytes only in order: the listing comes through it whole.
TEST(ThreadedListings, PipeGetsTheListingInOrder) {
    if (testing_windows_programs) GTEST_SKIP() << "/dev/stdout is a POSIX path";
    const Folder folder;
    folder.write("b.in", "50 5");
    folder.write("expected", reference::side_by_side_lines(reference::combinations(50, 5)));
    std::filesystem::create_symlink("/dev/stdout", folder.path() / "b.out");
    const auto piped = testing_support::shell("cd " + testing_support::quoted(folder.path()) + " && " +
                                              testing_support::command_for(COMBINATIONS_PROGRAM) + " | cmp - expected");
    EXPECT_EQ(piped.exit_status, 0) << piped.output;
    EXPECT_EQ(piped.output, "");
}

}  // namespace
