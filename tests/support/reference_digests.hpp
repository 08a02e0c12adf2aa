#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/tested_program.hpp"

// The table of the listings' sizes and SHA-256 digests, made from the
// programs' references: for every program, in its folder's listings.sha256,
// every listing of its DIGESTED values that is not empty (of a program whose
// family is not finite, those of at most 8 MiB), one line a listing,
//   <64 hexadecimal digits> <bytes> <program> <values, one blank between>
// in the order of the values. The build puts them together, in the order of
// the programs' list, after a few lines of comment that each begin with '#'
// (data/listings.sha256.in), into the table it installs.
namespace testing_support {

constexpr std::uint64_t most_digested_bytes = 8 << 20;

// The largest listing of the program that the table holds: any where its
// family is finite, else most_digested_bytes.
std::uint64_t largest_digested_bytes(const Program& program);

// The rows of one program's listings of at most `most_bytes`, as its
// reference gives them now.
std::string reference_digest_rows(const Program& program, std::uint64_t most_bytes);

struct DigestRow {
    std::string digest;  // 64 lower-case hexadecimal digits
    std::uint64_t bytes;
    std::string program;
    std::string values;  // as the input file holds them, one blank between
};

// The rows of a table; a line that is not a row nor a comment is a failure
// of the test.
std::vector<DigestRow> digest_rows(const std::string& table);

// Every combination of one value from each range, in order, the last
// turning fastest: the order of the rows.
std::vector<std::vector<int>> every_combination(const std::vector<frame::Parameter>& ranges);

// The program of a row, or nullptr where none has that name.
const Program* program_named(const std::string& name);

// work(i) for every i below `count`, by a fixed pool of eight threads.
void by_eight_threads(std::size_t count, const std::function<void(std::size_t i)>& work);

// Runs each row's program as a user would, eight at a time, each in its own
// folder with its output a FIFO, and expects a good run whose listing has
// the row's size and digest.
void expect_listings_as_in_rows(const std::vector<DigestRow>& rows);

}  // namespace testing_support
