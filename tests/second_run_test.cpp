#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include "programs.hpp"
#include "reference_listings.hpp"

using testing_support::Folder;
using testing_support::run_program;

namespace {

// Stops a started program with SIGSTOP as soon as its output file has bytes;
// true once it is stopped, false when it had ended before. Its end is looked
// at without reaping it: run_program does that.
bool stopped_once_written(int pid, const std::filesystem::path& output) {
    for (;;) {
        siginfo_t ended{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid)
            return false;
        std::error_code missing;
        const auto size = std::filesystem::file_size(output, missing);
        if (!missing && size > 0) break;
    }
    ::kill(pid, SIGSTOP);
    siginfo_t state{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &state, WSTOPPED | WEXITED | WNOWAIT) == 0 &&
           state.si_code == CLD_STOPPED;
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
// and no room reserved.
TEST(SecondRunOnTheSameFile, FailsAndLeavesTheFirstRunsFileAlone) {
    if (testing_support::testing_windows_programs) GTEST_SKIP() << "stopping a run while it writes takes POSIX signals";
    const std::string listing = reference::blank_after_each_member_lines(reference::gray_codes(21));
    struct Case {
        const char* first_run;
        std::vector<int> cores;
    };
    for (const Case& c : {Case{"written at offsets by the threads", {}}, Case{"written in order on one core", one_usable_core()}}) {
        for (const bool first_ended_by_signal : {false, true}) {
            SCOPED_TRACE(std::string(c.first_run) + (first_ended_by_signal ? ", then ended by SIGTERM" : ""));
            bool held = false;
            // The first run ends before it is held only when its whole
            // listing is written within microseconds of its first bytes.
            for (int attempt = 0; attempt < 20 && !held; ++attempt) {
                const Folder folder;
                folder.write("d.in", "21");
                testing_support::Outcome second{};
                std::string before, after;
                testing_support::Conditions first;
                first.cores = c.cores;
                first.file_size_limit = RLIM_INFINITY;
                first.while_running = [&](int pid) {
                    held = stopped_once_written(pid, folder.path() / "d.out");
                    if (!held) return;
                    before = folder.read("d.out");
                    second = run_program(GRAYSUBSETS_PROGRAM, folder);
                    after = folder.read("d.out");
                    if (first_ended_by_signal) ::kill(pid, SIGTERM);
                    ::kill(pid, SIGCONT);
                };
                const auto outcome = run_program(GRAYSUBSETS_PROGRAM, folder, first);
                if (!held) continue;
                EXPECT_EQ(second.exit_status, 1);
                EXPECT_EQ(second.err, "graysubsets: d.out: cannot create: another run is writing it\n");
                testing_support::expect_same_listing(before, after);
                const std::string file = folder.read("d.out");
                if (first_ended_by_signal) {
                    EXPECT_EQ(outcome.signal, SIGTERM);
                    testing_support::expect_same_listing(listing.substr(0, file.size()), file);
                    EXPECT_LE(testing_support::blocks_past_the_end(folder.path() / "d.out"), 0);
                } else {
                    EXPECT_EQ(outcome.exit_status, 0);
                    testing_support::expect_same_listing(listing, file);
                }
            }
            EXPECT_TRUE(held) << "the first run always ended before it could be stopped";
        }
    }
}

}  // namespace
