#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "programs.hpp"
#include "tests/support/build_kinds.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/held_run.hpp"
#include "tests/support/listings.hpp"
#include "tests/support/places.hpp"
#include "tests/support/running.hpp"

using testing_support::Folder;
using testing_support::run_program;

namespace {

// A run that must fail at once: one that waits for the lock instead is told
// as hung as soon as it is seen waiting, not after the suite's own time-out.
testing_support::Conditions at_once() {
    testing_support::Conditions conditions;
    conditions.waiting_for_a_lock_is_a_hang = true;
    return conditions;
}

std::vector<int> one_usable_core() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0)
        for (int core = 0; core < CPU_SETSIZE; ++core)
            if (CPU_ISSET(core, &cores)) return {core};
    return {};
}

// A second run on the output file of a run that is writing it, threaded at
// offsets or in order by one thread (on one core): the second fails at once
// with its message and leaves every byte of the file as it was; the first
// then lists whole, or, ended by a signal, leaves the listing's first bytes
// and no room reserved. The first is held by SIGSTOP, which stops a Windows
// program under Wine too.
TEST(SecondRunOnTheSameFile, FailsAndLeavesTheFirstRunsFileAlone) {
    struct Case {
        const char* first_run;
        std::vector<int> cores;
    };
    for (const testing_support::Program& program : tested::all) {
        if (std::string(program.long_input).empty()) continue;
        const std::string listing = testing_support::whole(program.reference_for(program.long_input));
        for (const Case& c :
             {Case{"written at offsets by the threads", {}}, Case{"written in order on one core", one_usable_core()}}) {
            for (const bool first_ended_by_signal : {false, true}) {
                // Wine ends a Windows program at once on SIGTERM.
                if (first_ended_by_signal && testing_support::testing_windows_programs) continue;
                SCOPED_TRACE(std::string(program.name) + " " + program.long_input + ", " + c.first_run +
                             (first_ended_by_signal ? ", then ended by SIGTERM" : ""));
                // The first run ends, or writes its last bytes, before it is
                // held only when its whole listing is written within
                // microseconds of its first bytes. It is held only while it
                // is provably still writing: a file that holds the whole
                // listing may be one the run has closed and unlocked, its
                // process not yet gone (Wine's outlives the program for a
                // moment).
                testing_support::Outcome second{};
                std::string before, after;
                testing_support::Holding holding;
                holding.while_held = [&](int pid, const Folder& folder, const std::string& file_when_held) {
                    // It must fail at once: one that waits for the lock
                    // would wait as long as the first run is held.
                    before = file_when_held;
                    second = run_program(program.path, folder, at_once());
                    after = folder.read(program.output_file);
                    if (first_ended_by_signal) ::kill(pid, SIGTERM);
                };
                testing_support::Conditions first;
                first.cores = c.cores;
                const auto run =
                    testing_support::run_held(program, listing, testing_support::threaded_place(), first, holding);
                ASSERT_TRUE(run) << "the first run always ended, or had written its whole listing, before it could be stopped";
                EXPECT_EQ(second.exit_status, 1);
                EXPECT_EQ(second.err, std::string(program.name) + ": " + program.output_file +
                                          ": cannot create: another process holds a lock on it\n");
                testing_support::expect_same_listing(before, after);
                if (first_ended_by_signal) {
                    EXPECT_EQ(run->outcome.signal, SIGTERM);
                    testing_support::expect_same_listing(listing.substr(0, run->file.size()), run->file);
                    EXPECT_LE(testing_support::blocks_past_the_end(run->output), 0);
                } else {
                    EXPECT_EQ(run->outcome.exit_status, 0);
                    testing_support::expect_same_listing(listing, run->file);
                }
                // One hung second run tells all.
                if (HasFailure()) return;
            }
        }
    }
}

}  // namespace

// A lock that another process holds on the output file, a reader's lock
// too, keeps the run out: one message that names it, and the file as it was.
TEST(SecondRunOnTheSameFile, LockOfAnotherProcessKeepsTheRunOut) {
    if (testing_support::testing_windows_programs) GTEST_SKIP() << "a POSIX lock does not bind Windows programs";
    for (const testing_support::Program& program : tested::all) {
        SCOPED_TRACE(program.name);
        const Folder folder;
        folder.write(program.input_file, program.example_input);
        folder.write(program.output_file, "old listing\r\n");
        const int reading = ::open((folder.path() / program.output_file).c_str(), O_RDONLY);
        ASSERT_GE(reading, 0);
        struct flock read_lock {};
        read_lock.l_type = F_RDLCK;
        read_lock.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(reading, F_SETLK, &read_lock), 0);
        const auto outcome = run_program(program.path, folder, at_once());
        ::close(reading);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.err, std::string(program.name) + ": " + program.output_file +
                                   ": cannot create: another process holds a lock on it\n");
        EXPECT_EQ(folder.read(program.output_file), "old listing\r\n");
    }
}

// Only a regular file is locked: a device or a FIFO that two runs share, as
// /dev/null or a pipeline's FIFO may be, takes both. The first run is held
// past the open of its output, waiting for its input from a FIFO, while
// the second runs.
TEST(SecondRunOnTheSameFile, DeviceOrFifoSharedByTwoRunsTakesBoth) {
    if (testing_support::testing_windows_programs) GTEST_SKIP() << "/dev/null and FIFOs are POSIX";
    for (const testing_support::Program& program : tested::all) {
        for (const bool into_fifo : {false, true}) {
            SCOPED_TRACE(std::string(program.name) + (into_fifo ? " into one FIFO" : " into /dev/null"));
            const Folder shared;
            const std::filesystem::path output = into_fifo ? shared.path() / "listings" : "/dev/null";
            if (into_fifo) {
                ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0);
            }
            // Read from the start, so that neither run waits for a reader.
            const int listings = into_fifo ? ::open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
            const Folder first_folder, second_folder;
            std::filesystem::create_symlink(output, first_folder.path() / program.output_file);
            std::filesystem::create_symlink(output, second_folder.path() / program.output_file);
            second_folder.write(program.input_file, program.example_input);
            const auto input = first_folder.path() / program.input_file;
            ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
            const int input_writer = ::open(input.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(input_writer, 0);

            const auto first = testing_support::start_program(program.path, first_folder, {});
            ASSERT_TRUE(testing_support::reached_while_running(
                first.pid, [&] { return testing_support::reading_with_output_open(first.pid, output); },
                "did not wait for its input with its output open"))
                << "the first run ended before it read its input";
            const auto second = run_program(program.path, second_folder);
            EXPECT_EQ(second.exit_status, 0) << second.err;
            EXPECT_EQ(second.err, "");

            const std::string example = program.example_input;
            EXPECT_EQ(::write(input_writer, example.data(), example.size()), static_cast<ssize_t>(example.size()));
            ::close(input_writer);
            if (into_fifo) {
                // Both listings, whatever their order, until both runs close it.
                ::fcntl(listings, F_SETFL, 0);
                char drained[4096];
                while (::read(listings, drained, sizeof drained) > 0) {
                }
                ::close(listings);
            }
            const auto outcome = testing_support::wait_for(first);
            EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
        }
    }
}
