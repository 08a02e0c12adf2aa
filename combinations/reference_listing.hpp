#pragma once

#include <string>
#include <vector>

#include "tests/support/reference_lines.hpp"

// The combination listing made a second way, one successor at a time, for
// the tests to compare with.
namespace combinations {

using Subset = std::vector<int>;  // members in increasing order

// The k-element subsets of {1, ..., n} in lexicographic order.
std::vector<Subset> combinations_in_order(int n, int k);

// Their lines, members' digits side by side, as a stream, for listings too
// large to hold.
testing_support::ReferenceLines combination_lines(int n, int k);

// The same, for the values read: n, then k.
testing_support::ReferenceLines reference_lines(const std::vector<int>& values);

}  // namespace combinations
