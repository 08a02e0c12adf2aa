#include "frame/listing_output.hpp"

#include <cerrno>
#include <cstring>
#include <unistd.h>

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
    : fd_(fd), file_name_(file_name), report_(report), cursor_(buffer_) {}

void ListingOutput::put_text(std::string_view text) {
    while (!text.empty()) {
        const std::size_t room = static_cast<std::size_t>(buffer_end() - cursor_);
        const std::size_t part = text.size() < room ? text.size() : room;
        std::memcpy(cursor_, text.data(), part);
        cursor_ += part;
        text.remove_prefix(part);
        if (!text.empty()) drain();
    }
}

void ListingOutput::put_number(int value) {
    char digits[12];
    put_text({digits, append_decimal(digits, 0, value)});
}

void ListingOutput::drain() {
    const char* from = buffer_;
    while (from < cursor_) {
        const ssize_t written = ::write(fd_, from, static_cast<std::size_t>(cursor_ - from));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) report_.stop(system_failure(file_name_, "cannot write", errno));
        from += written;
    }
    cursor_ = buffer_;
}

void ListingOutput::finish() {
    drain();
    if (::close(fd_) != 0) report_.stop(system_failure(file_name_, "cannot close", errno));
}

}  // namespace frame
