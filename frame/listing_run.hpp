#pragma once

#include <cstdint>
#include <initializer_list>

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

// What a program supplies for the parameters read: its listing as ranges,
// and how one range is written. The frame decides which thread writes which
// range; the program's code knows nothing of threads.
struct Listing {
    // The exact byte count of the whole listing (saturated).
    std::uint64_t (*size)();
    // Builds the tables that every range reads and none changes.
    void (*prepare)();
    // The next range in listing order; false once there is none. Called by
    // one thread at a time.
    bool (*next_range)(ListingRange& range);
    // Writes the range's text; called by several threads at once, so all it
    // changes must be its own.
    void (*write_range)(const ListingRange& range, ListingOutput& out);
};

// The run of every program: opens the input file, creates the output file,
// reads the parameters in order and, when their values are in range, writes
// the listing. Returns the exit status: 0 only when everything went right.
int run_listing(const Program& program, std::initializer_list<Parameter> parameters, const Listing& listing);

}  // namespace frame
