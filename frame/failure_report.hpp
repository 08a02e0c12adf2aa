#pragma once

#include <string>

namespace frame {

// Collects what went wrong in one run. Only the first failure is shown: it is
// usually the cause of the later ones.
class FailureReport {
public:
    explicit FailureReport(const char* program);

    // Records a failure that lets the run go on (the listing still follows).
    void note(std::string message);

    // Ends the run at once: shows the first failure (an earlier note, or this
    // one) on stderr and exits with status 1.
    [[noreturn]] void stop(std::string message);

    // Shows the noted failure, if any; the process's exit status.
    int exit_status() const;

    // The first failure noted so far; empty when there is none.
    const std::string& first_failure() const { return first_; }

private:
    [[noreturn]] void stop_with(const std::string& message) const;
    void show(const std::string& message) const;

    const char* program_;
    std::string first_;
};

// "<file>: <action>: <reason for errno>".
std::string system_failure(const char* file, const char* action, int error);

}  // namespace frame
