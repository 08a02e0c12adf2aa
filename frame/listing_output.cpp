#include "frame/listing_output.hpp"

#include <cstring>

namespace frame {

std::size_t append_decimal(char* text, std::size_t length, int value) {
    char digits[10];
    std::size_t count = 0;
    // Work with the negative value: its range covers every int.
    int rest = value < 0 ? value : -value;
    do {
        digits[count++] = static_cast<char>('0' - rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < 0) text[length++] = '-';
    while (count > 0) text[length++] = digits[--count];
    return length;
}

ListingOutput::ListingOutput(int fd, const char* file_name, FailureReport& report)
    : writer_(fd, file_name, report),
      chunk_start_(writer_.first_chunk()),
      chunk_end_(chunk_start_ + ChunkWriter::chunk_size),
      cursor_(chunk_start_) {}

void ListingOutput::put_text(std::string_view text) {
    while (!text.empty()) {
        if (cursor_ >= chunk_end_) pass_full_chunk();
        const std::size_t room = static_cast<std::size_t>(chunk_end_ + largest_claim - cursor_);
        const std::size_t part = text.size() < room ? text.size() : room;
        std::memcpy(cursor_, text.data(), part);
        cursor_ += part;
        text.remove_prefix(part);
    }
}

void ListingOutput::put_number(int value) {
    char digits[12];
    put_text({digits, append_decimal(digits, 0, value)});
}

void ListingOutput::pass_full_chunk() {
    const std::size_t overshoot = static_cast<std::size_t>(cursor_ - chunk_end_);
    chunk_start_ = writer_.pass(chunk_start_, overshoot);
    chunk_end_ = chunk_start_ + ChunkWriter::chunk_size;
    cursor_ = chunk_start_ + overshoot;
}

void ListingOutput::finish() { writer_.finish(chunk_start_, static_cast<std::size_t>(cursor_ - chunk_start_)); }

}  // namespace frame
