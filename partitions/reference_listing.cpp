#include "partitions/reference_listing.hpp"

#include <algorithm>

namespace partitions {

namespace {

// A restricted growth string's line: each block's elements side by side, one
// blank after every block number from 0 to n - 1.
std::string partition_line(const std::vector<int>& labels) {
    const int n = static_cast<int>(labels.size());
    std::string line;
    for (int block = 0; block < n; ++block) {
        for (int j = 0; j < n; ++j)
            if (labels[j] == block) line += std::to_string(j + 1);
        line += ' ';
    }
    return line + "\r\n";
}

}  // namespace

std::string reference_listing(int n) {
    // Restricted growth strings in lexicographic order, one successor at a
    // time: the last label that may still grow grows, and every later one
    // starts again at 0.
    std::vector<int> labels(static_cast<std::size_t>(std::max(n, 0)), 0);
    std::string listing;
    if (n <= 0) return listing;
    for (;;) {
        listing += partition_line(labels);
        int j = n - 1;
        for (; j > 0; --j) {
            const int largest_before = *std::max_element(labels.begin(), labels.begin() + j);
            if (labels[j] <= largest_before) break;
        }
        if (j <= 0) return listing;
        ++labels[j];
        std::fill(labels.begin() + j + 1, labels.end(), 0);
    }
}

testing_support::ReferenceLines reference_lines(const std::vector<int>& values) {
    return testing_support::lines_of(reference_listing(values[0]));
}

}  // namespace partitions
