#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs.hpp"
#include "tests/support/build_kinds.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/listings.hpp"
#include "tests/support/places.hpp"
#include "tests/support/running.hpp"

using testing_support::Folder;
using testing_support::Program;

namespace {

// Under a stack limit of 12 KiB (below the least that the C library gives a
// thread, so the limit it keeps for the threads is not the one set) and every
// one from 16 to 128 KiB, each program's small listing
// whole, and the first MiB of its largest (the deepest recursions, the
// fullest tables), into files: from 32 KiB on, every run lists; below it a
// run refuses in one message before it touches a file, or cannot start at
// all (the loader's stack runs out, or the system refuses to start a program
// with so little), and the runs there are repeated, since
// where a stack begins moves from run to run. At 32 KiB the long listings,
// which threads write (their stacks follow the limit too), list whole.
TEST(SmallStacks, EveryRunListsOrSaysWhy) {
    if (testing_support::testing_windows_programs) GTEST_SKIP() << "a stack limit is a POSIX resource limit";
    if (testing_support::sanitized) GTEST_SKIP() << "the sanitizers' own stack frames are far larger";
    if (testing_support::testing_emulated_programs) GTEST_SKIP() << "the emulator runs on the same stack";
    constexpr std::uint64_t every_run_fits = 32 << 10;
    constexpr std::uint64_t first_bytes = 1 << 20;
    std::vector<std::uint64_t> limits = {12 << 10};
    for (std::uint64_t limit = 16 << 10; limit <= 128 << 10; limit += 8 << 10) limits.push_back(limit);
    for (const std::uint64_t limit : limits) {
        if (HasFailure()) break;
        for (const Program& program : tested::all) {
            std::vector<std::string> inputs = {program.example_input};
            inputs.insert(inputs.end(), program.largest_inputs.begin(), program.largest_inputs.end());
            if (limit == every_run_fits && !std::string(program.long_input).empty()) inputs.push_back(program.long_input);
            for (const std::string& input : inputs) {
                const bool whole_listing = input == program.example_input || input == program.long_input;
                for (int run = 0; run < (limit < every_run_fits ? 4 : 1); ++run) {
                    SCOPED_TRACE(std::string(program.name) + " " + input + " under a stack limit of " +
                                 std::to_string(limit >> 10) + " KiB");
                    const Folder folder(testing_support::threaded_place());
                    folder.write(program.input_file, input);
                    testing_support::Conditions conditions;
                    conditions.stack_limit = limit;
                    if (!whole_listing) conditions.file_size_limit = first_bytes;
                    const auto outcome = testing_support::run_program(program.path, folder, conditions);
                    if (limit < every_run_fits) {
                        if (outcome.exit_status == 1) {
                            EXPECT_EQ(outcome.err, std::string(program.name) + ": cannot start: the stack limit is " +
                                                       std::to_string(limit >> 10) +
                                                       " KiB, below the 32 KiB that a run needs\n");
                        } else {
                            // Ended by the loader's overflow, or not started
                            // (the runner's 127 for an exec the system refused).
                            EXPECT_TRUE(outcome.signal != 0 || outcome.exit_status == 127)
                                << "exit status " << outcome.exit_status;
                        }
                        EXPECT_FALSE(folder.holds(program.output_file));
                        continue;
                    }
                    const std::string file = folder.read(program.output_file);
                    if (outcome.exit_status == 0) {
                        EXPECT_EQ(outcome.err, "");
                        testing_support::expect_same_listing(testing_support::whole(program.reference_for(input)), file);
                    } else {
                        // Stopped by the file-size limit, the run's first MiB.
                        EXPECT_FALSE(whole_listing);
                        EXPECT_EQ(outcome.err, std::string(program.name) + ": " + program.output_file +
                                                   ": cannot write: File too large\n");
                        EXPECT_EQ(file.size(), first_bytes);
                        testing_support::expect_listing_prefix(program.reference_for(input), file);
                    }
                }
            }
        }
    }
}

}  // namespace
