#include <gtest/gtest.h>

#include <filesystem>

#include "programs.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/running.hpp"

using testing_support::Folder;
using testing_support::Program;

namespace {

// Each program's largest inputs, at the far edges of its ranges, run to the
// end: the recursions at their deepest and the tables at their fullest. The
// listings go to /dev/null.
TEST(LargestListings, RunToTheEndWithoutComplaint) {
    for (const Program& program : tested::all) {
        for (const std::string& input : program.largest_inputs) {
            SCOPED_TRACE(std::string(program.name) + " " + input);
            const Folder folder;
            folder.write(program.input_file, input);
            std::filesystem::create_symlink("/dev/null", folder.path() / program.output_file);
            const auto outcome = testing_support::run_program(program.path, folder);
            EXPECT_EQ(outcome.exit_status, 0);
            EXPECT_EQ(outcome.err, "");
        }
    }
}

}  // namespace
