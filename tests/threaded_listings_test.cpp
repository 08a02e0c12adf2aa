#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "programs.hpp"
#include "tests/support/build_kinds.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/held_run.hpp"
#include "tests/support/listings.hpp"
#include "tests/support/places.hpp"
#include "tests/support/running.hpp"
#include "tests/support/shell.hpp"
#include "tests/support/threads.hpp"

using testing_support::Folder;
using testing_support::Program;
using testing_support::quoted;
using testing_support::run_program;
using testing_support::whole;

namespace {

// Every program's long listing, of many ranges of sizes from a line to a
// MiB, written into a regular file by several threads at once, and its
// large one, which one thread writes: the file is the reference byte for
// byte. The thread-checking build writes every listing with threads.
TEST(ThreadedListings, FilesWrittenByThreadsAreTheReference) {
    for (const Program& program : tested::all) {
        for (const std::string input : {program.long_input, program.large_input}) {
            if (input.empty()) continue;
            SCOPED_TRACE(std::string(program.name) + " " + input);
            testing_support::expect_same_listing(whole(program.reference_for(input)),
                                                 testing_support::listing_of(program, input));
        }
    }
}

// The threads only make the run faster: where none can be started (a limit
// on the memory the program may map), the listing is the same and the run
// succeeds.
TEST(ThreadedListings, ThreadsThatCannotStartLeaveTheListingAsItIs) {
    if (testing_support::testing_windows_programs) GTEST_SKIP() << "an address-space limit is a POSIX resource limit";
    if (testing_support::sanitized) GTEST_SKIP() << "the sanitizers map far more than the limit";
    if (testing_support::testing_emulated_programs)
        GTEST_SKIP() << "the emulator maps memory of its own, far more than the limit leaves";
    for (const Program& program : tested::all) {
        if (std::string(program.long_input).empty()) continue;
        SCOPED_TRACE(std::string(program.name) + " " + program.long_input);
        const Folder folder(testing_support::threaded_place());
        folder.write(program.input_file, program.long_input);
        testing_support::Conditions conditions;
        conditions.address_space_limit = 12 << 20;
        const auto outcome = run_program(program.path, folder, conditions);
        EXPECT_EQ(outcome.exit_status, 0);
        EXPECT_EQ(outcome.err, "");
        testing_support::expect_same_listing(whole(program.reference_for(program.long_input)),
                                             folder.read(program.output_file));
    }
}

// A write that fails while the threads write a listing that fitted the file
// when the run began: the run is stopped once its first bytes are in, its
// file-size limit lowered from outside a MiB past what the file holds, and
// let go. One message, exit 1, and the file is cut to the listing's first
// bytes that were all written, with no hole and no room past it: as many as
// it held in a row when it was stopped, at least.
TEST(ThreadedListings, WriteFailingWhileTheThreadsWriteLeavesTheListingsFirstBytes) {
    if (testing_support::testing_windows_programs) GTEST_SKIP() << "a file size limit is a POSIX resource limit";
    for (const Program& program : tested::all) {
        if (std::string(program.long_input).empty()) continue;
        SCOPED_TRACE(std::string(program.name) + " " + program.long_input);
        const std::string listing = whole(program.reference_for(program.long_input));
        // A run counts once it is stopped with more than that MiB still to
        // write; on a busy machine it may have written all before it is
        // stopped, and then runs again.
        std::uint64_t lowered_to = 0;
        testing_support::Holding holding;
        holding.still_to_write = 1 << 20;
        holding.while_held = [&lowered_to](int pid, const Folder&, const std::string& file_when_held) {
            lowered_to = file_when_held.size() + (1 << 20);
            const rlimit lowered{lowered_to, RLIM_INFINITY};
            EXPECT_EQ(::prlimit(pid, RLIMIT_FSIZE, &lowered, nullptr), 0);
        };
        const auto run = testing_support::run_held(program, listing, testing_support::threaded_place(), {}, holding);
        ASSERT_TRUE(run) << "every run had written its listing before it could be stopped";
        EXPECT_EQ(run->outcome.exit_status, 1);
        EXPECT_EQ(run->outcome.err,
                  std::string(program.name) + ": " + program.output_file + ": cannot write: File too large\n");
        EXPECT_LE(run->file.size(), lowered_to);
        EXPECT_GE(run->file.size(), run->in_a_row_when_held);
        testing_support::expect_listing_prefix(program.reference_for(program.long_input), run->file);
        EXPECT_LE(testing_support::blocks_past_the_end(run->output), 0);
    }
}

// A listing that the file-size limit leaves room for, to its last byte, is
// one that the file takes whole: written by the threads of the rule, under a
// soft limit of exactly its size and of twice it, whatever the hard limit.
TEST(ThreadedListings, ListingWithinTheFileSizeLimitGetsTheThreadsOfTheRule) {
    if (const std::string why = testing_support::why_threads_are_not_counted(); !why.empty()) GTEST_SKIP() << why;
    const auto ext4 = testing_support::ext4_place();
    if (!ext4) GTEST_SKIP() << testing_support::no_ext4_here();
    const std::size_t cores = testing_support::usable_cores().size();
    for (const Program& program : tested::all) {
        if (std::string(program.long_input).empty()) continue;
        const std::uint64_t size = whole(program.reference_for(program.long_input)).size();
        for (const std::uint64_t limit : {size, 2 * size}) {
            SCOPED_TRACE(std::string(program.name) + " " + program.long_input + " under a soft limit of " +
                         std::to_string(limit) + " bytes");
            const testing_support::Traced run = testing_support::traced_run(program, program.long_input, *ext4, {}, limit);
            EXPECT_EQ(run.bytes, size);
            EXPECT_EQ(run.threads_started + 1, testing_support::threads_by_the_rule(size, frame::system::FileSystem::ext4, cores));
        }
    }
}

// The threads follow the cores the process may run on (its affinity), not
// the machine's: pinned to one core a run starts no thread beside its own,
// pinned to two at most one more, unpinned as many as the rule gives for the
// cores it has.
TEST(ThreadedListings, ThreadsFollowTheAffinity) {
    if (const std::string why = testing_support::why_threads_are_not_counted(); !why.empty()) GTEST_SKIP() << why;
    if (testing_support::testing_other_posix_programs)
        GTEST_SKIP() << "other POSIX systems have no portable call for the affinity, so there the threads follow all cores";
    const auto ext4 = testing_support::ext4_place();
    if (!ext4) GTEST_SKIP() << testing_support::no_ext4_here();
    const std::vector<int> cores = testing_support::usable_cores();
    for (const Program& program : tested::all) {
        if (std::string(program.long_input).empty()) continue;
        SCOPED_TRACE(std::string(program.name) + " " + program.long_input);
        for (const std::size_t pinned : {std::size_t{1}, std::size_t{2}, cores.size()}) {
            if (pinned > cores.size()) continue;
            SCOPED_TRACE("on " + std::to_string(pinned) + " cores");
            const testing_support::Traced run = testing_support::traced_run(program, program.long_input, *ext4,
                                          pinned < cores.size() ? std::vector<int>(cores.begin(), cores.begin() + pinned)
                                                                : std::vector<int>{});
            EXPECT_EQ(run.threads_started + 1, testing_support::threads_by_the_rule(run.bytes, frame::system::FileSystem::ext4, pinned));
        }
    }
}

}  // namespace
