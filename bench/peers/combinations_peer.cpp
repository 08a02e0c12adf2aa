// k-element subsets in lexicographic order: move up the rightmost member that
// has room, and put the members after it right behind it.
#include "peer_output.hpp"

int main() {
    peer::Files files("b.in", "b.out", 2);
    const int n = files.numbers[0], k = files.numbers[1];
    if (k < 0 || k > 200) return 1;
    if (k > n) return 0;
    const auto decimal = peer::decimal_table(n > 0 ? n : 0);
    std::vector<int> members(static_cast<std::size_t>(k));
    for (int p = 0; p < k; ++p) members[static_cast<std::size_t>(p)] = p + 1;
    std::string line;
    for (;;) {
        line.clear();
        for (int member : members) line += decimal[static_cast<std::size_t>(member)];
        line += lines::line_break;
        files.put(line);
        int p = k - 1;
        while (p >= 0 && members[static_cast<std::size_t>(p)] == n - (k - 1 - p)) --p;
        if (p < 0) return 0;
        ++members[static_cast<std::size_t>(p)];
        for (int q = p + 1; q < k; ++q) members[static_cast<std::size_t>(q)] = members[static_cast<std::size_t>(q - 1)] + 1;
    }
}
