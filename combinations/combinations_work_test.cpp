#include <gtest/gtest.h>

#include <string>

#include "programs.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/running.hpp"

namespace {

// A walk into the branches that cannot be completed would take the program
// years of processor time for these inputs; the walk that visits only
// branches that can takes a few milliseconds. The bound is on the run's own
// processor time, which a busy machine does not lengthen, with room for a
// slow start (under Wine or an emulator).
TEST(CombinationsWork, ChoicesThatCannotBeCompletedAreNotVisited) {
    std::string all_of_200;
    for (int member = 1; member <= 200; ++member) all_of_200 += std::to_string(member);
    struct Case {
        const char* input;
        std::string listing;
    };
    for (const Case& c : {Case{"100 150", ""}, Case{"200 200", all_of_200 + "\r\n"}, Case{"150 200", ""}}) {
        SCOPED_TRACE(c.input);
        const testing_support::Folder folder;
        folder.write("b.in", c.input);
        const auto outcome = testing_support::run_program(tested::combinations.path, folder);
        EXPECT_EQ(outcome.exit_status, 0);
        EXPECT_EQ(folder.read("b.out"), c.listing);
        EXPECT_LT(outcome.cpu_seconds, 10.0);
    }
}

}  // namespace
