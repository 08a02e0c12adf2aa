#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "combinations/line_copies.hpp"
#include "combinations/listing_ranges.hpp"
#include "combinations/listing_size.hpp"
#include "combinations/reference_listing.hpp"
#include "frame/listing_range.hpp"
#include "programs.hpp"
#include "tests/support/listings.hpp"

// The boundaries of the line writer and of the range cursor, and listings
// that reach each: found from the writer's own widths (line_copies.hpp) and
// from the cursor, never picked by hand, then the program's first bytes of
// each listing compared with the reference.
//
// The writer copies a line's prefix (the members before the last two while
// n is at most most_elements_for_pairs, the members before the last one
// above it) by the shortest of prefix_copies that holds it: the lengths
// around each width decide which copy a line takes. The cursor starts a
// range with a prefix of 0 to most_prefix members, or a range of one whole
// listing.
namespace {

// How far into each listing the lengths are looked for, and compared.
constexpr std::uint64_t window = 1 << 20;

struct Input {
    int n;
    int k;
    bool operator<(const Input& other) const { return std::pair(n, k) < std::pair(other.n, other.k); }
};

std::string input_text(const Input& input) { return std::to_string(input.n) + " " + std::to_string(input.k); }

int width(int element) { return static_cast<int>(std::to_string(element).size()); }

// The lengths of the prefixes that the writer copies in the listing's lines
// within the window: the k-subsets in lexicographic order, one successor at
// a time, the prefix being all but the last two members (or the last one).
std::set<int> prefix_lengths(const Input& input) {
    const int last_members = input.n <= combinations::most_elements_for_pairs ? 2 : 1;
    std::set<int> lengths;
    std::vector<int> members;
    for (int member = 1; member <= input.k; ++member) members.push_back(member);
    for (std::uint64_t offset = 0; offset < window;) {
        int prefix = 0, line = 2;
        for (int i = 0; i < input.k; ++i) {
            line += width(members[static_cast<std::size_t>(i)]);
            if (i < input.k - last_members) prefix += width(members[static_cast<std::size_t>(i)]);
        }
        lengths.insert(prefix);
        offset += static_cast<std::uint64_t>(line);
        int p = input.k - 1;
        while (p >= 0 && members[static_cast<std::size_t>(p)] == input.n - (input.k - 1 - p)) --p;
        if (p < 0) break;
        ++members[static_cast<std::size_t>(p)];
        for (int q = p + 1; q < input.k; ++q) members[static_cast<std::size_t>(q)] = members[static_cast<std::size_t>(q) - 1] + 1;
    }
    return lengths;
}

// The first bytes of the program's listing are the reference's.
void expect_first_bytes_match(const Input& input) {
    const std::string text = input_text(input);
    SCOPED_TRACE(text);
    testing_support::StreamOptions options;
    options.most_bytes = window;
    const auto compared = testing_support::compare_streamed(tested::combinations, text,
                                                            combinations::combination_lines(input.n, input.k), options);
    EXPECT_EQ(compared.difference, "");
    EXPECT_EQ(compared.bytes, std::min(window, combinations::listing_size(input.n, input.k)));
}

// For each copy width, the prefix lengths on both sides of it, and 0 and 1,
// on each side of most_elements_for_pairs: the first listing (in the order
// searched) whose lines within the window have each.
TEST(CombinationBoundaries, EveryPrefixCopyIsReachedOnBothSidesOfItsWidth) {
    std::set<int> wanted = {0, 1};
    for (const std::size_t copy : combinations::prefix_copies)
        for (const int around : {-1, 0, 1}) wanted.insert(static_cast<int>(copy) + around);
    const int pairs_up_to = combinations::most_elements_for_pairs;
    // Up to pairs_up_to elements: listings of few lines, each of nearly
    // every member, and those whose prefix is empty or one member. Above it:
    // the first lines of listings of up to 60 members.
    std::vector<Input> with_pairs, without;
    for (int n = pairs_up_to; n >= 3; --n)
        for (const int k : {2, 3, n - 1}) with_pairs.push_back({n, k});
    for (int n = pairs_up_to + 1; n <= pairs_up_to + 2; ++n)
        for (int k = 1; k <= 60; ++k) without.push_back({n, k});
    std::set<Input> chosen;
    for (const auto* candidates : {&with_pairs, &without}) {
        std::map<int, Input> reached;
        for (const Input& input : *candidates) {
            if (reached.size() == wanted.size()) break;
            for (const int length : prefix_lengths(input))
                if (wanted.count(length) > 0 && reached.count(length) == 0) reached.emplace(length, input);
        }
        for (const int length : wanted) {
            ASSERT_EQ(reached.count(length), 1u)
                << "no listing " << (candidates == &with_pairs ? "with" : "without")
                << " the pairs of last members has a prefix of " << length << " bytes";
            chosen.insert(reached.at(length));
        }
    }
    for (const Input& input : chosen) expect_first_bytes_match(input);
}

// Each kind of range the cursor starts: one whole listing, a prefix of each
// length from 1 to most_prefix members, a prefix of most_prefix members whose
// lines pass the preferred size, and a single line; the first listing
// (searched by n, then k) that starts one within the window.
TEST(CombinationBoundaries, EveryKindOfRangeStartIsReached) {
    std::map<std::string, Input> reached;
    std::set<std::string> wanted = {"one whole listing", "a single line", "more than the preferred size"};
    for (int length = 1; length <= combinations::most_prefix; ++length)
        wanted.insert("a prefix of " + std::to_string(length));
    for (int n = 0; n <= 300 && reached.size() < wanted.size(); ++n) {
        for (int k = 0; k <= std::min(n, 200) && reached.size() < wanted.size(); ++k) {
            combinations::Ranges ranges(n, k);
            combinations::Ranges::Range range;
            for (std::uint64_t offset = 0; offset < window && ranges.next(range); offset += range.bytes) {
                const int length = range.start.length;
                std::vector<std::string> kinds;
                if (offset == 0 && range.bytes == combinations::listing_size(n, k)) kinds.push_back("one whole listing");
                if (length == k) kinds.push_back("a single line");
                if (range.bytes > frame::preferred_range_bytes) kinds.push_back("more than the preferred size");
                if (length > 0) kinds.push_back("a prefix of " + std::to_string(length));
                for (const std::string& kind : kinds) reached.emplace(kind, Input{n, k});
            }
        }
    }
    std::set<Input> chosen;
    for (const std::string& kind : wanted) {
        ASSERT_EQ(reached.count(kind), 1u) << "no listing starts a range of " << kind;
        chosen.insert(reached.at(kind));
    }
    for (const Input& input : chosen) expect_first_bytes_match(input);
}

}  // namespace
