#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "tests/support/reference_lines.hpp"
#include "tests/support/running.hpp"
#include "tests/support/tested_program.hpp"

// A program's listing against its reference: whole, as a prefix, or piece
// by piece through a FIFO for listings of any size.
namespace testing_support {

// Runs the program in a fresh folder (in threaded_place()) whose input file
// holds `input`; expects a good run (exit 0, silent) and returns the output
// file.
std::string listing_of(const Program& program, const std::string& input);

// Runs the program likewise on an input it must refuse; expects exit 1 and
// an empty output file, and returns what it said.
std::string refusal_of(const Program& program, const std::string& input);

// Runs the program in a fresh folder without its input file, which it must
// tell (exit 1), and returns the output file: the listing of every
// parameter's first value, 0.
std::string listing_without_input(const Program& program);

// Expects two listings to be the same bytes; where they differ, says at
// which byte and line, and shows a little of both there.
void expect_same_listing(const std::string& expected, const std::string& actual);

// Expects `file` to hold the first bytes of the reference listing, as many
// as it has.
void expect_listing_prefix(const ReferenceLines& reference, const std::string& file);

// How many of the listing's first bytes `file` holds in a row from its
// start: a file that threads write at offsets holds others past a gap.
std::size_t bytes_in_a_row(const std::string& listing, const std::string& file);

// The texts as listing lines, each ended by CR LF.
std::string crlf_lines(std::initializer_list<const char*> texts);

// Whether the program is waiting in a read, with its output file open.
bool reading_with_output_open(int pid, const std::filesystem::path& output);

struct StreamOptions {
    std::uint64_t most_bytes = UINT64_MAX;
    // After `most_bytes` (before the first for a listing that the pipe takes
    // whole, below), the reader goes away and lets the closed FIFO end the
    // program, rather than killing it.
    bool reader_goes_away = false;
    Conditions conditions = {};
    // Called with the program's process id once its first bytes are in the
    // FIFO and before anything is read, so that the program is held at its
    // first full pipe. A listing that the pipe takes whole cannot hold it
    // there: its run is held before its writes instead, its output open and
    // its input coming through a FIFO, which gets the input once this is
    // done (and the reader that goes away has gone).
    std::function<void(int pid)> while_held = {};
};

struct StreamedComparison {
    std::string difference;   // empty when every byte compared was the same
    std::uint64_t bytes = 0;  // how many bytes were compared
    Outcome outcome;
};

// Runs the program in a fresh folder with its output file a FIFO that this
// process reads, and compares what comes through with the reference piece by
// piece, so that a listing of any size is compared without being stored.
// Stops at the first difference, or after `most_bytes`; the program is then
// ended by the closed FIFO.
StreamedComparison compare_streamed(const Program& program, const std::string& input, const ReferenceLines& reference,
                                    const StreamOptions& options = {});

// Runs the program in a fresh folder whose input file holds `input` and whose
// output file is a FIFO that this process reads, and hands what comes
// through to `take` piece by piece, so that a listing of any size passes
// without being stored; returns how the program ended. Several threads may
// each run one at a time.
Outcome stream_listing(const Program& program, const std::string& input,
                       const std::function<void(std::string_view piece)>& take);

}  // namespace testing_support
