#pragma once

#include <cstddef>

// The widths that the line writer of combinations picks its copies by, so
// that the tests can reach every one of them and each side of it.
namespace combinations {

// A line is the text of the members chosen before its last ones (its
// prefix), copied as the shortest of these fixed-size copies that holds it,
// or as long as it is where none does, then the text of its last members.
inline constexpr std::size_t prefix_copies[] = {16, 32, 64};

// Up to this many elements the writer keeps the text of every pair of last
// members, and a line's prefix is the members before the last two; with
// more, the prefix is the members before the last one.
inline constexpr int most_elements_for_pairs = 256;

}  // namespace combinations
