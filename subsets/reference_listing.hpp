#pragma once

#include <string>
#include <vector>

#include "tests/support/reference_lines.hpp"

// The lexicographic subset listing made a second way, one successor at a
// time, for the tests to compare with.
namespace subsets {

using Subset = std::vector<int>;  // members in increasing order

// Non-empty subsets of {1, ..., n} in lexicographic order of their members.
std::vector<Subset> subsets_in_lexicographic_order(int n);

// Their lines: the members' digits side by side, each line ended by CR LF.
std::string side_by_side_lines(const std::vector<Subset>& subsets);

// The listing for the values read: n.
testing_support::ReferenceLines reference_lines(const std::vector<int>& values);

}  // namespace subsets
