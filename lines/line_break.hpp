#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

// The end of every line of every listing: CR LF, on every system.
namespace lines {

inline constexpr std::string_view line_break = "\r\n";
inline constexpr std::size_t line_break_size = line_break.size();

// Writes the line break at text + length; returns the length after it.
inline std::size_t append_line_break(char* text, std::size_t length) {
    std::memcpy(text + length, line_break.data(), line_break_size);
    return length + line_break_size;
}

}  // namespace lines
