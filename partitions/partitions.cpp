// partitions: every partition of {1, ..., n} into non-empty blocks, read n
// from "e.in", write one partition a line to "e.out".
#include <cstdint>

#include "frame/listing_run.hpp"

namespace {

std::int16_t n;
// label[j] is the block of element j + 1. Whenever a line is written, the
// labels form a restricted growth string, so label b is the (b + 1)-th block
// in the order of the blocks' smallest elements.
std::int16_t label[10];

// Each block's elements side by side, one blank after each block number
// (in use or not): every line holds n blanks.
void write_partition(frame::ListingOutput& out) {
    for (std::int16_t block = 0; block < n; ++block) {
        for (std::int16_t j = 0; j < n; ++j)
            if (label[j] == block) out.put_number(j + 1);
        out.put_byte(' ');
    }
    out.put_line_break();
}

// Puts element `position` into block `block`; `top` is then the largest label
// in use. The next element tries the existing blocks before it opens a new
// one, so the label strings come in lexicographic order.
void assign_block(frame::ListingOutput& out, std::int16_t position, std::int16_t block, std::int16_t top) {
    label[position] = block;
    const auto next = static_cast<std::int16_t>(position + 1);
    if (next == n) {
        write_partition(out);
        return;
    }
    for (std::int16_t c = 0; c <= top; ++c) assign_block(out, next, c, top);
    const auto new_block = static_cast<std::int16_t>(top + 1);
    assign_block(out, next, new_block, new_block);
}

}  // namespace

int main() {
    return frame::run_listing({"partitions", "e.in", "e.out"}, {{"n", &n, 1, 10}},
                              [](frame::ListingOutput& out) { assign_block(out, 0, 0, 0); });
}
