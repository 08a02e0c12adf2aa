#pragma once

#include <cstdint>
#include <functional>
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

// The k-element subsets of {1, ..., n} in lexicographic order.
std::vector<Subset> combinations(int n, int k);

// The same listings as streams, for listings too large to hold: each call
// appends the next lines and is false once the listing has ended.
std::function<bool(std::string&)> combination_lines(int n, int k);
std::function<bool(std::string&)> gray_code_lines(int n);

// All that such a stream gives, as one text.
std::string whole(const std::function<bool(std::string&)>& lines);

// The binary-reflected Gray codes of 1, 2, ..., 2^n - 1, in that order.
std::vector<std::uint32_t> gray_codes(int n);

// Lines of the members of each code (bit i for element i + 1), each member
// followed by one blank, each line ended by CR LF.
std::string blank_after_each_member_lines(const std::vector<std::uint32_t>& codes);

}  // namespace reference
