#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <vector>

#include "program_runner.hpp"

using testing_support::Folder;
using testing_support::run_program;

namespace {

struct Program {
    const char* name;
    std::string path;
    const char* input;
    const char* output;
    std::string small_input;      // a listing smaller than the output buffer
    std::string large_input;      // a listing larger than the output buffer
    std::string out_of_range_input;
    std::string out_of_range_message;
    std::string listing_without_input;  // what the parameters' first values give

    std::string prefix() const { return std::string(name) + ": "; }
};

const std::vector<Program>& programs() {
    static const std::vector<Program> all = {
        {"partitions", PARTITIONS_PROGRAM, "e.in", "e.out", "3", "10", "11",
         "partitions: e.in: n = 11 is outside the supported range 1 to 10\n", ""},
        {"subsets", SUBSETS_PROGRAM, "c.in", "c.out", "3", "20", "21",
         "subsets: c.in: n = 21 is outside the supported range -32768 to 20\n", ""},
        {"graysubsets", GRAYSUBSETS_PROGRAM, "d.in", "d.out", "3", "20", "31",
         "graysubsets: d.in: n = 31 is outside the supported range 0 to 30\n", ""},
        {"combinations", COMBINATIONS_PROGRAM, "b.in", "b.out", "5 3", "60 4", "5 201",
         "combinations: b.in: k = 201 is outside the supported range 0 to 200\n", "\r\n"},
    };
    return all;
}

TEST(Failures, GoodRunIsSilentAndExitsZero) {
    for (const Program& program : programs()) {
        SCOPED_TRACE(program.name);
        const Folder folder;
        folder.write(program.input, program.small_input);
        const auto outcome = run_program(program.path, folder);
        EXPECT_EQ(outcome.exit_status, 0);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "");
        EXPECT_FALSE(folder.read(program.output).empty());
    }
}

TEST(Failures, MissingInputStillWritesTheListingOfTheFirstValues) {
    for (const Program& program : programs()) {
        SCOPED_TRACE(program.name);
        const Folder folder;
        const auto outcome = run_program(program.path, folder);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.err, std::string(program.name) + ": " + program.input +
                                   ": cannot open: No such file or directory\n");
        EXPECT_EQ(folder.read(program.output), program.listing_without_input);
    }
}

TEST(Failures, OutOfRangeValueLeavesTheOutputEmpty) {
    for (const Program& program : programs()) {
        SCOPED_TRACE(program.name);
        const Folder folder;
        folder.write(program.output, "old listing\r\n");
        folder.write(program.input, program.out_of_range_input);
        const auto outcome = run_program(program.path, folder);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.err, program.out_of_range_message);
        EXPECT_EQ(folder.read(program.output), "");
        EXPECT_EQ(folder.read(program.input), program.out_of_range_input);
    }
}

TEST(Failures, OutputThatIsAFolderCannotBeCreated) {
    for (const Program& program : programs()) {
        SCOPED_TRACE(program.name);
        const Folder folder;
        folder.write(program.input, program.small_input);
        std::filesystem::create_directory(folder.path() / program.output);
        const auto outcome = run_program(program.path, folder);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.err, std::string(program.name) + ": " + program.output + ": cannot create: Is a directory\n");
        EXPECT_EQ(folder.read(program.input), program.small_input);
    }
}

TEST(Failures, FullDiskIsReportedMidListingAndAtTheFinalFlush) {
    for (const Program& program : programs()) {
        for (const std::string& input : {program.large_input, program.small_input}) {
            SCOPED_TRACE(std::string(program.name) + " with input " + input);
            const Folder folder;
            folder.write(program.input, input);
            std::filesystem::create_symlink("/dev/full", folder.path() / program.output);
            const auto outcome = run_program(program.path, folder);
            EXPECT_EQ(outcome.exit_status, 1);
            EXPECT_EQ(outcome.err, std::string(program.name) + ": " + program.output +
                                       ": cannot write: No space left on device\n");
            EXPECT_EQ(folder.read(program.input), input);
        }
    }
}

TEST(Failures, InputThatCannotBeOpenedOrReadStillGivesTheFirstValuesListing) {
    for (const Program& program : programs()) {
        SCOPED_TRACE(program.name);
        {
            const Folder folder;
            std::filesystem::create_directory(folder.path() / program.input);
            const auto outcome = run_program(program.path, folder);
            EXPECT_EQ(outcome.exit_status, 1);
            EXPECT_EQ(outcome.err, program.prefix() + program.input + ": cannot read: Is a directory\n");
            EXPECT_EQ(folder.read(program.output), program.listing_without_input);
            EXPECT_TRUE(std::filesystem::is_directory(folder.path() / program.input));
        }
        {
            const Folder folder;
            std::filesystem::create_symlink("missing", folder.path() / program.input);
            const auto outcome = run_program(program.path, folder);
            EXPECT_EQ(outcome.exit_status, 1);
            EXPECT_EQ(outcome.err, program.prefix() + program.input + ": cannot open: No such file or directory\n");
            EXPECT_EQ(folder.read(program.output), program.listing_without_input);
            EXPECT_FALSE(folder.holds("missing"));
        }
    }
}

TEST(Failures, BinaryGarbageIsNoNumber) {
    constexpr char bytes[] = "\0\x01\x7f\xfe\xff\x80 5 3";
    const std::string garbage(bytes, sizeof bytes - 1);
    for (const Program& program : programs()) {
        SCOPED_TRACE(program.name);
        const Folder folder;
        folder.write(program.input, garbage);
        const auto outcome = run_program(program.path, folder);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.err, program.prefix() + program.input + ": cannot read n: no number found\n");
        EXPECT_EQ(folder.read(program.output), program.listing_without_input);
        EXPECT_EQ(folder.read(program.input), garbage);
    }
}

// 20 MB of blanks before the number: read through, in the memory of a small
// input. The blanks are written piecewise: the test process must be as small
// at both runs, since a child starts as a copy of it.
TEST(Failures, LongInputIsReadInBoundedMemory) {
    constexpr std::size_t blanks = 20 << 20;
    for (const Program& program : programs()) {
        SCOPED_TRACE(program.name);
        const Folder plain;
        plain.write(program.input, program.small_input);
        const auto plain_outcome = run_program(program.path, plain);

        const Folder padded;
        {
            std::ofstream input(padded.path() / program.input, std::ios::binary);
            const std::string piece(64 << 10, ' ');
            for (std::size_t written = 0; written < blanks; written += piece.size()) input << piece;
            input << program.small_input;
        }
        const auto outcome = run_program(program.path, padded);
        EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
        EXPECT_EQ(padded.read(program.output), plain.read(program.output));
        EXPECT_LT(outcome.peak_kib, plain_outcome.peak_kib + 1024);
        EXPECT_EQ(std::filesystem::file_size(padded.path() / program.input), blanks + program.small_input.size());
    }
}

// Killed in the middle of a long listing, a program must not look successful.
TEST(Failures, InterruptedRunEndsWithTheSignal) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const Folder folder;
        folder.write("d.in", "30");
        std::filesystem::create_symlink("/dev/null", folder.path() / "d.out");
        const auto outcome = run_program(GRAYSUBSETS_PROGRAM, folder, {{signal, std::chrono::milliseconds(200)}});
        EXPECT_EQ(outcome.exit_status, 128 + signal);
    }
}

}  // namespace
