#include "frame/listing_run.hpp"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "frame/parameter_reader.hpp"
#include "frame/size_arithmetic.hpp"
#include "frame/stop_mark.hpp"
#include "frame/system.hpp"
#include "frame/thread_count.hpp"

namespace frame {

namespace {

// The stack that a run needs. Before the program starts, the loader and the
// environment take up to about 16 KiB of the main thread's stack (the
// kernel also moves its start down by up to 8 KiB at random); the deepest
// recursion of a listing takes 8 to 10 KiB more, on the main thread or on
// one whose default stack the limit sets.
constexpr std::uint64_t least_stack = 32 << 10;

}  // namespace

ListingRun::ListingRun(const ProgramRecord& program) : program_(program), report_(program.name) {
    system::report_file_size_limit_as_failed_write();
    // Refused before any file is touched, rather than overflowing the stack
    // part way through the listing.
    if (const auto stack = system::stack_limit(); stack && *stack < least_stack)
        report_.stop(Message() << "cannot start: the stack limit is " << static_cast<std::int64_t>(*stack >> 10)
                               << " KiB, below the " << static_cast<std::int64_t>(least_stack >> 10)
                               << " KiB that a run needs");

    const int input_fd = system::open_input(program.input_file);
    if (input_fd < 0) report_.note(system_failure(program.input_file, "cannot open", errno));

    output_fd_ = system::create_output(program.output_file);
    // A lock that another process holds: most often another run writing the
    // file, but a reader's lock keeps a run out just as well.
    if (output_fd_ < 0 && errno == EWOULDBLOCK)
        report_.stop(Message() << program.output_file << ": cannot create: another process holds a lock on it");
    if (output_fd_ < 0) report_.stop(system_failure(program.output_file, "cannot create", errno));

    InputText text(input_fd, program.input_file, report_);
    parameter_count_ = std::min(program.parameters.size(), most_parameters);
    in_range_ = read_parameters(text, program.input_file, program.parameters.first(parameter_count_),
                                std::span(values_).first(parameter_count_), report_);
    // The input stays open until the process ends: closing it would only
    // cost a system call.
}

void ListingRun::place(std::uint64_t size) {
    // Only a listing that the file takes whole is written at offsets and has
    // room reserved; any other is written in order, so that the file fills
    // with the listing's first bytes until the disk or the limit stops it.
    // One too small for threads or room to pay is written in order whatever
    // the file, so nothing asks whether it fits.
    const bool worth_placing = size >= std::min(smallest_threaded_listing, smallest_reserved_listing);
    const auto whole_size = worth_placing && size != saturated_size && system::listing_fits(output_fd_, size)
                                ? std::optional(size)
                                : std::nullopt;
    threads_ = threads_that_pay(whole_size, output_fd_);
    const bool failures_told_late =
        worth_placing && !whole_size && system::file_system_of(output_fd_) == system::FileSystem::fuse;
    file_.emplace(output_fd_, threads_ > 1 ? whole_size : std::nullopt, failures_told_late);
    room_.emplace(output_fd_, whole_size);
    // A run written at offsets has a file to cut when a signal ends it, and
    // one with room reserved has room to give back; any other lets a signal
    // act at once, which leaves the listing's first bytes too.
    signals_held_ = file_->positioned() || room_->reserving();
    if (signals_held_) {
        file_->watch_for_signals();
        system::hold_stop_signals(stop_by_signal);
    }
}

void ListingRun::end_writing() {
    file_->settle();
    room_->release();
    if (signals_held_) {
        // A run that a signal marked ends by the first such signal.
        system::release_stop_signals(stopping_signal);
    }
    if (file_->stopped()) report_.stop(system_failure(program_.output_file, "cannot write", file_->first_error()));
}

int ListingRun::end() {
    if (::close(output_fd_) != 0) report_.stop(system_failure(program_.output_file, "cannot close", errno));
    return report_.exit_status();
}

}  // namespace frame
