#include <gtest/gtest.h>

#include <filesystem>

#include "programs.hpp"

using testing_support::Folder;
using testing_support::run_program;

using testing_support::Program;

namespace {

// The largest value of every range runs to its end: the recursions at their
// deepest and the tables at their fullest. The listings go to /dev/null.
TEST(LargestListings, RunToTheEndWithoutComplaint) {
    struct Case {
        const Program& program;
        const char* input;
    };
    for (const Case& c : {
             Case{tested::partitions, "10"},
             Case{tested::subsets, "20"},
             Case{tested::graysubsets, "30"},
             Case{tested::combinations, "200 200"},
             Case{tested::combinations, "32767 1"},
             Case{tested::combinations, "32767 2"},
             Case{tested::combinations, "200 199"},
         }) {
        SCOPED_TRACE(std::string(c.program.name) + " " + c.input);
        const Folder folder;
        folder.write(c.program.input_file, c.input);
        std::filesystem::create_symlink("/dev/null", folder.path() / c.program.output_file);
        const auto outcome = run_program(c.program.path, folder);
        EXPECT_EQ(outcome.exit_status, 0);
        EXPECT_EQ(outcome.err, "");
    }
}

}  // namespace
