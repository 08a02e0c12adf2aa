#include <gtest/gtest.h>

#include <sstream>

#include "programs.hpp"
#include "reference_listings.hpp"

using testing_support::Folder;
using testing_support::Program;

namespace {

std::string reference_listing(const Program& program, const std::string& input) {
    std::istringstream numbers(input);
    int n = 0;
    int k = 0;
    numbers >> n >> k;
    const std::string name = program.name;
    if (name == "partitions") return reference::partitions(n);
    if (name == "subsets") return reference::side_by_side_lines(reference::subsets_in_lexicographic_order(n));
    if (name == "graysubsets") return reference::whole(reference::gray_code_lines(n));
    return reference::whole(reference::combination_lines(n, k));
}

// Under every stack limit from 16 to 128 KiB, small listings, threaded ones
// and the deepest recursion: a run cannot start at all (the loader's stack
// runs out before the program makes its output file), or refuses in one
// message, or writes its whole listing; it never dies part way. From 32 KiB
// on, every run lists whole.
TEST(SmallStacks, EveryRunListsWholeOrSaysWhy) {
    if (testing_support::testing_windows_programs) GTEST_SKIP() << "a stack limit is a POSIX resource limit";
    if (testing_support::sanitized) GTEST_SKIP() << "the sanitizers' own stack frames are far larger";
    if (testing_support::testing_emulated_programs) GTEST_SKIP() << "the emulator runs on the same stack";
    struct Case {
        const Program& program;
        std::string input;
        std::string listing;
    };
    std::vector<Case> cases;
    for (const Program& program : tested::all)
        for (const std::string input : {program.example_input, program.large_input})
            cases.push_back({program, input, reference_listing(program, input)});
    cases.push_back({tested::combinations, "200 200", reference_listing(tested::combinations, "200 200")});
    constexpr std::uint64_t every_run_fits = 32 << 10;
    for (std::uint64_t limit = 16 << 10; limit <= 128 << 10 && !HasFailure(); limit += 8 << 10) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.program.name) + " " + c.input + " under a stack limit of " +
                         std::to_string(limit >> 10) + " KiB");
            const Folder folder;
            folder.write(c.program.input_file, c.input);
            testing_support::Conditions conditions;
            conditions.stack_limit = limit;
            const auto outcome = testing_support::run_program(c.program.path, folder, conditions);
            if (outcome.exit_status == 0) {
                EXPECT_EQ(outcome.err, "");
                testing_support::expect_same_listing(c.listing, folder.read(c.program.output_file));
                continue;
            }
            EXPECT_LT(limit, every_run_fits);
            if (outcome.exit_status == 1) {
                EXPECT_EQ(outcome.err.rfind(std::string(c.program.name) + ": ", 0), 0u) << outcome.err;
                EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
            } else {
                EXPECT_FALSE(folder.holds(c.program.output_file)) << "ended by signal " << outcome.signal
                                                                  << " once it had made its output file";
            }
        }
    }
}

}  // namespace
