// subsets: every non-empty subset of {1, ..., n} in lexicographic order, read
// n from "c.in", write one subset a line to "c.out".
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>

#include "frame/line_text.hpp"
#include "frame/listing_run.hpp"
#include "subsets/listing_ranges.hpp"
#include "subsets/listing_size.hpp"

namespace {

std::int16_t n;

// The text that ends a line: members' digits, then CR LF, padded so that it
// is one fixed-size copy.
using LineEnd = frame::LineEnd<32>;

// The tail: the last (at most) 10 elements. Every extension of a subset by
// tail elements from some index on is that subset followed by one stretch of
// the tail's own listing, since the listing of the subsets of {s, ..., n}
// ends the listing of the subsets of {s - 1, ..., n}. So the listing is
// written as prefixes, each followed by a run through this table.
constexpr int most_tail_elements = 10;
LineEnd tail_lines[(1 << most_tail_elements) - 1];
int tail_line_count;
int tail_start;                   // the tail's first index
int first_tail_line_from[20];     // for an index s in the tail: where {s} stands

void prepare_tail_lines() {
    tail_start = n > most_tail_elements ? n - most_tail_elements : 0;
    // The tail's subsets in lexicographic order: extend by the next element
    // when there is one, else drop the largest member and move the new
    // largest one up.
    std::int16_t members[most_tail_elements] = {static_cast<std::int16_t>(tail_start)};
    int count = 1;
    while (count > 0) {
        if (count == 1) first_tail_line_from[members[0]] = tail_line_count;
        int elements[most_tail_elements];
        for (int m = 0; m < count; ++m) elements[m] = members[m] + 1;
        tail_lines[tail_line_count++] = frame::line_end<32>(std::span(elements, static_cast<std::size_t>(count)));
        if (members[count - 1] + 1 < n) {
            members[count] = static_cast<std::int16_t>(members[count - 1] + 1);
            ++count;
        } else if (--count > 0) {
            ++members[count - 1];
        }
    }
}

// One range's lines, from the subset it begins with.
struct SubsetWriter {
    frame::ListingOutput& out;
    // The members of the subset under construction as its line shows them:
    // their digits side by side. These are members below the tail (at most
    // "12345678910") and at most one more, that of a range's first subset,
    // so a fixed 16-byte copy always takes them.
    char member_text[16] = {};
    std::size_t member_text_length = 0;

    // The current subset followed by each of tail_lines[first ...].
    void write_with_tail(int first) {
        constexpr std::size_t longest_line = sizeof member_text + sizeof(LineEnd::bytes);
        static_assert(std::size(tail_lines) * longest_line <= frame::ListingOutput::claim_room,
                      "the whole tail must fit one claim");
        const std::size_t prefix = member_text_length;
        char head[16];
        std::memcpy(head, member_text, sizeof head);
        out.commit(frame::write_lines<sizeof head>(out.claim(), head, prefix, tail_lines, first, tail_line_count));
    }

    // Writes every extension of the current subset by indices from `start` on,
    // each the moment it is formed and before its own extensions; no index from
    // `start` on is a member yet.
    void extend_subset(std::int16_t start) {
        if (start >= tail_start) {
            write_with_tail(first_tail_line_from[start]);
            return;
        }
        const std::size_t length_before = member_text_length;
        for (std::int16_t i = start; i < tail_start; ++i) {
            member_text_length = frame::append_decimal(member_text, length_before, i + 1);
            out.put_text({member_text, member_text_length});
            out.put_line_break();
            extend_subset(static_cast<std::int16_t>(i + 1));
            member_text_length = length_before;
        }
        write_with_tail(0);
    }
};

subsets::Ranges ranges(0);

void write_range(const frame::ListingRange& range, frame::ListingOutput& out) {
    SubsetWriter writer{out};
    const auto start = range.start<subsets::RangeStart>();
    for (int i = 0; i <= start.last; ++i)
        if (start.members_as_bits & (std::int32_t{1} << i))
            writer.member_text_length = frame::append_decimal(writer.member_text, writer.member_text_length, i + 1);
    out.put_text({writer.member_text, writer.member_text_length});
    out.put_line_break();
    const auto after_last = static_cast<std::int16_t>(start.last + 1);
    if (start.with_extensions && after_last < n) writer.extend_subset(after_last);
}

}  // namespace

int main() {
    return frame::run_listing({"subsets", "c.in", "c.out"}, {{"n", &n, INT16_MIN, 20}},
                              {.prepare =
                                   [] {
                                       if (n > 0) prepare_tail_lines();
                                       ranges = subsets::Ranges(n);
                                   },
                               .size = [] { return subsets::listing_size(n); },
                               .next_range = [](frame::ListingRange& range) { return ranges.next(range); },
                               .write_range = write_range});
}
