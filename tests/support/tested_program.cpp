/*
 * Turns a program's input text, or the lack of one, into the values its reference listing is made
 * from.
 */
#include "tests/support/tested_program.hpp"

#include <sstream>

namespace testing_support {

ReferenceLines Program::reference_for(const std::string& input) const {
    std::istringstream numbers(input);
    std::vector<int> values(parameters.size(), 0);
    // With two parameters "7" gives {7, 0}: reads past the end leave the zeros.
    for (int& value : values) numbers >> value;
    return reference_lines(values);
}

std::string Program::listing_without_numbers() const {
    for (const frame::Parameter& parameter : parameters)
        if (parameter.lowest > 0 || parameter.highest < 0) return "";
    return whole(reference_lines(std::vector<int>(parameters.size(), 0)));
}

}  // namespace testing_support
