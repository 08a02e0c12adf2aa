#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the programs' reference listings share: each program's folder makes
// its listing a second way, straight from what its family is and in which
// order it comes, and gives it as a stream of lines, so that a listing of
// any size can be compared piece by piece.
namespace testing_support {

// Appends the next lines of a reference listing to `text`; false once the
// listing has ended.
using ReferenceLines = std::function<bool(std::string& text)>;

// A listing given whole, as such a stream.
inline ReferenceLines lines_of(std::string listing) {
    return [listing = std::move(listing)](std::string& text) {
        text += listing;
        return false;
    };
}

// All that such a stream gives, as one text.
inline std::string whole(const ReferenceLines& lines) {
    std::string text;
    while (lines(text)) {
    }
    return text;
}

// How many bytes such a stream gives, counted piece by piece, so that a
// listing of any size is measured without being stored.
inline std::uint64_t size_of(const ReferenceLines& lines) {
    std::uint64_t size = 0;
    std::string text;
    for (bool more = true; more; text.clear()) {
        more = lines(text);
        size += text.size();
    }
    return size;
}

// A subset's line with its members' digits side by side, ended by CR LF.
inline std::string side_by_side_line(const std::vector<int>& members) {
    std::string line;
    for (const int member : members) line += std::to_string(member);
    return line + "\r\n";
}

}  // namespace testing_support
