#pragma once

#include <cstdint>

#include "frame/size_arithmetic.hpp"
#include "lines/decimal.hpp"
#include "lines/line_break.hpp"

namespace partitions {

// Bell(n), the number of partitions of {1, ..., n}, from the Bell triangle.
constexpr std::uint64_t partition_count(int n) {
    std::uint64_t row[11] = {1};
    for (int length = 1; length < n; ++length) {
        std::uint64_t next[11] = {row[length - 1]};
        for (int i = 1; i <= length; ++i) next[i] = next[i - 1] + row[i - 1];
        for (int i = 0; i <= length; ++i) row[i] = next[i];
    }
    return row[n > 0 ? n - 1 : 0];
}

// Every line holds every element once, n blanks and CR LF; n from 1 to 10.
constexpr std::uint64_t listing_size(int n) {
    return partition_count(n) * (lines::digits_of_elements(n) + static_cast<std::uint64_t>(n) + lines::line_break_size);
}

}  // namespace partitions
