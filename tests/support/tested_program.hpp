#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/program_record.hpp"
#include "tests/support/reference_lines.hpp"

namespace testing_support {

// A program under test, as the build makes its record (tests/tested/NAME.hpp
// from its add_lister call): its name, files and parameters, where the
// program under test is, the inputs the shared tests run it with, and its
// reference.
struct Program : frame::ProgramRecord {
    const char* path;
    const char* example_input;  // a small listing
    const char* large_input;    // a listing of a few MiB, which one thread writes
    const char* long_input;     // one of 32 MiB or more, which threads write into a file it fits; "" for none
    std::vector<std::string> largest_inputs;  // at the far edges of the ranges
    // The values whose listings the table of digests holds, each
    // parameter's lowest and highest, in the parameters' order: every one
    // where the family is finite, else those of at most 8 MiB.
    std::vector<frame::Parameter> digested;
    bool finite;
    // The listing for these values (one for each parameter, in order), made
    // by the program's reference.
    ReferenceLines (*reference_lines)(const std::vector<int>& values);
    // Its size in bytes, from the program's closed form.
    std::uint64_t (*listing_size)(const std::vector<int>& values);

    // The reference listing for an input of plain decimal numbers; a number
    // missing is 0, as for the program.
    ReferenceLines reference_for(const std::string& input) const;
    // The file the program writes when its input holds no number: the
    // listing of the first values, 0, or nothing when those are out of range.
    std::string listing_without_numbers() const;
};

}  // namespace testing_support
