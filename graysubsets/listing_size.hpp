#pragma once

#include <cstdint>

#include "frame/size_arithmetic.hpp"
#include "lines/decimal.hpp"
#include "lines/line_break.hpp"

namespace graysubsets {

// Each element stands in half of the 2^n subsets, with its digits and a
// blank; each of the 2^n - 1 non-empty ones ends with CR LF.
constexpr std::uint64_t listing_size(int n) {
    if (n <= 0) return 0;
    const std::uint64_t members = frame::multiply_sizes(
        frame::power_of_two(n - 1), lines::digits_of_elements(n) + static_cast<std::uint64_t>(n));
    const std::uint64_t line_breaks = frame::multiply_sizes(frame::power_of_two(n) - 1, lines::line_break_size);
    return frame::add_sizes(members, line_breaks);
}

}  // namespace graysubsets
