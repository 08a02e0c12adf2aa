// partitions: every partition of {1, ..., n} into non-empty blocks, read n
// from "e.in", write one partition a line to "e.out".
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/listing_run.hpp"
#include "frame/one_range.hpp"
#include "lines/decimal.hpp"
#include "lines/line_break.hpp"
#include "partitions/listing_size.hpp"
#include "partitions/record.hpp"

namespace {

// A block's text as its line shows it: its elements' digits side by side,
// then one blank. The longest, "12345678910 ", takes 12 bytes.
constexpr std::size_t block_text_size = 16;
struct BlockText {
    char bytes[block_text_size];
    std::size_t length;
};

// The texts that the lines of one n are made of: the element texts ("1" to
// "10"), and the end of a line with `unused` block numbers, one blank for
// each, then the line break.
struct PartitionTexts {
    explicit PartitionTexts(std::int16_t size) : n(size) {
        for (int j = 0; j < n; ++j) element_text[j].length = lines::append_decimal(element_text[j].bytes, 0, j + 1);
        for (int unused = 0; unused < n; ++unused) {
            BlockText& end = line_end[unused];
            std::memset(end.bytes, ' ', static_cast<std::size_t>(unused));
            end.length = lines::append_line_break(end.bytes, static_cast<std::size_t>(unused));
        }
    }

    std::int16_t n;
    BlockText element_text[10] = {};
    BlockText line_end[10] = {};
};

// The partitions as the elements are placed. The text of each block is kept
// while the elements are placed, so that a line is one fixed-size copy a
// block. The block labels form a restricted growth string, so block b is the
// (b + 1)-th in the order of the blocks' smallest elements.
struct PartitionWriter {
    const PartitionTexts& texts;
    frame::ListingOutput& out;
    BlockText block_text[10] = {};

    // The line of the blocks as they stand; reached only for n = 1, whose one
    // element is also the last.
    void write_partition(std::int16_t top) {
        char* line = out.claim();
        for (std::int16_t block = 0; block <= top; ++block) {
            std::memcpy(line, block_text[block].bytes, block_text_size);
            line += block_text[block].length;
        }
        const BlockText& end = texts.line_end[texts.n - 1 - top];
        std::memcpy(line, end.bytes, block_text_size);
        out.commit(line + end.length);
    }

    // Every element but the last is placed: one line for each block the last
    // element can join, from 0 to top, and one for the new block it can open,
    // in that order. Each line is the text without the last element, with its
    // digits put in at the end of its block's elements: three fixed-size copies.
    void write_last_element_lines(std::int16_t top) {
        constexpr std::size_t copied = 32;  // the longest text, n = 10 without 10, is 21 bytes
        char text[2 * copied];
        std::size_t insert_at[11];
        std::size_t length = 0;
        for (std::int16_t block = 0; block <= top; ++block) {
            std::memcpy(text + length, block_text[block].bytes, block_text_size);
            length += block_text[block].length;
            insert_at[block] = length - 1;  // before the block's blank
        }
        // A new block goes where the blanks of the unused block numbers begin;
        // the first of them becomes its blank.
        insert_at[top + 1] = length;
        const BlockText& end = texts.line_end[texts.n - 1 - top];
        std::memcpy(text + length, end.bytes, block_text_size);
        length += end.length;

        const BlockText& last = texts.element_text[texts.n - 1];
        char* line = out.claim();
        for (std::int16_t block = 0; block <= top + 1; ++block) {
            const std::size_t at = insert_at[block];
            std::memcpy(line, text, copied);
            std::memcpy(line + at, last.bytes, 2);
            std::memcpy(line + at + last.length, text + at, copied);
            line += length + last.length;
        }
        out.commit(line);
    }

    // Puts element `position` into block `block`; `top` is then the largest label
    // in use. The next element tries the existing blocks before it opens a new
    // one, so the label strings come in lexicographic order.
    void assign_block(std::int16_t position, std::int16_t block, std::int16_t top) {
        // The element's digits go in before the block's blank.
        BlockText& text = block_text[block];
        const std::size_t length_before = text.length;
        const std::size_t digits_start = length_before == 0 ? 0 : length_before - 1;
        const BlockText& element = texts.element_text[position];
        std::memcpy(text.bytes + digits_start, element.bytes, 2);
        text.bytes[digits_start + element.length] = ' ';
        text.length = digits_start + element.length + 1;

        const auto next = static_cast<std::int16_t>(position + 1);
        if (next == texts.n) {
            write_partition(top);
        } else if (next == texts.n - 1) {
            write_last_element_lines(top);
        } else {
            for (std::int16_t c = 0; c <= top; ++c) assign_block(next, c, top);
            const auto new_block = static_cast<std::int16_t>(top + 1);
            assign_block(next, new_block, new_block);
        }
        text.length = length_before;
        if (length_before != 0) text.bytes[length_before - 1] = ' ';
    }
};

// The listing is at most 2.7 MB (n = 10): one range, written by one thread.
class Partitions {
public:
    using Start = frame::OneRange::Start;

    explicit Partitions(frame::Values values) : texts_(values[0]), range_(size()) {}

    std::uint64_t size() const { return partitions::listing_size(texts_.n); }

    bool next_range(frame::ListingRange<Start>& range) { return range_.next(range); }

    void write_range(const frame::ListingRange<Start>&, frame::ListingOutput& out) const {
        PartitionWriter{texts_, out}.assign_block(0, 0, 0);
    }

private:
    PartitionTexts texts_;
    frame::OneRange range_;
};

}  // namespace

int main() { return frame::run_listing<Partitions>(partitions::record); }
