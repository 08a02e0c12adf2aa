#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Whole-number arithmetic wide enough for any listing size that fits 64 bits,
// to check the programs' saturating closed forms against. Values stop at
// `beyond`, far past 2^64, so that every operation is min(true value, beyond).
namespace exact {

__extension__ typedef unsigned __int128 Number;

constexpr Number beyond = Number{1} << 100;

constexpr Number add(Number a, Number b) { return a + b >= beyond ? beyond : a + b; }

constexpr Number multiply(Number a, Number b) { return b != 0 && a > beyond / b ? beyond : a * b; }

// What a saturating 64-bit closed form must give for this value.
constexpr std::uint64_t as_size(Number value) {
    return value > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(value);
}

// The digits of 1, 2, ..., n side by side, counted one number at a time.
inline std::vector<Number> digits_of_elements(int most) {
    std::vector<Number> digits(static_cast<std::size_t>(most) + 1, 0);
    for (int element = 1; element <= most; ++element)
        digits[static_cast<std::size_t>(element)] =
            digits[static_cast<std::size_t>(element) - 1] + std::to_string(element).size();
    return digits;
}

}  // namespace exact
