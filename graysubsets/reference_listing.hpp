#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/reference_lines.hpp"

// The Gray-code subset listing made a second way, by the plain loop over the
// counter, for the tests to compare with.
namespace graysubsets {

// The binary-reflected Gray codes of 1, 2, ..., 2^n - 1, in that order.
std::vector<std::uint32_t> gray_codes(int n);

// Lines of the members of each code (bit i for element i + 1), each member
// followed by one blank, each line ended by CR LF.
std::string blank_after_each_member_lines(const std::vector<std::uint32_t>& codes);

// The listing for n as a stream, for listings too large to hold.
testing_support::ReferenceLines gray_code_lines(int n);

// The same, for the values read: n.
testing_support::ReferenceLines reference_lines(const std::vector<int>& values);

}  // namespace graysubsets
