// Fuzz target for reading parameters: any bytes as the input file of a
// program that reads "%i %i" into n (any 16-bit value) and k (0 to 200).
// Besides the sanitizers' checks, every input must give what a second, plain
// reading of the rules gives, and the same result with its CR bytes removed
// and with anything after a 0x1A byte changed.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/failure_report.hpp"
#include "frame/parameter_reader.hpp"

namespace {

constexpr const char* input_name = "b.in";
constexpr std::int16_t first_n = 1111;  // values before the read, to see
constexpr std::int16_t first_k = 77;    // which ones a read leaves alone

struct Outcome {
    bool in_range;
    std::int16_t n;
    std::int16_t k;
    std::string failure;  // "", "cannot read n", "cannot read k", "n =" or "k ="

    bool operator==(const Outcome&) const = default;
};

[[noreturn]] void fail(const char* what, const std::string& input) {
    std::fprintf(stderr, "%s (input of %zu bytes)\n", what, input.size());
    std::abort();
}

std::string failure_kind(const std::string& message) {
    for (const char* kind : {"cannot read n", "cannot read k", "n =", "k ="})
        if (message.rfind(std::string(input_name) + ": " + kind, 0) == 0) return kind;
    return message.empty() ? "" : "unknown: " + message;
}

// The frame's reader, fed through a file descriptor as the programs feed it.
Outcome read_with_frame(const std::string& input) {
    // An unnamed temporary file: the same on every POSIX system.
    FILE* file = std::tmpfile();
    const int fd = file == nullptr ? -1 : ::fileno(file);
    if (fd < 0 || ::write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()) ||
        ::lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    frame::FailureReport report("fuzz");
    frame::InputText text(fd, input_name, report);
    const frame::Parameter parameters[] = {{"n", INT16_MIN, INT16_MAX}, {"k", 0, 200}};
    std::int16_t values[] = {first_n, first_k};
    const bool in_range = frame::read_parameters(text, input_name, parameters, values, report);
    std::fclose(file);
    return {in_range, values[0], values[1], failure_kind(std::string(report.first_failure()))};
}

// The rules read plainly: text mode first, then each number from an index.
Outcome read_plainly(const std::string& input) {
    std::string text;
    for (char c : input) {
        if (c == '\x1a') break;
        if (c != '\r') text += c;
    }
    std::size_t at = 0;
    const auto peek = [&](std::size_t ahead = 0) { return at + ahead < text.size() ? text[at + ahead] : '\0'; };
    const auto digit = [](char c, int base) {
        int value = 99;
        if (c >= '0' && c <= '9') value = c - '0';
        if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
        return value < base ? value : -1;
    };

    Outcome outcome{true, first_n, first_k, ""};
    struct Target {
        const char* name;
        std::int16_t* value;
        long long lowest, highest;
    };
    for (const Target target : {Target{"n", &outcome.n, INT16_MIN, INT16_MAX}, Target{"k", &outcome.k, 0, 200}}) {
        while (std::string(" \t\n\v\f").find(peek()) != std::string::npos && at < text.size()) ++at;
        bool negative = false;
        if (peek() == '+' || peek() == '-') negative = text[at++] == '-';
        if (digit(peek(), 10) < 0) {
            outcome.failure = std::string("cannot read ") + target.name;
            break;
        }
        int base = 10;
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X') && digit(peek(2), 16) >= 0) {
            base = 16;
            at += 2;
        } else if (peek() == '0') {
            base = 8;
        }
        long long magnitude = 0;
        for (; digit(peek(), base) >= 0; ++at)
            magnitude = std::min(magnitude * base + digit(peek(), base), 1LL << 40);
        const long long value = negative ? -magnitude : magnitude;
        if (value < target.lowest || value > target.highest) {
            outcome.failure = std::string(target.name) + " =";
            outcome.in_range = false;
            return outcome;
        }
        *target.value = static_cast<std::int16_t>(value);
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const Outcome outcome = read_with_frame(input);

    if (!(outcome == read_plainly(input))) fail("the frame and the plain reading differ", input);
    if (outcome.in_range && (outcome.k < 0 || outcome.k > 200)) fail("a value out of range was accepted", input);
    if (outcome.failure == "cannot read n" && (outcome.n != first_n || outcome.k != first_k))
        fail("a read that found no n changed a parameter", input);
    if (outcome.failure == "cannot read k" && outcome.k != first_k) fail("a read that found no k changed k", input);

    std::string without_cr;
    for (char c : input)
        if (c != '\r') without_cr += c;
    if (!(read_with_frame(without_cr) == outcome)) fail("CR bytes changed the result", input);

    if (const std::size_t end = input.find('\x1a'); end != std::string::npos) {
        const std::string cut = input.substr(0, end + 1);
        if (!(read_with_frame(cut) == outcome) || !(read_with_frame(cut + "12 34") == outcome))
            fail("bytes after 0x1A changed the result", input);
    }
    return 0;
}
