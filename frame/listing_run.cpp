#include "frame/listing_run.hpp"

#include <cerrno>
#include <unistd.h>

#include "frame/failure_report.hpp"
#include "frame/parameter_reader.hpp"
#include "frame/system.hpp"

namespace frame {

int run_listing(const Program& program, std::initializer_list<Parameter> parameters, ListingSize listing_size,
                Listing listing) {
    system::open_missing_standard_streams();
    FailureReport report(program.name);

    const int input_fd = system::open_input(program.input_file);
    if (input_fd < 0) report.note(system_failure(program.input_file, "cannot open", errno));

    const int output_fd = system::create_output(program.output_file);
    if (output_fd < 0) report.stop(system_failure(program.output_file, "cannot create", errno));

    InputText text(input_fd, program.input_file, report);
    const bool in_range = read_parameters(text, program.input_file, parameters, report);
    if (input_fd >= 0) ::close(input_fd);

    // Static: the buffers are large, and one process has one listing.
    static ListingOutput out(output_fd, program.output_file, report);
    if (in_range) {
        out.reserve(listing_size());
        listing(out);
    }
    out.finish();
    return report.exit_status();
}

}  // namespace frame
