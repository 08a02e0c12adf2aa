#include <gtest/gtest.h>

#include <filesystem>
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
        }
    }
}

}  // namespace
