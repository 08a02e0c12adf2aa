#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Listings built here a second way, straight from what each family is and in
// which order it comes, to compare the programs' files with.
namespace reference {

using Subset = std::vector<int>;  // members in increasing order

std::string partitions(int n);

// Non-empty subsets of {1, ..., n} in lexicographic order of their members.
std::vector<Subset> subsets_in_lexicographic_order(int n);

// Lines of the members' digits side by side, each ended by CR LF.
std::string side_by_side_lines(const std::vector<Subset>& subsets);

}  // namespace reference
