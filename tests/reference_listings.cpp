#include "reference_listings.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

namespace reference {

namespace {

// A restricted growth string's line: each block's elements side by side, one
// blank after every block number from 0 to n - 1.
std::string partition_line(const std::vector<int>& labels) {
    const int n = static_cast<int>(labels.size());
    std::string line;
    for (int block = 0; block < n; ++block) {
        for (int j = 0; j < n; ++j)
            if (labels[j] == block) line += std::to_string(j + 1);
        line += ' ';
    }
    return line + "\r\n";
}

}  // namespace

std::string partitions(int n) {
    // Restricted growth strings in lexicographic order, one successor at a time.
    std::vector<int> labels(static_cast<std::size_t>(n), 0);
    std::string listing;
    for (;;) {
        listing += partition_line(labels);
        int j = n - 1;
        for (; j > 0; --j) {
            const int largest_before = *std::max_element(labels.begin(), labels.begin() + j);
            if (labels[j] <= largest_before) break;
        }
        if (j <= 0) return listing;
        ++labels[j];
        std::fill(labels.begin() + j + 1, labels.end(), 0);
    }
}

std::vector<Subset> subsets_in_lexicographic_order(int n) {
    // The successor of a subset: extend it by the next element when there is
    // one, else drop its largest member and move the new largest one up.
    std::vector<Subset> all;
    if (n <= 0) return all;
    Subset subset{1};
    while (!subset.empty()) {
        all.push_back(subset);
        if (subset.back() < n) {
            subset.push_back(subset.back() + 1);
        } else {
            subset.pop_back();
            if (!subset.empty()) ++subset.back();
        }
    }
    return all;
}

namespace {

// The first k-subset, or nothing when there is none.
std::optional<Subset> first_combination(int n, int k) {
    if (k > 0 && k > n) return std::nullopt;  // k = 0 has the empty subset whatever n is
    Subset subset;
    for (int member = 1; member <= k; ++member) subset.push_back(member);
    return subset;
}

// The successor moves up the rightmost member that still has room and puts
// the members after it right behind it; false after the last subset.
bool next_combination(Subset& subset, int n) {
    const int k = static_cast<int>(subset.size());
    int p = k - 1;
    while (p >= 0 && subset[p] == n - (k - 1 - p)) --p;
    if (p < 0) return false;
    ++subset[p];
    for (int q = p + 1; q < k; ++q) subset[q] = subset[q - 1] + 1;
    return true;
}

constexpr int lines_per_batch = 4096;

}  // namespace

std::vector<Subset> combinations(int n, int k) {
    std::vector<Subset> all;
    std::optional<Subset> subset = first_combination(n, k);
    if (!subset) return all;
    do all.push_back(*subset);
    while (next_combination(*subset, n));
    return all;
}

std::function<bool(std::string&)> combination_lines(int n, int k) {
    // Each member's digits, made once: lines of nearly every member are long.
    std::vector<std::string> digits(static_cast<std::size_t>(std::max(n, 0)) + 1);
    for (int member = 1; member <= n; ++member) digits[static_cast<std::size_t>(member)] = std::to_string(member);
    return [n, digits, subset = first_combination(n, k)](std::string& text) mutable {
        for (int line = 0; subset && line < lines_per_batch; ++line) {
            for (int member : *subset) text += digits[static_cast<std::size_t>(member)];
            text += "\r\n";
            if (!next_combination(*subset, n)) subset.reset();
        }
        return subset.has_value();
    };
}

std::string whole(const std::function<bool(std::string&)>& lines) {
    std::string text;
    while (lines(text)) {
    }
    return text;
}

std::function<bool(std::string&)> gray_code_lines(int n) {
    // Each member's text, "1 " to "30 ", padded to one 4-byte copy.
    struct Member {
        char text[4];
        std::size_t length;
    };
    std::vector<Member> members;
    for (int i = 0; i < n; ++i) {
        const std::string text = std::to_string(i + 1) + ' ';
        Member member{{}, text.size()};
        text.copy(member.text, text.size());
        members.push_back(member);
    }
    return [n, members, counter = std::uint32_t{1}](std::string& text) mutable {
        const std::uint32_t end = std::uint32_t{1} << n;
        const std::size_t start = text.size();
        text.resize(start + static_cast<std::size_t>(lines_per_batch) * (3 * static_cast<std::size_t>(n) + 4));
        char* line = text.data() + start;
        for (int count = 0; counter < end && count < lines_per_batch; ++count, ++counter) {
            // The set bits of the code, lowest first.
            for (std::uint32_t code = counter ^ (counter >> 1); code != 0; code &= code - 1) {
                const Member& member = members[static_cast<std::size_t>(std::countr_zero(code))];
                std::memcpy(line, member.text, sizeof member.text);
                line += member.length;
            }
            *line++ = '\r';
            *line++ = '\n';
        }
        text.resize(static_cast<std::size_t>(line - text.data()));
        return counter < end;
    };
}

std::string side_by_side_lines(const std::vector<Subset>& subsets) {
    std::string listing;
    for (const Subset& subset : subsets) {
        for (int member : subset) listing += std::to_string(member);
        listing += "\r\n";
    }
    return listing;
}

std::vector<std::uint32_t> gray_codes(int n) {
    std::vector<std::uint32_t> codes;
    for (std::uint32_t counter = 1; counter < (std::uint32_t{1} << n); ++counter)
        codes.push_back(counter ^ (counter >> 1));
    return codes;
}

std::string blank_after_each_member_lines(const std::vector<std::uint32_t>& codes) {
    std::string listing;
    for (std::uint32_t code : codes) {
        for (int i = 0; i < 32; ++i)
            if (code & (std::uint32_t{1} << i)) listing += std::to_string(i + 1) + ' ';
        listing += "\r\n";
    }
    return listing;
}

}  // namespace reference
