/*
 * Builds the listing from counter ^ (counter >> 1), counting from 1 so that the empty set is left
 * out. Small listings are held whole, as codes and then as text; large ones come from a callable
 * that appends a batch of lines at each call and keeps its place in between.
 */
#include "graysubsets/reference_listing.hpp"

#include <bit>
#include <cstring>

namespace graysubsets {

// For n = 0 the loop never runs and the result is empty; n must stay below 32 for the shift to be
// defined.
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

testing_support::ReferenceLines gray_code_lines(int n) {
    constexpr int lines_per_batch = 4096;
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
    // The counter lives in the callable, so each copy of it continues on its own. The result tells
    // whether lines remain: n = 13 gives 4096 lines and true, then 4095 and false.
    return [n, members, counter = std::uint32_t{1}](std::string& text) mutable {
        const std::uint32_t end = std::uint32_t{1} << n;
        const std::size_t start = text.size();
        // Room for the longest lines, at most 3 bytes a member and CR LF; the resize at the end
        // cuts off what was not used.
        text.resize(start + static_cast<std::size_t>(lines_per_batch) * (3 * static_cast<std::size_t>(n) + 4));
        char* line = text.data() + start;
        for (int count = 0; counter < end && count < lines_per_batch; ++count, ++counter) {
            // The set bits of the code, lowest first.
            for (std::uint32_t code = counter ^ (counter >> 1); code != 0; code &= code - 1) {
                const Member& member = members[static_cast<std::size_t>(std::countr_zero(code))];
                // Copies 4 bytes whatever the length; the one or two extra are overwritten by the
                // next member or CR LF.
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

testing_support::ReferenceLines reference_lines(const std::vector<int>& values) { return gray_code_lines(values[0]); }

}  // namespace graysubsets
