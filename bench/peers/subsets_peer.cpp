// Non-empty subsets in lexicographic order: extend by the next element, or
// drop the largest member and move the new largest one up.
#include "peer_output.hpp"

int main() {
    peer::Files files("c.in", "c.out", 1);
    const int n = files.numbers[0];
    if (n > 20) return 1;
    if (n <= 0) return 0;
    const auto decimal = peer::decimal_table(n);
    std::vector<int> members{1};
    std::string line;
    while (!members.empty()) {
        line.clear();
        for (int member : members) line += decimal[static_cast<std::size_t>(member)];
        line += lines::line_break;
        files.put(line);
        if (members.back() < n) {
            members.push_back(members.back() + 1);
        } else {
            members.pop_back();
            if (!members.empty()) ++members.back();
        }
    }
}
