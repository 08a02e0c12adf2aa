#pragma once

#include <array>
#include <cstdint>
#include <new>
#include <optional>

#include "frame/failure_report.hpp"
#include "frame/listing.hpp"
#include "frame/listing_output.hpp"
#include "frame/program_record.hpp"
#include "frame/range_workers.hpp"
#include "frame/reserved_room.hpp"

namespace frame {

// One run of a program, around its listing: opens the input file, creates
// the output file and reads the parameters in order (each with its range; a
// value outside it is refused); writes the listing where they are in range;
// then closes the output and tells the exit status. Every failure goes to
// the run's report; one that leaves nothing to do ends the process at once.
class ListingRun {
public:
    explicit ListingRun(const ProgramRecord& program);
    ListingRun(const ListingRun&) = delete;
    ListingRun& operator=(const ListingRun&) = delete;

    // Whether every value read is in its range, so that there is a listing.
    bool in_range() const { return in_range_; }
    Values values() const { return Values(values_).first(parameter_count_); }

    // Writes the whole listing: at offsets by several threads where the file
    // takes it whole, else in order; a signal that ends the run meanwhile
    // ends it, once the file holds the listing's first bytes.
    template <Listing ProgramListing>
    void write(ProgramListing& listing, range_workers::SmallWriterStorage<ProgramListing>& small_writer) {
        const std::uint64_t size = listing.size();
        place(size);
        write_ranges(listing, size, *file_, threads_, *room_, small_writer);
        end_writing();
    }

    // Closes the output file; the process's exit status, 0 only when
    // everything went right.
    int end();

private:
    // The most parameters a program reads.
    static constexpr std::size_t most_parameters = 4;

    // Decides how a listing of `size` bytes is written: its file, its
    // threads and its room, and whether signals are held meanwhile.
    void place(std::uint64_t size);
    void end_writing();

    const ProgramRecord& program_;
    FailureReport report_;
    int output_fd_ = -1;
    std::array<std::int16_t, most_parameters> values_{};
    std::size_t parameter_count_ = 0;
    bool in_range_ = false;
    std::optional<ListingFile> file_;
    std::optional<ReservedRoom> room_;
    int threads_ = 1;
    bool signals_held_ = false;
};

// The run of every program, from its record: its listing is ProgramListing,
// made from the values read: `frame::run_listing<ProgramListing>(record)`.
// Returns the exit status.
template <Listing ProgramListing>
int run_listing(const ProgramRecord& program) {
    ListingRun run(program);
    if (run.in_range()) {
        // One run a process: the listing and its tables live in static
        // storage, so that neither a small stack nor an allocation that may
        // fail has to hold them, and so does the calling thread's writer of
        // a small listing, beside them; made in place, as no other thread is
        // there yet, without the guard of a static made on first use.
        static struct {
            alignas(ProgramListing) unsigned char listing[sizeof(ProgramListing)];
            range_workers::SmallWriterStorage<ProgramListing> writer;
        } storage;
        ProgramListing& listing = *new (storage.listing) ProgramListing(run.values());
        run.write(listing, storage.writer);
    }
    return run.end();
}

}  // namespace frame
