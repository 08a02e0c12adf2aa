#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frame/chunk_writer.hpp"
#include "frame/failure_report.hpp"

namespace frame {

// Writes `value` in decimal (a minus sign if negative, no leading zeros) at
// text + length, 11 bytes at most; returns the length after it. For
// generators that keep the text of their lines.
std::size_t append_decimal(char* text, std::size_t length, int value);

// The listing's way into its output file: bytes collect in a chunk until it
// is full, when it goes to the file and the bytes go on into the next chunk
// (see ChunkWriter); the rest goes at the end. A failed write stops the run,
// so a listing is never cut short in silence.
class ListingOutput {
public:
    // The most that a generator may write after one claim().
    static constexpr std::size_t largest_claim = ChunkWriter::largest_claim;

    ListingOutput(int fd, const char* file_name, FailureReport& report);
    ListingOutput(const ListingOutput&) = delete;
    ListingOutput& operator=(const ListingOutput&) = delete;

    // The exact size of the listing to come, so that room for it can be
    // reserved where that helps; saturated sizes are never reserved.
    void reserve(std::uint64_t listing_size) { writer_.reserve(listing_size); }

    void put_byte(char c) {
        if (cursor_ >= chunk_end_) pass_full_chunk();
        *cursor_++ = c;
    }
    void put_text(std::string_view text);
    void put_number(int value);
    void put_line_break() { put_text("\r\n"); }

    // For generators that write their bytes themselves: room for
    // largest_claim bytes starting at the returned place, which commit()
    // then moves past the bytes really written.
    char* claim() {
        if (cursor_ >= chunk_end_) pass_full_chunk();
        return cursor_;
    }
    void commit(char* end) { cursor_ = end; }

    // Writes what is left and closes the file.
    void finish();

private:
    void pass_full_chunk();

    ChunkWriter writer_;
    char* chunk_start_;
    char* chunk_end_;
    char* cursor_;
};

}  // namespace frame
