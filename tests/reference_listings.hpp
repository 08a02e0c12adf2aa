#pragma once

#include <string>

// Listings built here a second way, straight from what each family is and in
// which order it comes, to compare the programs' files with.
namespace reference {

std::string partitions(int n);

}  // namespace reference
