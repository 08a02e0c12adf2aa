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
// range; the program's code knows nothing of threads. The frame calls the
// members in this order, once the parameters are read and in range:
struct Listing {
    // First, once, by the calling thread: builds the tables that every range
    // reads and none changes, and starts the program's range cursor afresh
    // for these parameters.
    void (*prepare)();
    // Then, once: the exact byte count of the whole listing, saturated where
    // it passes 64 bits. Only a listing whose size is exact and fits the file
    // is written at offsets by several threads; the ranges' sizes must add
    // up to it.
    std::uint64_t (*size)();
    // The next range in listing order, its size and start set; false once
    // there is none. Called by one thread at a time, from any thread.
    bool (*next_range)(ListingRange& range);
    // Writes the range's text through `out`, from any thread and by several
    // at once, so all it changes must be its own. A generator that writes its
    // bytes itself claims room for ListingOutput::claim_room bytes at most.
    void (*write_range)(const ListingRange& range, ListingOutput& out);
};

// The run of every program: opens the input file, creates the output file,
// reads the parameters in order and, when their values are in range, writes
// the listing. Returns the exit status: 0 only when everything went right.
int run_listing(const Program& program, std::initializer_list<Parameter> parameters, const Listing& listing);

}  // namespace frame
