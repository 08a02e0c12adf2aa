#include <gtest/gtest.h>

#include <chrono>

#include "program_runner.hpp"

namespace {

std::string list_combinations(const std::string& input) {
    return testing_support::listing_of(COMBINATIONS_PROGRAM, "b.in", "b.out", input);
}

// Timed, so it runs alone: a walk into branches that cannot be completed
// would take far longer than these lines.
TEST(UnreachableBranches, CombinationsThatCannotBeCompletedAreNotVisited) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(list_combinations("100 150"), "");
    std::string all_of_200;
    for (int member = 1; member <= 200; ++member) all_of_200 += std::to_string(member);
    EXPECT_EQ(list_combinations("200 200"), all_of_200 + "\r\n");
    EXPECT_EQ(list_combinations("150 200"), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

}  // namespace
