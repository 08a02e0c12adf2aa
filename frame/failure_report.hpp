#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace frame {

// The text of one failure, built in place without allocating: with the
// memory used up, a failure must still be told. Text past its room is cut.
class Message {
public:
    Message& operator<<(std::string_view text);
    Message& operator<<(std::int64_t number);

    std::string_view text() const { return {text_, length_}; }
    bool empty() const { return length_ == 0; }

private:
    char text_[256] = {};
    std::size_t length_ = 0;
};

// Collects what went wrong in one run. Only the first failure is shown: it is
// usually the cause of the later ones.
class FailureReport {
public:
    explicit FailureReport(const char* program);

    // Records a failure that lets the run go on (the listing still follows).
    void note(const Message& message);

    // Ends the run at once: shows the first failure (an earlier note, or this
    // one) on stderr and exits with status 1.
    [[noreturn]] void stop(const Message& message);

    // Shows the noted failure, if any; the process's exit status.
    int exit_status() const;

    // The first failure noted so far; empty when there is none.
    std::string_view first_failure() const { return first_.text(); }

private:
    [[noreturn]] void stop_with(const Message& message) const;
    void show(const Message& message) const;

    const char* program_;
    Message first_;
};

// "<file>: <action>: <reason for errno>".
Message system_failure(const char* file, const char* action, int error);

}  // namespace frame
