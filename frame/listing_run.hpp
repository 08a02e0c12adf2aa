#pragma once

#include <cstdint>
#include <initializer_list>

#include "frame/listing_output.hpp"
#include "frame/parameter_reader.hpp"

namespace frame {

// A program's fixed files.
struct Program {
    const char* name;
    const char* input_file;
    const char* output_file;
};

// The exact byte count of the listing for the parameters read (saturated).
using ListingSize = std::uint64_t (*)();
using Listing = void (*)(ListingOutput& out);

// The run of every program: opens the input file, creates the output file,
// reads the parameters in order and, when their values are in range, writes
// the listing. Returns the exit status: 0 only when everything went right.
int run_listing(const Program& program, std::initializer_list<Parameter> parameters, ListingSize listing_size,
                Listing listing);

}  // namespace frame
