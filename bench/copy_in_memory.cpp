// Copies a given number of bytes from one 64 KiB buffer to another, the way a
// listing's bytes would pass through memory at best: the yardstick for a
// listing written to /dev/null.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: copy_in_memory BYTES\n");
        return 2;
    }
    constexpr std::size_t chunk = 64 * 1024;
    static char from[chunk], to[chunk];
    std::memset(from, 'x', chunk);
    unsigned long long left = std::strtoull(argv[1], nullptr, 10);
    while (left > 0) {
        const std::size_t part = left < chunk ? static_cast<std::size_t>(left) : chunk;
        std::memcpy(to, from, part);
        // Keeps the compiler from leaving out copies whose result is unused.
        asm volatile("" : : "r"(to) : "memory");
        left -= part;
    }
    return to[0] == 'x' ? 0 : 1;
}
