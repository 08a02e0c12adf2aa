#pragma once

#include <string>
#include <vector>

#include "tests/support/reference_lines.hpp"

// The set-partition listing made a second way, from the restricted growth
// strings in lexicographic order, for the tests to compare with.
namespace partitions {

std::string reference_listing(int n);

// The same, for the values read: n.
testing_support::ReferenceLines reference_lines(const std::vector<int>& values);

}  // namespace partitions
