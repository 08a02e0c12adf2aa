#include "frame/listing_run.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "frame/failure_report.hpp"
#include "frame/parameter_reader.hpp"

namespace frame {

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
