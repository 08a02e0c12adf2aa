#include <gtest/gtest.h>

#include <filesystem>

#include "program_runner.hpp"

using testing_support::Folder;
using testing_support::run_program;

namespace {

// The largest value of every range runs to its end: the recursions at their
// deepest and the tables at their fullest. The listings go to /dev/null.
TEST(LargestListings, RunToTheEndWithoutComplaint) {
    struct Case {
        std::string program;
        const char* input_file;
        const char* output_file;
        const char* input;
    };
    for (const Case& c : {
             Case{PARTITIONS_PROGRAM, "e.in", "e.out", "10"},
             Case{SUBSETS_PROGRAM, "c.in", "c.out", "20"},
             Case{GRAYSUBSETS_PROGRAM, "d.in", "d.out", "30"},
             Case{COMBINATIONS_PROGRAM, "b.in", "b.out", "200 200"},
             Case{COMBINATIONS_PROGRAM, "b.in", "b.out", "32767 1"},
             Case{COMBINATIONS_PROGRAM, "b.in", "b.out", "32767 2"},
             Case{COMBINATIONS_PROGRAM, "b.in", "b.out", "200 199"},
         }) {
        SCOPED_TRACE(c.program + " " + c.input);
        const Folder folder;
        folder.write(c.input_file, c.input);
        std::filesystem::create_symlink("/dev/null", folder.path() / c.output_file);
        const auto outcome = run_program(c.program, folder);
        EXPECT_EQ(outcome.exit_status, 0);
        EXPECT_EQ(outcome.err, "");
    }
}

}  // namespace
