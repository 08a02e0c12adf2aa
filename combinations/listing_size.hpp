#pragma once

#include <cstdint>
#include <numeric>

#include "frame/size_arithmetic.hpp"
#include "lines/decimal.hpp"
#include "lines/line_break.hpp"

namespace combinations {

// C(n, k), saturated. Computed as C(n, j) with j = min(k, n - k), whose
// steps C(n, i + 1) = C(n, i) * (n - i) / (i + 1) grow up to it, so that no
// step passes the result. Each step is exact in whole numbers, and dividing
// by the common factor first keeps the product from overflowing before the
// division.
constexpr std::uint64_t binomial(int n, int k) {
    if (k < 0 || k > n) return 0;
    const int j = k < n - k ? k : n - k;
    std::uint64_t value = 1;
    for (int i = 0; i < j; ++i) {
        if (value == frame::saturated_size) return value;
        const std::uint64_t divisor = static_cast<std::uint64_t>(i) + 1;
        const std::uint64_t common = std::gcd(value, divisor);
        value = frame::multiply_sizes(value / common, static_cast<std::uint64_t>(n - i) / (divisor / common));
    }
    return value;
}

// Each element stands in C(n - 1, k - 1) of the k-subsets; each line ends
// with CR LF. k = 0 is one empty line, whatever n is.
constexpr std::uint64_t listing_size(int n, int k) {
    if (k == 0) return lines::line_break_size;
    if (n <= 0 || k > n) return 0;
    const std::uint64_t members = frame::multiply_sizes(binomial(n - 1, k - 1), lines::digits_of_elements(n));
    return frame::add_sizes(members, frame::multiply_sizes(binomial(n, k), lines::line_break_size));
}

}  // namespace combinations
