// Set partitions as restricted growth strings, one successor at a time.
#include <algorithm>

#include "peer_output.hpp"

int main() {
    peer::Files files("e.in", "e.out", 1);
    const int n = files.numbers[0];
    if (n < 1 || n > 10) return 1;
    const auto decimal = peer::decimal_table(n);
    std::vector<int> label(static_cast<std::size_t>(n), 0), largest(static_cast<std::size_t>(n), 0);
    std::string line;
    for (;;) {
        line.clear();
        for (int block = 0; block < n; ++block) {
            for (int j = 0; j < n; ++j)
                if (label[j] == block) line += decimal[static_cast<std::size_t>(j + 1)];
            line += ' ';
        }
        line += lines::line_break;
        files.put(line);
        // The last label that can still grow, then zeros after it.
        int j = n - 1;
        while (j > 0 && label[j] > largest[j - 1]) --j;
        if (j == 0) return 0;
        ++label[j];
        largest[j] = std::max(largest[j - 1], label[j]);
        for (int i = j + 1; i < n; ++i) {
            label[i] = 0;
            largest[i] = largest[j];
        }
    }
}
