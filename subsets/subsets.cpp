// subsets: every non-empty subset of {1, ..., n} in lexicographic order, read
// n from "c.in", write one subset a line to "c.out".
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "frame/listing_run.hpp"
#include "lines/line_text.hpp"
#include "subsets/listing_ranges.hpp"
#include "subsets/record.hpp"
#include "subsets/listing_size.hpp"

namespace {

// The text that ends a line: members' digits, then the line break, padded so
// that it is one fixed-size copy.
using LineEnd = lines::LineEnd<32>;

// The tail: the last (at most) 10 elements. Every extension of a subset by
// tail elements from some index on is that subset followed by one stretch of
// the tail's own listing, since the listing of the subsets of {s, ..., n}
// ends the listing of the subsets of {s - 1, ..., n}. So the listing is
// written as prefixes, each followed by a run through this table.
constexpr int most_tail_elements = 10;
constexpr std::size_t most_tail_lines = (1 << most_tail_elements) - 1;

struct TailLines {
    explicit TailLines(std::int16_t size) : n(size), tail_start(n > most_tail_elements ? n - most_tail_elements : 0) {
        if (n <= 0) return;
        // The tail's subsets in lexicographic order: extend by the next
        // element when there is one, else drop the largest member and move
        // the new largest one up.
        std::int16_t members[most_tail_elements] = {static_cast<std::int16_t>(tail_start)};
        int count = 1;
        while (count > 0) {
            if (count == 1) first_line_from[members[0]] = line_count;
            int elements[most_tail_elements];
            for (int m = 0; m < count; ++m) elements[m] = members[m] + 1;
            lines[line_count++] = lines::line_end<32>(std::span(elements, static_cast<std::size_t>(count)));
            if (members[count - 1] + 1 < n) {
                members[count] = static_cast<std::int16_t>(members[count - 1] + 1);
                ++count;
            } else if (--count > 0) {
                ++members[count - 1];
            }
        }
    }

    std::int16_t n;
    int tail_start;                        // the tail's first index
    LineEnd lines[most_tail_lines] = {};
    int line_count = 0;
    int first_line_from[20] = {};          // for an index s in the tail: where {s} stands
};

// One range's lines, from the subset it begins with.
struct SubsetWriter {
    const TailLines& tail;
    frame::ListingOutput& out;
    // The members of the subset under construction as its line shows them:
    // their digits side by side. These are members below the tail (at most
    // "12345678910") and at most one more, that of a range's first subset,
    // so a fixed 16-byte copy always takes them.
    char member_text[16] = {};
    std::size_t member_text_length = 0;

    // The current subset followed by each of the tail's lines from `first` on.
    void write_with_tail(int first) {
        constexpr std::size_t longest_line = sizeof member_text + sizeof(LineEnd::bytes);
        static_assert(most_tail_lines * longest_line <= frame::ListingOutput::claim_room,
                      "the whole tail must fit one claim");
        const std::size_t prefix = member_text_length;
        char head[16];
        std::memcpy(head, member_text, sizeof head);
        out.commit(lines::write_lines<sizeof head>(out.claim(), head, prefix, tail.lines, first, tail.line_count));
    }

    // Writes every extension of the current subset by indices from `start` on,
    // each the moment it is formed and before its own extensions; no index from
    // `start` on is a member yet.
    void extend_subset(std::int16_t start) {
        if (start >= tail.tail_start) {
            write_with_tail(tail.first_line_from[start]);
            return;
        }
        const std::size_t length_before = member_text_length;
        for (std::int16_t i = start; i < tail.tail_start; ++i) {
            member_text_length = lines::append_decimal(member_text, length_before, i + 1);
            out.put_text({member_text, member_text_length});
            out.put_line_break();
            extend_subset(static_cast<std::int16_t>(i + 1));
            member_text_length = length_before;
        }
        write_with_tail(0);
    }
};

class Subsets {
public:
    using Start = subsets::RangeStart;

    explicit Subsets(frame::Values values) : tail_(values[0]), ranges_(values[0]) {}

    std::uint64_t size() const { return subsets::listing_size(tail_.n); }

    bool next_range(frame::ListingRange<Start>& range) { return ranges_.next(range); }

    // The range's first subset, then its extensions when they belong to it.
    void write_range(const frame::ListingRange<Start>& range, frame::ListingOutput& out) const {
        SubsetWriter writer{tail_, out};
        const Start& start = range.start;
        for (int i = 0; i <= start.last; ++i)
            if (start.members_as_bits & (std::int32_t{1} << i))
                writer.member_text_length =
                    lines::append_decimal(writer.member_text, writer.member_text_length, i + 1);
        out.put_text({writer.member_text, writer.member_text_length});
        out.put_line_break();
        const auto after_last = static_cast<std::int16_t>(start.last + 1);
        if (start.with_extensions && after_last < tail_.n) writer.extend_subset(after_last);
    }

private:
    TailLines tail_;
    subsets::Ranges ranges_;
};

}  // namespace

int main() { return frame::run_listing<Subsets>(subsets::record); }
