#include "frame/failure_report.hpp"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "frame/system.hpp"

namespace frame {

FailureReport::FailureReport(const char* program) : program_(program) {}

void FailureReport::note(std::string message) {
    if (first_.empty()) first_ = std::move(message);
}

void FailureReport::stop(std::string message) {
    stop_with(first_.empty() ? message : first_);
}

int FailureReport::exit_status() const {
    if (first_.empty()) return 0;
    show(first_);
    return 1;
}

void FailureReport::stop_with(const std::string& message) const {
    show(message);
    std::exit(1);
}

void FailureReport::show(const std::string& message) const {
    const std::string line = std::string(program_) + ": " + message + "\n";
    // One write, so that the line is not torn by other writers on the terminal.
    // A failing stderr leaves nothing else to tell; the exit status still says it.
    [[maybe_unused]] const auto written = system::write_some(STDERR_FILENO, line.data(), line.size());
}

std::string system_failure(const char* file, const char* action, int error) {
    return std::string(file) + ": " + action + ": " + std::strerror(error);
}

}  // namespace frame
