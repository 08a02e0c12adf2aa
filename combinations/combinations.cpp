// combinations: every k-element subset of {1, ..., n} in lexicographic order,
// read n and k from "b.in", write one subset a line to "b.out".
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frame/listing_run.hpp"

namespace {

std::int16_t n;
std::int16_t k;

// The members chosen so far as the line shows them: their digits side by
// side. Kept as text so that a line is this prefix copied whole and its last
// member; the padding lets short prefixes go as one fixed-size copy.
constexpr std::size_t longest_member = 5;  // "32767"
constexpr std::size_t longest_fixed_copy = 64;
char chosen_text[200 * longest_member + longest_fixed_copy];
std::size_t chosen_text_length;

// Element v + 1 as it ends a line: its digits, then CR LF, in one 8-byte store.
struct LineEnd {
    char bytes[8];
    std::uint8_t length;  // digits and CR LF
};
LineEnd line_ends[INT16_MAX];

void prepare_line_ends() {
    for (int v = 0; v < n; ++v) {
        char digits[longest_member];
        int count = 0;
        for (int rest = v + 1; rest != 0; rest /= 10) digits[count++] = static_cast<char>('0' + rest % 10);
        LineEnd& end = line_ends[v];
        for (int i = 0; i < count; ++i) end.bytes[i] = digits[count - 1 - i];
        end.bytes[count] = '\r';
        end.bytes[count + 1] = '\n';
        end.length = static_cast<std::uint8_t>(count + 2);
    }
}

// One line for each last member v = first ... last - 1: `prefix` bytes of
// `head`, then (with_middle) the `middle_length` digits of `middle`, then
// v + 1 and CR LF. `copied` is the prefix's length rounded up to a fixed-size
// copy, or 0 for a prefix that is empty or too long for one. Members with as
// many digits make lines of one length, so each such run steps through the
// buffer by a constant and no line waits for the length of the one before.
template <std::size_t copied, bool with_middle>
char* write_lines(char* line, const char* head, std::size_t prefix, const char* middle, std::size_t middle_length,
                  int first, int last) {
    while (first < last) {
        int same_digits_end = 10;  // first value of v + 1 with one more digit
        while (same_digits_end <= first + 1) same_digits_end *= 10;
        const int run_end = same_digits_end - 1 < last ? same_digits_end - 1 : last;
        const std::size_t length = prefix + middle_length + line_ends[first].length;
        for (int v = first; v < run_end; ++v) {
            if constexpr (copied == 0) std::memcpy(line, head, prefix);
            else std::memcpy(line, head, copied);
            if constexpr (with_middle) std::memcpy(line + prefix, middle, sizeof line_ends[v].bytes);
            std::memcpy(line + prefix + middle_length, line_ends[v].bytes, sizeof line_ends[v].bytes);
            line += length;
        }
        first = run_end;
    }
    return line;
}

constexpr std::size_t longest_line = 200 * longest_member + 2;
constexpr int lines_per_claim = frame::ListingOutput::buffer_size / 2 / longest_line;

template <bool with_middle>
char* write_lines_after(char* line, const char* head, std::size_t prefix, const char* middle,
                        std::size_t middle_length, int first, int last) {
    if (prefix == 0) return write_lines<0, with_middle>(line, head, 0, middle, middle_length, first, last);
    if (prefix <= 16) return write_lines<16, with_middle>(line, head, prefix, middle, middle_length, first, last);
    if (prefix <= 32) return write_lines<32, with_middle>(line, head, prefix, middle, middle_length, first, last);
    if (prefix <= 64) return write_lines<64, with_middle>(line, head, prefix, middle, middle_length, first, last);
    return write_lines<0, with_middle>(line, chosen_text, prefix, middle, middle_length, first, last);
}

// Lines for every last member from `first` on, after `prefix` bytes of
// `head` and the middle member's digits, if any; claimed in batches that fit
// the output buffer so that the lines need no room check each.
void write_last_members(frame::ListingOutput& out, const char* head, std::size_t prefix, const char* middle,
                        std::size_t middle_length, int first) {
    for (; first < n; first += lines_per_claim) {
        const int last = n - first < lines_per_claim ? n : first + lines_per_claim;
        char* line = out.claim(static_cast<std::size_t>(last - first) * longest_line + longest_fixed_copy + 16);
        line = middle_length > 0 ? write_lines_after<true>(line, head, prefix, middle, middle_length, first, last)
                                 : write_lines_after<false>(line, head, prefix, middle, 0, first, last);
        out.commit(line);
    }
}

// The last one or two members, from the indices `start` on. The members
// chosen before stay put for all these lines, so they are copied from a
// private copy that the compiler can keep in registers.
void choose_last_members(frame::ListingOutput& out, std::int16_t start, std::int16_t remaining) {
    if (n - start < remaining) return;  // k > n, met here when k is 1 or 2
    char head[longest_fixed_copy];
    std::memcpy(head, chosen_text, sizeof head);
    const std::size_t prefix = chosen_text_length;
    if (remaining == 1) {
        write_last_members(out, head, prefix, nullptr, 0, start);
        return;
    }
    if (prefix + line_ends[n - 1].length - 2 > 16) {
        for (int v = start; v < n - 1; ++v)
            write_last_members(out, head, prefix, line_ends[v].bytes, line_ends[v].length - 2u, v + 1);
        return;
    }
    // The chosen members and the middle one fit one 16-byte copy. Each such
    // copy is made while the lines of the middle member before it are
    // written: read at once, its bytes would wait for the stores that made
    // it.
    char joined[2][16 + 8];
    const auto join = [&](int v) {
        std::memcpy(joined[v & 1], head, 16);
        std::memcpy(joined[v & 1] + prefix, line_ends[v].bytes, sizeof line_ends[v].bytes);
    };
    constexpr std::size_t longest_joined_line = 16 + longest_member + 2;
    constexpr int joined_lines_per_claim = frame::ListingOutput::buffer_size / 2 / longest_joined_line;
    join(start);
    for (int v = start; v < n - 1; ++v) {
        if (v + 1 < n - 1) join(v + 1);
        const std::size_t joined_length = prefix + line_ends[v].length - 2;
        for (int first = v + 1; first < n; first += joined_lines_per_claim) {
            const int last = n - first < joined_lines_per_claim ? n : first + joined_lines_per_claim;
            char* const line = out.claim(static_cast<std::size_t>(last - first) * longest_joined_line + 16);
            out.commit(write_lines<16, false>(line, joined[v & 1], joined_length, nullptr, 0, first, last));
        }
    }
}

// Chooses the remaining `remaining` members from the indices `start` on, in
// increasing order. Only candidates that leave enough indices after them for
// the rest are tried, so no branch that cannot be completed is visited.
void choose_from(frame::ListingOutput& out, std::int16_t start, std::int16_t remaining) {
    if (remaining == 0) {
        out.put_text({chosen_text, chosen_text_length});
        out.put_line_break();
        return;
    }
    if (remaining <= 2) {
        choose_last_members(out, start, remaining);
        return;
    }
    const std::size_t prefix = chosen_text_length;
    for (int v = start; v <= n - remaining; ++v) {
        std::memcpy(chosen_text + prefix, line_ends[v].bytes, sizeof line_ends[v].bytes);
        chosen_text_length = prefix + line_ends[v].length - 2;
        choose_from(out, static_cast<std::int16_t>(v + 1), static_cast<std::int16_t>(remaining - 1));
    }
    chosen_text_length = prefix;
}

}  // namespace

int main() {
    return frame::run_listing({"combinations", "b.in", "b.out"}, {{"n", &n, INT16_MIN, INT16_MAX}, {"k", &k, 0, 200}},
                              [](frame::ListingOutput& out) {
                                  prepare_line_ends();
                                  choose_from(out, 0, k);
                              });
}
