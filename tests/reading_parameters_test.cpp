#include <gtest/gtest.h>

#include <vector>
#include <filesystem>
#include <fstream>

#include "programs.hpp"
#include "tests/support/build_kinds.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/listings.hpp"
#include "tests/support/running.hpp"

using testing_support::Folder;
using testing_support::run_program;

namespace {

struct ReadCase {
    const char* what;
    std::string input;
    std::string listing;  // the whole output file expected
    int exit_status;
    std::string err;
};

// The reader takes the input through a buffer of this size.
constexpr std::size_t read_buffer = 1024;

// Each case as it stands, and again after as many blanks (which the reader
// skips before a number) as put each of its bytes, and its end, at the
// start of the reader's second buffer: the file then ends with the case,
// and where the case is whole in the first buffer, at its edge.
void check(const testing_support::Program& program, const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
        for (std::size_t at = 0; at <= c.input.size() + 1; ++at) {
            const bool padded = at > 0;
            const std::size_t first_in_second_buffer = at - 1;
            const std::string input =
                padded ? std::string(read_buffer - first_in_second_buffer, ' ') + c.input : c.input;
            SCOPED_TRACE(std::string(c.what) +
                         (padded ? ", its byte " + std::to_string(first_in_second_buffer) + " the first of the second buffer" : ""));
            const Folder folder;
            folder.write(program.input_file, input);
            const auto outcome = run_program(program.path, folder);
            EXPECT_EQ(outcome.exit_status, c.exit_status);
            EXPECT_EQ(outcome.err, c.err);
            EXPECT_EQ(folder.read(program.output_file), c.listing);
            EXPECT_EQ(folder.read(program.input_file), input);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// The reading rules are the frame's, the same for every program: partitions
// (one number, n from 1 to 10) and combinations (n, then k) show them.
std::string listing_for(const testing_support::Program& program, const std::string& values) {
    return testing_support::whole(program.reference_for(values));
}

// One number, shown through the set-partition listing (n from 1 to 10) or,
// outside that, through the message that names the value read.
TEST(ReadingParameters, OneNumber) {
    const auto listed = [](const char* what, std::string input, int n) {
        return ReadCase{what, std::move(input), listing_for(tested::partitions, std::to_string(n)), 0, ""};
    };
    const auto refused = [](const char* what, std::string input, const std::string& value) {
        return ReadCase{what, std::move(input), "", 1,
                        "partitions: e.in: n = " + value + " is outside the supported range 1 to 10\n"};
    };
    const auto none = [](const char* what, std::string input) {
        return ReadCase{what, std::move(input), "", 1, "partitions: e.in: cannot read n: no number found\n"};
    };
    check(tested::partitions,
          {
              listed("decimal with CR LF", "7\r\n", 7),
              listed("leading 0 is octal", "010", 8),
              refused("0x is hexadecimal", "0x1f", "31"),
              listed("0X is hexadecimal too", "0XA", 10),
              refused("upper-case hexadecimal digits", "0XFF", "255"),
              listed("plus sign", "+3", 3),
              refused("minus sign", "-3", "-3"),
              listed("white space before the number", " \t\n\v\f\r\n 4", 4),
              listed("number ends at a non-digit", "5abc", 5),
              listed("CR bytes are dropped, even inside a number", "1\r0", 10),
              listed("0x1A ends the input", "3\x1a" "5", 3),
              none("0x1A before the number", " \x1a" "5"),
              refused("0x without a hex digit is 0", "0xg", "0"),
              refused("08 is 0 followed by 8", "08", "0"),
              refused("9 after an octal 0 ends the number", "09", "0"),
              none("empty file", ""),
              none("letters only", "abc"),
              none("a sign alone", "+ 3"),
              none("NUL bytes", std::string("\0\0" "7", 3)),
              refused("above 16 bits", "70000", "70000"),
              refused("16-bit limit", "-32768", "-32768"),
              refused("octal above 16 bits", "0777777", "262143"),
              // Values whose low 16 or 32 bits would be a number in range,
              // and texts past 16 bits long before their last digit: each is
              // refused with its whole value.
              refused("past 16 bits, its low 16 bits 5", "65541", "65541"),
              refused("past 16 bits, negative, its low 16 bits 5", "-65531", "-65531"),
              refused("past 32 bits, its low 32 bits 5", "4294967301", "4294967301"),
              refused("past 32 bits, negative, its low 32 bits 5", "-4294967291", "-4294967291"),
              refused("past 32 bits, hexadecimal", "0x100000005", "4294967301"),
              refused("past 32 bits, octal", "040000000005", "4294967301"),
              refused("past 48 bits, its low 48 bits 5", "281474976710661", "281474976710661"),
              refused("hexadecimal past 40 bits", "0x100000000000", "17592186044416"),
              refused("octal past 40 bits", "0400000000000000", "17592186044416"),
              refused("hexadecimal past 16 bits long before its last digit", "0x10000001", "268435457"),
              refused("octal past 16 bits long before its last digit", "0100000001", "16777217"),
              refused("signed past 16 bits long before its last digit", "-100000001", "-100000001"),
              refused("plus sign past 16 bits long before its last digit", "+0x1000000a", "268435466"),
              listed("at the top of the range", "10", 10),
              refused("just past the top of the range", "11", "11"),
              refused("just past the bottom of the range", "0", "0"),
              refused("too long to hold", "123456789012345678901234567890123456789012345678901234567890",
                      "1234567890123456789012345678901234567890..."),
              refused("too long to hold, negative", "-123456789012345678901234567890123456789012345678901234567890",
                      "-123456789012345678901234567890123456789..."),
              refused("too long to hold, hexadecimal", "0x123456789abcdef0123", "0x123456789abcdef0123"),
              refused("too long to hold, octal", "01234567012345670123", "01234567012345670123"),
          });
}

// Two numbers, n then k, shown through the combination listing.
TEST(ReadingParameters, TwoNumbers) {
    const auto listed = [](const char* what, std::string input, int n, int k) {
        return ReadCase{what, std::move(input),
                        listing_for(tested::combinations, std::to_string(n) + " " + std::to_string(k)), 0, ""};
    };
    const auto only_n = [](const char* what, std::string input) {
        // k keeps its first value, 0: one empty line.
        return ReadCase{what, std::move(input), "\r\n", 1, "combinations: b.in: cannot read k: no number found\n"};
    };
    check(tested::combinations,
          {
              listed("one blank between", "5 3", 5, 3),
              listed("on two lines with CR LF", "5\r\n3\r\n", 5, 3),
              listed("any white space between", "5\n\n \t\v\f3", 5, 3),
              listed("signs and bases mixed", "+0x6\t-0", 6, 0),
              listed("no white space needed after an octal 0", "08", 0, 8),
              listed("CR inside the second number", "12 1\r\r0", 12, 10),
              listed("text after both numbers is not read", "6 2 junk", 6, 2),
              only_n("0x without a hex digit leaves the x for k", "0x"),
              only_n("0x before a blank and a number leaves the x for k", "0x 5"),
              only_n("0X before a line break and a number leaves the X for k", "0X\n7"),
              only_n("0x before a tab and a hexadecimal number leaves the x for k", "0x\t0x3"),
              only_n("0x1A between the numbers", "5 \x1a" "3"),
              only_n("0x1A right after n", "5\x1a" "3"),
              only_n("the file holds only n", "5"),
              ReadCase{"no number at all", "", "\r\n", 1, "combinations: b.in: cannot read n: no number found\n"},
              ReadCase{"n above 16 bits", "40000 1", "", 1,
                       "combinations: b.in: n = 40000 is outside the supported range -32768 to 32767\n"},
              ReadCase{"n below 16 bits, k not read", "-32769 x", "", 1,
                       "combinations: b.in: n = -32769 is outside the supported range -32768 to 32767\n"},
              listed("both 16-bit limits of n", "-32768 0", -32768, 0),
              ReadCase{"n past 32 bits, its low 32 bits 5", "4294967301 3", "", 1,
                       "combinations: b.in: n = 4294967301 is outside the supported range -32768 to 32767\n"},
              ReadCase{"k past 32 bits, its low 32 bits 3", "5 4294967299", "", 1,
                       "combinations: b.in: k = 4294967299 is outside the supported range 0 to 200\n"},
              ReadCase{"k hexadecimal past 16 bits long before its last digit", "5 0x10000003", "", 1,
                       "combinations: b.in: k = 268435459 is outside the supported range 0 to 200\n"},
          });
}

// 20 MB of blanks before the number: read through, in the memory of a small
// input. The blanks are written piecewise: the test process must be as small
// at both runs, since a child starts as a copy of it.
TEST(ReadingParameters, LongInputIsReadInBoundedMemory) {
    if (testing_support::sanitized) GTEST_SKIP() << "the sanitizers' own memory moves by more than the bound";
    constexpr std::size_t blanks = 20 << 20;
    for (const testing_support::Program& program : tested::all) {
        SCOPED_TRACE(program.name);
        const Folder plain;
        plain.write(program.input_file, program.example_input);
        const auto plain_outcome = run_program(program.path, plain);

        const Folder padded;
        {
            std::ofstream input(padded.path() / program.input_file, std::ios::binary);
            const std::string piece(64 << 10, ' ');
            for (std::size_t written = 0; written < blanks; written += piece.size()) input << piece;
            input << program.example_input;
        }
        const auto outcome = run_program(program.path, padded);
        EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
        testing_support::expect_same_listing(plain.read(program.output_file), padded.read(program.output_file));
        // The emulator's own memory (the code it translates) moves by a few
        // MiB; either bound is far below the 20 MB that a kept input takes.
        const long bound_kib = testing_support::testing_emulated_programs ? 8 << 10 : 1 << 10;
        EXPECT_LT(outcome.peak_kib, plain_outcome.peak_kib + bound_kib);
        EXPECT_EQ(std::filesystem::file_size(padded.path() / program.input_file), blanks + std::string(program.example_input).size());
    }
}

}  // namespace
