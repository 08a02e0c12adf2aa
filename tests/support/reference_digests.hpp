#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/tested_program.hpp"

// The table of the listings' sizes and SHA-256 digests, made from the
// programs' references: for every program, in its folder's listings.sha256,
// every listing of at most 8 MiB of its DIGESTED values that is not empty, one
// line a listing,
//   <64 hexadecimal digits> <bytes> <program> <values, one blank between>
// in the order of the values. The build puts them together, in the order of
// the programs' list, after a few lines of comment that each begin with '#'
// (data/listings.sha256.in), into the table it installs.
namespace testing_support {

constexpr std::uint64_t most_digested_bytes = 8 << 20;

struct DigestRow {
    std::string digest;  // 64 lower-case hexadecimal digits
    std::uint64_t bytes;
    std::string program;
    std::string values;  // as the input file holds them, one blank between
};

// The rows of one program, as its reference gives them now.
std::string reference_digest_rows(const Program& program);

// The rows of a table; a line that is not a row nor a comment is a failure
// of the test.
std::vector<DigestRow> digest_rows(const std::string& table);

}  // namespace testing_support
