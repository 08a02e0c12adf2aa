/*
 * Turns the bytes of an input into range-checked 16-bit values. read_parameters asks read_number
 * for one number per parameter, and read_number takes bytes from InputText one at a time until one
 * no longer belongs to the number. That byte is given back, so the next number starts where the
 * last one ended. Failures are noted in the report and do not end the process here.
 */
#include "frame/parameter_reader.hpp"

#include <cerrno>
#include <unistd.h>

namespace frame {

namespace {

constexpr int substitute_byte = 0x1A;
constexpr std::size_t kept_text_length = 40;
// Far above any 16-bit value, far below the accumulator's limit.
constexpr std::uint64_t magnitude_limit = std::uint64_t{1} << 48;

bool is_white_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int digit_value(int c, int base) {
    int value = base;
    if (c >= '0' && c <= '9') value = c - '0';
    else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    // A byte that is no digit still holds `base` here and so fails the test, as does a digit too
    // large for the base: '8' gives 8 in base 10 but -1 in base 8. The end marker gives -1 too.
    return value < base ? value : -1;
}

// Once the dots are added the text is 43 bytes long, which matches neither test, so later bytes
// are dropped.
void keep(NumberRead& number, int c) {
    const std::size_t kept = number.written.text().size();
    const char byte = static_cast<char>(c);
    if (kept < kept_text_length) number.written << std::string_view(&byte, 1);
    else if (kept == kept_text_length) number.written << "...";
}

}  // namespace

InputText::InputText(int fd, const char* file_name, FailureReport& report)
    : fd_(fd), file_name_(file_name), report_(report), ended_(fd < 0) {}

int InputText::next() {
    if (given_back_count_ > 0) return given_back_[--given_back_count_];
    for (;;) {
        if (position_ == filled_ && !refill()) return end;
        const int c = buffer_[position_++];
        if (c == '\r') continue;
        if (c == substitute_byte) {
            ended_ = true;
            // Discards what is left in the buffer, so that the next call goes to refill(), which
            // finds the text ended.
            filled_ = position_;
            return end;
        }
        return c;
    }
}

void InputText::give_back(int byte) {
    // The end needs no place here: next() returns it again by itself.
    if (byte != end) given_back_[given_back_count_++] = byte;
}

bool InputText::refill() {
    while (!ended_) {
        const ssize_t got = ::read(fd_, buffer_, sizeof buffer_);
        if (got > 0) {
            position_ = 0;
            filled_ = static_cast<std::size_t>(got);
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) report_.note(system_failure(file_name_, "cannot read", errno));
        // Reached at the end of the input and after a failed read alike; no further read follows,
        // so a failure is noted only once.
        ended_ = true;
    }
    return false;
}

NumberRead read_number(InputText& text) {
    NumberRead number;
    int c = text.next();
    while (is_white_space(c)) c = text.next();

    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        keep(number, c);
        c = text.next();
    }
    if (digit_value(c, 10) < 0) {
        text.give_back(c);
        return number;
    }
    number.found = true;

    int base = 10;
    if (c == '0') {
        keep(number, c);
        c = text.next();
        // "010" gives 8; "09" gives 0 and leaves the 9 unread.
        base = 8;
        if (c == 'x' || c == 'X') {
            const int after = text.next();
            if (digit_value(after, 16) < 0) {
                // "0x" without a hex digit is the number 0; the x stays unread.
                text.give_back(after);
                text.give_back(c);
                return number;
            }
            keep(number, c);
            base = 16;
            c = after;
        }
    }

    std::uint64_t magnitude = 0;
    for (int digit = digit_value(c, base); digit >= 0; digit = digit_value(c, base)) {
        keep(number, c);
        // Tested before multiplying, so the magnitude stays below 2^52 even in base 16. Further
        // digits are taken but not added, which leaves a value far outside 16 bits.
        if (magnitude < magnitude_limit) magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        else number.too_long = true;
        c = text.next();
    }
    text.give_back(c);
    number.value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return number;
}

bool read_parameters(InputText& text, const char* input_file, std::span<const Parameter> parameters,
                     std::span<std::int16_t> values, FailureReport& report) {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const Parameter& parameter = parameters[i];
        const NumberRead number = read_number(text);
        if (!number.found) {
            report.note(Message() << input_file << ": cannot read " << parameter.name << ": no number found");
            // Values from here on stay as the caller set them, and the loop below still checks
            // them.
            break;
        }
        if (number.value < parameter.lowest || number.value > parameter.highest) {
            Message message;
            message << input_file << ": " << parameter.name << " = ";
            if (number.too_long) message << number.written.text();
            else message << number.value;
            report.note(message << " is outside the supported range " << std::int64_t{parameter.lowest} << " to "
                                << std::int64_t{parameter.highest});
            return false;
        }
        // Nothing is lost in the cast as long as the parameter's range lies within 16 bits.
        values[i] = static_cast<std::int16_t>(number.value);
    }
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (values[i] < parameters[i].lowest || values[i] > parameters[i].highest) return false;
    return true;
}

}  // namespace frame
