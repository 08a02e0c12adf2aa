// combinations: every k-element subset of {1, ..., n} in lexicographic order,
// read n and k from "b.in", write one subset a line to "b.out".
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "combinations/line_copies.hpp"
#include "combinations/listing_ranges.hpp"
#include "combinations/listing_size.hpp"
#include "combinations/record.hpp"
#include "frame/listing_run.hpp"
#include "lines/line_break.hpp"
#include "lines/line_text.hpp"

namespace {

constexpr std::size_t longest_member = 5;  // "32767"
constexpr std::size_t longest_fixed_copy = combinations::prefix_copies[2];

// The text that ends a line, in one 8-byte store: the last member's digits,
// or the last two members' digits, then the line break.
using LineEnd = lines::LineEnd<8>;

LineEnd line_end(std::initializer_list<int> members) { return lines::line_end<8>(members); }

using combinations::most_elements_for_pairs;

// The ends of the lines of one n and k.
struct LineEnds {
    LineEnds(std::int16_t size, std::int16_t chosen) : n(size), k(chosen) {
        for (int v = 0; v < n; ++v) last[v] = line_end({v + 1});
        if (n > most_elements_for_pairs) return;
        for (int a = 0; a + 1 < n; ++a) {
            first_pair_from[a] = pair_count;
            for (int b = a + 1; b < n; ++b) pairs[pair_count++] = line_end({a + 1, b + 1});
        }
    }

    std::int16_t n;
    std::int16_t k;
    // last[v]: element v + 1 as the last member.
    LineEnd last[INT16_MAX] = {};
    // Every pair of last two members a < b in lexicographic order. The pairs
    // whose first member is from some index on are a suffix of this list, so
    // the lines after one prefix are one run through it. Kept while a pair's
    // text fits 8 bytes and the list stays small.
    LineEnd pairs[most_elements_for_pairs * (most_elements_for_pairs - 1) / 2] = {};
    int first_pair_from[most_elements_for_pairs] = {};  // index of the pair (a, a + 1)
    int pair_count = 0;
};

// One range's lines, from the members its prefix chose.
struct Chooser {
    const LineEnds& ends;
    frame::ListingOutput& out;
    // The members chosen so far as the line shows them: their digits side by
    // side. Kept as text so that a line is this prefix copied whole and the
    // text of its last members; the padding lets short prefixes go as one
    // fixed-size copy.
    char chosen_text[200 * longest_member + longest_fixed_copy] = {};
    std::size_t chosen_text_length = 0;

    // Appends the member with this index to the chosen text.
    void choose(std::int16_t index) {
        std::memcpy(chosen_text + chosen_text_length, ends.last[index].bytes, sizeof ends.last[index].bytes);
        chosen_text_length += ends.last[index].length - lines::line_break_size;
    }

    // Lines of the members chosen so far followed by each of ends[first ...
    // last - 1], claimed in batches that fit the output buffer so that the lines
    // need no room check each. The prefix is copied from a private copy, which
    // the compiler can keep in registers. Kept out of the recursion, whose
    // frames (up to 200 deep) then stay small enough for a small stack.
    [[gnu::noinline]] void write_after_chosen(const LineEnd* line_ends, int first, int last) {
        constexpr std::size_t longest_line = 200 * longest_member + lines::line_break_size;
        constexpr int lines_per_claim = (frame::ListingOutput::claim_room - longest_fixed_copy) / longest_line;
        const std::size_t prefix = chosen_text_length;
        char head[longest_fixed_copy];
        std::memcpy(head, chosen_text, sizeof head);
        for (; first < last && !out.stopped(); first += lines_per_claim) {
            const int batch_end = last - first < lines_per_claim ? last : first + lines_per_claim;
            char* line = out.claim();
            constexpr auto shortest = combinations::prefix_copies[0];
            constexpr auto middle = combinations::prefix_copies[1];
            constexpr auto longest = combinations::prefix_copies[2];
            if (prefix == 0) line = lines::write_lines<0>(line, head, 0, line_ends, first, batch_end);
            else if (prefix <= shortest) line = lines::write_lines<shortest>(line, head, prefix, line_ends, first, batch_end);
            else if (prefix <= middle) line = lines::write_lines<middle>(line, head, prefix, line_ends, first, batch_end);
            else if (prefix <= longest) line = lines::write_lines<longest>(line, head, prefix, line_ends, first, batch_end);
            else line = lines::write_lines<0>(line, chosen_text, prefix, line_ends, first, batch_end);
            out.commit(line);
        }
    }

    // Chooses the remaining `remaining` members from the indices `start` on, in
    // increasing order. Only candidates that leave enough indices after them for
    // the rest are tried, so no branch that cannot be completed is visited.
    void choose_from(std::int16_t start, std::int16_t remaining) {
        if (remaining == 0) {
            out.put_text({chosen_text, chosen_text_length});
            out.put_line_break();
            return;
        }
        const int n = ends.n;
        if (n - start < remaining) return;  // met here when k > n; deeper, the loop below keeps it from happening
        if (remaining == 1) {
            write_after_chosen(ends.last, start, n);
            return;
        }
        if (remaining == 2 && n <= most_elements_for_pairs) {
            write_after_chosen(ends.pairs, ends.first_pair_from[start], ends.pair_count);
            return;
        }
        const std::size_t prefix = chosen_text_length;
        // A range of one prefix may be far larger than a chunk: it ends once
        // the run has stopped.
        for (int v = start; v <= n - remaining && !out.stopped(); ++v) {
            chosen_text_length = prefix;
            choose(static_cast<std::int16_t>(v));
            choose_from(static_cast<std::int16_t>(v + 1), static_cast<std::int16_t>(remaining - 1));
        }
        chosen_text_length = prefix;
    }
};

class Combinations {
public:
    using Start = combinations::RangeStart;

    explicit Combinations(frame::Values values) : ends_(values[0], values[1]), ranges_(values[0], values[1]) {}

    std::uint64_t size() const { return combinations::listing_size(ends_.n, ends_.k); }

    bool next_range(frame::ListingRange<Start>& range) { return ranges_.next(range); }

    // The members of the range's prefix, then every way to choose the rest.
    void write_range(const frame::ListingRange<Start>& range, frame::ListingOutput& out) const {
        Chooser chooser{ends_, out};
        const Start& start = range.start;
        int first_free = 0;
        for (int i = 0; i < start.length; ++i) {
            chooser.choose(static_cast<std::int16_t>(start.members[i]));
            first_free = start.members[i] + 1;
        }
        chooser.choose_from(static_cast<std::int16_t>(first_free), static_cast<std::int16_t>(ends_.k - start.length));
    }

private:
    LineEnds ends_;
    combinations::Ranges ranges_;
};

}  // namespace

int main() { return frame::run_listing<Combinations>(combinations::record); }
