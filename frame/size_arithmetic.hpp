#pragma once

#include <cstdint>
#include <limits>

// The arithmetic of listing sizes, which give each range's offset in the
// file and decide whether a listing fits it whole. Every step saturates at
// the largest value, so that a size past 64 bits is known as such and never
// wraps around to a small one; a listing of saturated size is written in
// order. A closed form must saturate only where its true value does.
namespace frame {

constexpr std::uint64_t saturated_size = std::numeric_limits<std::uint64_t>::max();

constexpr std::uint64_t add_sizes(std::uint64_t a, std::uint64_t b) {
    return a > saturated_size - b ? saturated_size : a + b;
}

constexpr std::uint64_t multiply_sizes(std::uint64_t a, std::uint64_t b) {
    return a != 0 && b > saturated_size / a ? saturated_size : a * b;
}

// 2^exponent, saturated.
constexpr std::uint64_t power_of_two(int exponent) {
    return exponent >= 64 ? saturated_size : std::uint64_t{1} << exponent;
}

}  // namespace frame
