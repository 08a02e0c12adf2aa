#include "frame/listing_run.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <unistd.h>

#include "frame/failure_report.hpp"
#include "frame/parameter_reader.hpp"
#include "frame/range_workers.hpp"
#include "frame/reserved_room.hpp"
#include "frame/stop_mark.hpp"
#include "frame/size_arithmetic.hpp"
#include "frame/system.hpp"

namespace frame {

namespace {

// The stack that a run needs. Before the program starts, the loader and the
// environment take up to about 16 KiB of the main thread's stack (the
// kernel also moves its start down by up to 8 KiB at random); the deepest
// run, `combinations` with k near 200, recurses through 8 to 10 KiB more,
// on the main thread or on one whose default stack the limit sets.
constexpr std::uint64_t least_stack = 32 << 10;

// The most parameters a program reads.
constexpr std::size_t most_parameters = 4;

}  // namespace

int run_listing(const Program& program, std::initializer_list<Parameter> parameters, Listing& (*make)(Values values)) {
    system::open_missing_standard_streams();
    system::report_file_size_limit_as_failed_write();
    FailureReport report(program.name);
    // Refused before any file is touched, rather than overflowing the stack
    // part way through the listing.
    if (const auto stack = system::stack_limit(); stack && *stack < least_stack)
        report.stop(Message() << "cannot start: the stack limit is " << static_cast<std::int64_t>(*stack >> 10)
                              << " KiB, below the " << static_cast<std::int64_t>(least_stack >> 10)
                              << " KiB that a run needs");

    const int input_fd = system::open_input(program.input_file);
    if (input_fd < 0) report.note(system_failure(program.input_file, "cannot open", errno));

    const int output_fd = system::create_output(program.output_file);
    if (output_fd < 0 && errno == EWOULDBLOCK)
        report.stop(Message() << program.output_file << ": cannot create: another run is writing it");
    if (output_fd < 0) report.stop(system_failure(program.output_file, "cannot create", errno));

    InputText text(input_fd, program.input_file, report);
    std::array<std::int16_t, most_parameters> values{};
    const std::span<const Parameter> read(parameters.begin(), parameters.size());
    const bool in_range =
        read_parameters(text, program.input_file, read, std::span(values).first(read.size()), report);
    if (input_fd >= 0) ::close(input_fd);

    if (in_range) {
        Listing& listing = make(std::span(values).first(read.size()));
        const std::uint64_t size = listing.size();
        // Only a listing that the file takes whole is written at offsets and
        // has room reserved; any other is written in order, so that the file
        // fills with the listing's first bytes until the disk or the limit
        // stops it. One too small for threads or room to pay is written in
        // order whatever the file, so nothing asks whether it fits.
        const bool worth_placing = size >= std::min(smallest_threaded_listing, smallest_reserved_listing);
        const auto whole_size = worth_placing && size != saturated_size && system::listing_fits(output_fd, size)
                                    ? std::optional(size)
                                    : std::nullopt;
        const int threads = threads_that_pay(whole_size, output_fd);
        ListingFile file(output_fd, threads > 1 ? whole_size : std::nullopt);
        ReservedRoom room(output_fd, whole_size);
        // A run written at offsets has a file to cut when a signal ends it,
        // and one with room reserved has room to give back; any other lets a
        // signal act at once, which leaves the listing's first bytes too.
        const bool signals_held = file.positioned() || room.reserving();
        if (signals_held) system::hold_stop_signals(stop_by_signal);
        write_ranges(listing, file, threads, room);
        room.release();
        if (signals_held) {
            // The signals' own actions come back first, so that the mark read
            // next is final: one that came after it ends the run by itself.
            system::release_stop_signals();
            if (const int signal = stopping_signal()) system::end_by_signal(signal);
        }
        if (file.stopped()) report.stop(system_failure(program.output_file, "cannot write", file.first_error()));
    }
    if (::close(output_fd) != 0) report.stop(system_failure(program.output_file, "cannot close", errno));
    return report.exit_status();
}

}  // namespace frame
