#include <gtest/gtest.h>

#include <chrono>

#include "programs.hpp"

using testing_support::listing_of;

namespace {

// Timed, so it runs alone: a walk into branches that cannot be completed
// would take far longer than these lines.
TEST(CombinationsTiming, ChoicesThatCannotBeCompletedAreNotVisited) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(listing_of(tested::combinations, "100 150"), "");
    std::string all_of_200;
    for (int member = 1; member <= 200; ++member) all_of_200 += std::to_string(member);
    EXPECT_EQ(listing_of(tested::combinations, "200 200"), all_of_200 + "\r\n");
    EXPECT_EQ(listing_of(tested::combinations, "150 200"), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

}  // namespace
