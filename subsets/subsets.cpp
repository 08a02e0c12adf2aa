// subsets: every non-empty subset of {1, ..., n} in lexicographic order, read
// n from "c.in", write one subset a line to "c.out".
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/listing_run.hpp"

namespace {

std::int16_t n;

// The members of the subset under construction as its line shows them: their
// digits side by side. Copied whole (a fixed 48 bytes, of which only the
// first member_text_length count) so that a line costs two short copies.
char member_text[48];
std::size_t member_text_length;

// Element i + 1 as it ends a line: its digits, then CR LF.
struct LineEnd {
    char bytes[4];
    std::size_t digits;
};

LineEnd line_end(std::int16_t i) {
    const int element = i + 1;
    if (element < 10) return {{static_cast<char>('0' + element), '\r', '\n'}, 1};
    return {{static_cast<char>('0' + element / 10), static_cast<char>('0' + element % 10), '\r', '\n'}, 2};
}

// Writes every extension of the current subset by indices from `start` on,
// each the moment it is formed and before its own extensions; no index from
// `start` on is a member yet.
void extend_subset(frame::ListingOutput& out, std::int16_t start) {
    const std::size_t length_before = member_text_length;
    for (std::int16_t i = start; i < n; ++i) {
        const LineEnd end = line_end(i);
        char* const place = out.claim(sizeof member_text + sizeof end.bytes);
        std::memcpy(place, member_text, sizeof member_text);
        std::memcpy(place + length_before, end.bytes, sizeof end.bytes);
        out.commit(place + length_before + end.digits + 2);

        if (i + 1 == n) break;  // the largest element has no extensions
        std::memcpy(member_text + length_before, end.bytes, end.digits);
        member_text_length = length_before + end.digits;
        extend_subset(out, static_cast<std::int16_t>(i + 1));
        member_text_length = length_before;
    }
}

}  // namespace

int main() {
    return frame::run_listing({"subsets", "c.in", "c.out"}, {{"n", &n, INT16_MIN, 20}},
                              [](frame::ListingOutput& out) { extend_subset(out, 0); });
}
