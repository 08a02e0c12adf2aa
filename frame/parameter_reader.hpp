#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "frame/failure_report.hpp"
#include "frame/program_record.hpp"

namespace frame {

// The bytes of an input file as text mode gives them: every CR is dropped and
// a 0x1A byte ends the text. Read through a small fixed buffer, so an input
// of any size takes the same memory, and little of the stack.
class InputText {
public:
    static constexpr int end = -1;

    // fd < 0 stands for an input that could not be opened: it holds no text.
    InputText(int fd, const char* file_name, FailureReport& report);

    int next();
    // Gives back bytes taken by next(), the last one taken first (two at most).
    void give_back(int byte);

private:
    bool refill();

    int fd_;
    const char* file_name_;
    FailureReport& report_;
    bool ended_ = false;
    int given_back_[2];
    int given_back_count_ = 0;
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    unsigned char buffer_[1024];
};

// One integer as a read with "%i" takes it: white space skipped, an optional
// sign, then 0x/0X and hex digits, a leading 0 and octal digits, or decimal.
struct NumberRead {
    bool found = false;
    std::int64_t value = 0;
    bool too_long = false;  // the value did not fit the accumulator
    Message written;        // the number's text, cut short after a few dozen bytes
};

NumberRead read_number(InputText& text);

// Reads a value for each parameter in order, as one read with "%i %i ..."
// does: a parameter without a number keeps its value and so do all after it
// (a noted failure). False, also noted, when a value read lies outside its
// range, or when a value kept does: then there must be no listing.
bool read_parameters(InputText& text, const char* input_file, std::span<const Parameter> parameters,
                     std::span<std::int16_t> values, FailureReport& report);

}  // namespace frame
