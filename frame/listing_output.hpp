#pragma once

#include <cstddef>
#include <string_view>

#include "frame/failure_report.hpp"

namespace frame {

// Writes `value` in decimal (a minus sign if negative, no leading zeros) at
// text + length, 11 bytes at most; returns the length after it. For
// generators that keep the text of their lines.
std::size_t append_decimal(char* text, std::size_t length, int value);

// The listing's way into its output file: bytes collect in a fixed buffer
// that goes to the file whenever it lacks room and at the end. A failed write
// stops the run, so a listing is never cut short in silence.
class ListingOutput {
public:
    static constexpr std::size_t buffer_size = 256 * 1024;

    ListingOutput(int fd, const char* file_name, FailureReport& report);
    ListingOutput(const ListingOutput&) = delete;
    ListingOutput& operator=(const ListingOutput&) = delete;

    void put_byte(char c) {
        if (cursor_ == buffer_end()) drain();
        *cursor_++ = c;
    }
    void put_text(std::string_view text);
    void put_number(int value);
    void put_line_break() { put_text("\r\n"); }

    // For generators that write their bytes themselves: room for `bytes`
    // (at most buffer_size) starting at the returned place, which commit()
    // then moves past the bytes really written.
    char* claim(std::size_t bytes) {
        if (static_cast<std::size_t>(buffer_end() - cursor_) < bytes) drain();
        return cursor_;
    }
    void commit(char* end) { cursor_ = end; }

    // Writes what is left and closes the file.
    void finish();

private:
    char* buffer_end() { return buffer_ + buffer_size; }
    void drain();

    int fd_;
    const char* file_name_;
    FailureReport& report_;
    char* cursor_;
    alignas(64) char buffer_[buffer_size];
};

}  // namespace frame
