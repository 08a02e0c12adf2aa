#include "combinations/reference_listing.hpp"

#include <algorithm>
#include <optional>

namespace combinations {

namespace {

// The first k-subset, or nothing when there is none.
std::optional<Subset> first_combination(int n, int k) {
    if (k > 0 && k > n) return std::nullopt;  // k = 0 has the empty subset whatever n is
    Subset subset;
    for (int member = 1; member <= k; ++member) subset.push_back(member);
    return subset;
}

// The successor moves up the rightmost member that still has room and puts
// the members after it right behind it; false after the last subset.
bool next_combination(Subset& subset, int n) {
    const int k = static_cast<int>(subset.size());
    int p = k - 1;
    while (p >= 0 && subset[p] == n - (k - 1 - p)) --p;
    if (p < 0) return false;
    ++subset[p];
    for (int q = p + 1; q < k; ++q) subset[q] = subset[q - 1] + 1;
    return true;
}

}  // namespace

std::vector<Subset> combinations_in_order(int n, int k) {
    std::vector<Subset> all;
    std::optional<Subset> subset = first_combination(n, k);
    if (!subset) return all;
    do all.push_back(*subset);
    while (next_combination(*subset, n));
    return all;
}

testing_support::ReferenceLines combination_lines(int n, int k) {
    constexpr int lines_per_batch = 4096;
    // Each member's digits, made once: lines of nearly every member are long.
    std::vector<std::string> digits(static_cast<std::size_t>(std::max(n, 0)) + 1);
    for (int member = 1; member <= n; ++member) digits[static_cast<std::size_t>(member)] = std::to_string(member);
    return [n, digits, subset = first_combination(n, k)](std::string& text) mutable {
        for (int line = 0; subset && line < lines_per_batch; ++line) {
            for (int member : *subset) text += digits[static_cast<std::size_t>(member)];
            text += "\r\n";
            if (!next_combination(*subset, n)) subset.reset();
        }
        return subset.has_value();
    };
}

testing_support::ReferenceLines reference_lines(const std::vector<int>& values) {
    return combination_lines(values[0], values[1]);
}

}  // namespace combinations
