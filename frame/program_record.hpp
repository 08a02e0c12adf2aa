#pragma once

#include <span>

// What the frame knows of a program: its record, which the build makes from
// the add_lister call in the program's folder (its record.hpp), the one
// place where a program's name, files and parameters are written.
namespace frame {

// One number that a program reads, with the values it lists for.
struct Parameter {
    const char* name;
    int lowest;
    int highest;
};

// A program's fixed files and the numbers it reads from its input, in order.
struct ProgramRecord {
    const char* name;
    const char* input_file;
    const char* output_file;
    std::span<const Parameter> parameters;
};

}  // namespace frame
