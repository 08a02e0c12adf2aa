#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lines/decimal.hpp"
#include "lines/line_break.hpp"

// Lines written as a prefix copied whole and the text that ends them, for
// generators that keep their lines' text: a line then costs two fixed-size
// copies instead of a copy of each member.
namespace lines {

// The text that ends a line: elements' digits side by side, then the line break,
// padded to `Width` bytes so that it is one fixed-size copy.
template <std::size_t Width>
struct LineEnd {
    char bytes[Width];
    std::uint8_t length;
};

// The end of a line of these elements (an iterable of ints).
template <std::size_t Width, typename Elements>
LineEnd<Width> line_end(const Elements& elements) {
    LineEnd<Width> end{};
    std::size_t length = 0;
    for (const int element : elements) length = append_decimal(end.bytes, length, element);
    length = append_line_break(end.bytes, length);
    end.length = static_cast<std::uint8_t>(length);
    return end;
}

// One line for each of ends[first ... last - 1]: the first `prefix` bytes of
// `head`, then the end; returns where the next line goes. `Copied` is the
// prefix's length rounded up to a fixed-size copy, which `head` holds, or 0
// for a copy of just `prefix` bytes (an empty prefix, or one too long).
template <std::size_t Copied, std::size_t Width>
char* write_lines(char* line, const char* head, std::size_t prefix, const LineEnd<Width>* ends, int first, int last) {
    for (int i = first; i < last; ++i) {
        if constexpr (Copied == 0) std::memcpy(line, head, prefix);
        else std::memcpy(line, head, Copied);
        std::memcpy(line + prefix, ends[i].bytes, Width);
        line += prefix + ends[i].length;
    }
    return line;
}

}  // namespace lines
