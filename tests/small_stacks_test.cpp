#include <gtest/gtest.h>

#include "programs.hpp"

using testing_support::Folder;
using testing_support::Program;

namespace {

// Under every stack limit from 16 to 128 KiB, each program's small and
// large listings whole, and the first MiB of its largest (the deepest
// recursions, the fullest tables): a run cannot start at all (the loader's
// stack runs out before the program makes its output file), or refuses in
// one message, or lists as the reference does; it never dies part way. From
// 32 KiB on, every run lists.
TEST(SmallStacks, EveryRunListsOrSaysWhy) {
    if (testing_support::testing_windows_programs) GTEST_SKIP() << "a stack limit is a POSIX resource limit";
    if (testing_support::sanitized) GTEST_SKIP() << "the sanitizers' own stack frames are far larger";
    if (testing_support::testing_emulated_programs) GTEST_SKIP() << "the emulator runs on the same stack";
    static constexpr std::uint64_t every_run_fits = 32 << 10;
    for (std::uint64_t limit = 16 << 10; limit <= 128 << 10 && !HasFailure(); limit += 8 << 10) {
        testing_support::Conditions conditions;
        conditions.stack_limit = limit;
        // A run that did not list: one message, or no start at all.
        const auto expect_said_why = [limit](const Program& program, const testing_support::Outcome& outcome,
                                             bool output_made) {
            EXPECT_LT(limit, every_run_fits);
            if (outcome.exit_status == 1) {
                EXPECT_EQ(outcome.err.rfind(std::string(program.name) + ": ", 0), 0u) << outcome.err;
                EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
            } else {
                EXPECT_FALSE(output_made) << "ended by signal " << outcome.signal << " once it had made its output file";
            }
        };
        for (const Program& program : tested::all) {
            for (const std::string input : {program.example_input, program.large_input}) {
                SCOPED_TRACE(std::string(program.name) + " " + input + " under a stack limit of " +
                             std::to_string(limit >> 10) + " KiB");
                const Folder folder;
                folder.write(program.input_file, input);
                const auto outcome = testing_support::run_program(program.path, folder, conditions);
                if (outcome.exit_status == 0) {
                    EXPECT_EQ(outcome.err, "");
                    testing_support::expect_same_listing(testing_support::whole(program.reference_for(input)),
                                                         folder.read(program.output_file));
                } else {
                    expect_said_why(program, outcome, folder.holds(program.output_file));
                }
            }
            for (const std::string& input : program.largest_inputs) {
                SCOPED_TRACE(std::string(program.name) + " " + input + " under a stack limit of " +
                             std::to_string(limit >> 10) + " KiB");
                testing_support::StreamOptions options;
                options.most_bytes = 1 << 20;
                options.conditions = conditions;
                const auto compared = testing_support::compare_streamed(program, input, program.reference_for(input), options);
                // Cut off after its first MiB, a run is killed by the comparison.
                if (compared.bytes == options.most_bytes || compared.outcome.exit_status == 0) {
                    EXPECT_EQ(compared.difference, "");
                } else {
                    expect_said_why(program, compared.outcome, compared.bytes > 0);
                }
            }
        }
    }
}

}  // namespace
