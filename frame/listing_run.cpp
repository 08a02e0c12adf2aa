#include "frame/listing_run.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "frame/failure_report.hpp"
#include "frame/parameter_reader.hpp"

namespace frame {

namespace {

std::string shown_value(const NumberRead& number) {
    return number.too_long ? number.written : std::to_string(number.value);
}

// Reads every parameter in order. A parameter without a number keeps its value
// and so do all after it. False when a value lies outside its range: then
// there must be no listing.
bool read_parameters(InputText& text, const char* input_file, std::initializer_list<Parameter> parameters,
                     FailureReport& report) {
    for (const Parameter& parameter : parameters) {
        const NumberRead number = read_number(text);
        if (!number.found) {
            report.note(std::string(input_file) + ": cannot read " + parameter.name + ": no number found");
            break;
        }
        if (number.value < parameter.lowest || number.value > parameter.highest) {
            report.note(std::string(input_file) + ": " + parameter.name + " = " + shown_value(number) +
                        " is outside the supported range " + std::to_string(parameter.lowest) + " to " +
                        std::to_string(parameter.highest));
            return false;
        }
        *parameter.value = static_cast<std::int16_t>(number.value);
    }
    // Values that were not read stand as they were; they too must be in range.
    for (const Parameter& parameter : parameters)
        if (*parameter.value < parameter.lowest || *parameter.value > parameter.highest) return false;
    return true;
}

}  // namespace

int run_listing(const Program& program, std::initializer_list<Parameter> parameters, Listing listing) {
    FailureReport report(program.name);

    const int input_fd = ::open(program.input_file, O_RDONLY | O_CLOEXEC);
    if (input_fd < 0) report.note(system_failure(program.input_file, "cannot open", errno));

    const int output_fd = ::open(program.output_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (output_fd < 0) report.stop(system_failure(program.output_file, "cannot create", errno));

    InputText text(input_fd, program.input_file, report);
    const bool in_range = read_parameters(text, program.input_file, parameters, report);
    if (input_fd >= 0) ::close(input_fd);

    // Static: the buffer is large, and one process has one listing.
    static ListingOutput out(output_fd, program.output_file, report);
    if (in_range) listing(out);
    out.finish();
    return report.exit_status();
}

}  // namespace frame
