// Subsets in Gray-code order: the code of each counter, its members listed.
#include <cstdint>

#include "peer_output.hpp"

int main() {
    peer::Files files("d.in", "d.out", 1);
    const int n = files.numbers[0];
    if (n < 0 || n > 30) return 1;
    auto decimal = peer::decimal_table(n);
    // Puts a space after every member, the last one included.
    for (auto& text : decimal) text += ' ';
    std::string line;
    // Starting at 1 skips the empty subset, so n = 0 writes nothing.
    for (std::uint32_t counter = 1; counter < (std::uint32_t{1} << n); ++counter) {
        // Neighbouring counters give codes one bit apart: 2 gives 3 and 3 gives 2, so {1, 2}
        // precedes {2}.
        const std::uint32_t code = counter ^ (counter >> 1);
        line.clear();
        for (int i = 0; i < n; ++i)
            if (code & (std::uint32_t{1} << i)) line += decimal[static_cast<std::size_t>(i + 1)];
        line += lines::line_break;
        files.put(line);
    }
}
