#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sched.h>
#include <sys/resource.h>
#include <vector>

#include "programs.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/listings.hpp"
#include "tests/support/places.hpp"
#include "tests/support/running.hpp"

using testing_support::Folder;
using testing_support::run_program;

namespace {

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
// and no room reserved.
TEST(SecondRunOnTheSameFile, FailsAndLeavesTheFirstRunsFileAlone) {
    if (testing_support::testing_windows_programs) GTEST_SKIP() << "stopping a run while it writes takes POSIX signals";
    struct Case {
        const char* first_run;
        std::vector<int> cores;
    };
    for (const testing_support::Program& program : tested::all) {
        if (std::string(program.long_input).empty()) continue;
        const std::string listing = testing_support::whole(program.reference_for(program.long_input));
        const auto output = [&program](const Folder& folder) { return folder.path() / program.output_file; };
        for (const Case& c :
             {Case{"written at offsets by the threads", {}}, Case{"written in order on one core", one_usable_core()}}) {
            for (const bool first_ended_by_signal : {false, true}) {
                SCOPED_TRACE(std::string(program.name) + " " + program.long_input + ", " + c.first_run +
                             (first_ended_by_signal ? ", then ended by SIGTERM" : ""));
                bool held = false;
                // The first run ends before it is held only when its whole
                // listing is written within microseconds of its first bytes.
                for (int attempt = 0; attempt < 20 && !held; ++attempt) {
                    const Folder folder(testing_support::threaded_place());
                    folder.write(program.input_file, program.long_input);
                    testing_support::Outcome second{};
                    std::string before, after;
                    testing_support::Conditions first;
                    first.cores = c.cores;
                    first.file_size_limit = RLIM_INFINITY;
                    first.while_running = [&](int pid) {
                        held = testing_support::stopped_once_written(pid, output(folder));
                        if (!held) return;
                        before = folder.read(program.output_file);
                        // It must fail at once: one that waits for the lock
                        // would wait as long as the first run is held.
                        testing_support::Conditions at_once;
                        at_once.hang_limit = std::chrono::seconds(20);
                        second = run_program(program.path, folder, at_once);
                        after = folder.read(program.output_file);
                        if (first_ended_by_signal) ::kill(pid, SIGTERM);
                        ::kill(pid, SIGCONT);
                    };
                    const auto outcome = run_program(program.path, folder, first);
                    if (!held) continue;
                    EXPECT_EQ(second.exit_status, 1);
                    EXPECT_EQ(second.err, std::string(program.name) + ": " + program.output_file +
                                              ": cannot create: another process holds a lock on it\n");
                    testing_support::expect_same_listing(before, after);
                    const std::string file = folder.read(program.output_file);
                    if (first_ended_by_signal) {
                        EXPECT_EQ(outcome.signal, SIGTERM);
                        testing_support::expect_same_listing(listing.substr(0, file.size()), file);
                        EXPECT_LE(testing_support::blocks_past_the_end(output(folder)), 0);
                    } else {
                        EXPECT_EQ(outcome.exit_status, 0);
                        testing_support::expect_same_listing(listing, file);
                    }
                }
                EXPECT_TRUE(held) << "the first run always ended before it could be stopped";
                // One hung second run tells all.
                if (HasFailure()) return;
            }
        }
    }
}

}  // namespace
