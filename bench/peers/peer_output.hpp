// What the hand-written peers share: the files, a 64 KiB stdio buffer, and
// decimal text from a table of "1" to "32767"; the line break is the
// listings' own. These are the programs that a careful C++ user would write,
// for the benchmarks to measure against.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lines/line_break.hpp"

namespace peer {

inline std::vector<std::string> decimal_table(int highest) {
    std::vector<std::string> table(static_cast<std::size_t>(highest) + 1);
    for (int v = 1; v <= highest; ++v) table[static_cast<std::size_t>(v)] = std::to_string(v);
    return table;
}

struct Files {
    std::FILE* out;
    int numbers[2] = {0, 0};

    Files(const char* input, const char* output, int count) {
        if (std::FILE* in = std::fopen(input, "r")) {
            if (std::fscanf(in, count == 1 ? "%i" : "%i %i", &numbers[0], &numbers[1]) < count) std::exit(1);
            std::fclose(in);
        }
        out = std::fopen(output, "wb");
        if (out == nullptr) std::exit(1);
        static char buffer[64 * 1024];
        std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    }
    ~Files() {
        if (std::fclose(out) != 0) std::exit(1);
    }
    void put(const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); }
    void put(const char* text, std::size_t length) { std::fwrite(text, 1, length, out); }
};

}  // namespace peer
