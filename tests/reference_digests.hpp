#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The table of the listings' sizes and SHA-256 digests, data/listings.sha256,
// made from the programs' references: for every program, every listing of at
// most 8 MiB of its DIGESTED values that is not empty, one line a listing,
//   <64 hexadecimal digits> <bytes> <program> <values, one blank between>
// in the order of the programs' list, then of the values, after a few lines
// of comment that each begin with '#'.
namespace testing_support {

constexpr std::uint64_t most_digested_bytes = 8 << 20;

struct DigestRow {
    std::string digest;  // 64 lower-case hexadecimal digits
    std::uint64_t bytes;
    std::string program;
    std::string values;  // as the input file holds them, one blank between
};

// The whole table, as the references give it now.
std::string reference_digest_table();

// The rows of a table; a line that is not a row nor a comment is a failure
// of the test.
std::vector<DigestRow> digest_rows(const std::string& table);

}  // namespace testing_support
