#include "frame/failure_report.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "frame/system.hpp"
#include "lines/decimal.hpp"

namespace frame {

Message& Message::operator<<(std::string_view text) {
    const std::size_t part = std::min(text.size(), sizeof text_ - length_);
    std::memcpy(text_ + length_, text.data(), part);
    length_ += part;
    return *this;
}

Message& Message::operator<<(std::int64_t number) {
    char text[20];
    return *this << std::string_view(text, lines::append_decimal(text, 0, number));
}

FailureReport::FailureReport(const char* program) : program_(program) {}

void FailureReport::note(const Message& message) {
    if (first_.empty()) first_ = message;
}

void FailureReport::stop(const Message& message) {
    stop_with(first_.empty() ? message : first_);
}

int FailureReport::exit_status() const {
    if (first_.empty()) return 0;
    show(first_);
    return 1;
}

void FailureReport::stop_with(const Message& message) const {
    show(message);
    std::exit(1);
}

void FailureReport::show(const Message& message) const {
    Message line;
    line << program_ << ": " << message.text() << "\n";
    // One write, so that the line is not torn by other writers on the terminal.
    // A failing stderr leaves nothing else to tell; the exit status still says it.
    [[maybe_unused]] const auto written = system::write_some(STDERR_FILENO, line.text().data(), line.text().size());
}

Message system_failure(const char* file, const char* action, int error) {
    Message message;
    message << file << ": " << action << ": " << std::strerror(error);
    return message;
}

}  // namespace frame
