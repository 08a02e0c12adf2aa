#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>

// Decimal text: of the elements, as the lines show them (digits alone, no
// sign for the elements themselves, no leading zeros), and of the numbers in
// the frame's failure messages; and what the text of every element of a
// listing adds up to, for the listings' sizes.
namespace lines {

// Writes `value` in decimal (a minus sign if negative, no leading zeros) at
// text + length, 11 bytes at most for an int, 20 for 64 bits; returns the
// length after it.
template <std::signed_integral Number>
std::size_t append_decimal(char* text, std::size_t length, Number value) {
    char digits[std::numeric_limits<Number>::digits10 + 1];
    std::size_t count = 0;
    // Work with the negative value: its range covers every value.
    Number rest = value < 0 ? value : static_cast<Number>(-value);
    do {
        digits[count++] = static_cast<char>('0' - rest % 10);
        rest = static_cast<Number>(rest / 10);
    } while (rest != 0);
    if (value < 0) text[length++] = '-';
    while (count > 0) text[length++] = digits[--count];
    return length;
}

// The digits of 1, 2, ..., n side by side: the text of every element once.
constexpr std::uint64_t digits_of_elements(int n) {
    std::uint64_t digits = 0;
    for (std::uint64_t width = 1, lowest = 1; lowest <= static_cast<std::uint64_t>(n > 0 ? n : 0);
         ++width, lowest *= 10) {
        const auto last = static_cast<std::uint64_t>(n);
        const std::uint64_t highest = lowest * 10 - 1 < last ? lowest * 10 - 1 : last;
        digits += (highest - lowest + 1) * width;
    }
    return digits;
}

// The digits of one element.
constexpr std::uint64_t decimal_width(int element) {
    return digits_of_elements(element) - digits_of_elements(element - 1);
}

}  // namespace lines
