#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "frame/listing_output.hpp"
#include "frame/listing_range.hpp"
#include "frame/parameter_reader.hpp"

namespace frame {

// A program's fixed files.
struct Program {
    const char* name;
    const char* input_file;
    const char* output_file;
};

// The values read, one for each parameter, in their order; a parameter
// without a number keeps its first value, 0.
using Values = std::span<const std::int16_t>;

// What a program lists for the values read: its listing as ranges, and how
// one range is written. The frame decides which thread writes which range;
// the program's code knows nothing of threads. The frame makes the listing
// once the values are read and in range (that is where the program builds
// the tables every range reads and starts its range cursor), then calls
// the members in this order:
class Listing {
public:
    virtual ~Listing() = default;

    // Once: the exact byte count of the whole listing, saturated where it
    // passes 64 bits. Only a listing whose size is exact and fits the file
    // is written at offsets by several threads.
    virtual std::uint64_t size() const = 0;

    // The next range in listing order, with its exact size and its start;
    // false once there is none. A range holds at least one byte, and the
    // sizes of all of them add up to size(). Called by one thread at a
    // time, from any thread.
    virtual bool next_range(ListingRange& range) = 0;

    // Writes the range's text through `out`, from any thread and by several
    // at once, so all it changes must be its own. A generator that writes its
    // bytes itself claims room for ListingOutput::claim_room bytes at most.
    virtual void write_range(const ListingRange& range, ListingOutput& out) const = 0;
};

// The run of every program: opens the input file, creates the output file,
// reads the parameters in order and, when their values are in range, has
// `make` make the listing for them and writes it. Returns the exit status: 0
// only when everything went right.
int run_listing(const Program& program, std::initializer_list<Parameter> parameters, Listing& (*make)(Values values));

// The same for a program whose listing is ProgramListing, made from the
// values: `frame::run_listing<Partitions>(...)`.
template <typename ProgramListing>
int run_listing(const Program& program, std::initializer_list<Parameter> parameters) {
    return run_listing(program, parameters, [](Values values) -> Listing& {
        // One run a process: the listing and its tables live in static
        // storage, so that neither a small stack nor an allocation that may
        // fail has to hold them.
        static ProgramListing listing(values);
        return listing;
    });
}

}  // namespace frame
