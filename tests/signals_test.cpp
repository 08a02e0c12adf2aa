#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <sys/resource.h>

#include "programs.hpp"
#include "reference_listings.hpp"

using testing_support::Folder;
using testing_support::run_program;
using testing_support::testing_windows_programs;

namespace {

std::string name_of(int signal) { return std::string(::strsignal(signal)) + " (" + std::to_string(signal) + ")"; }

// Each signal reaches a run held at its first full FIFO, its write waiting
// for the reader: the run ends by that very signal (not by an exit status
// that looks like it) and says nothing, and what came through is the
// listing's first bytes. Started with the signal ignored, as a background
// job of a shell starts with SIGINT and SIGQUIT ignored and nohup with
// SIGHUP, the run ignores it and lists whole.
TEST(SignalsEndingARun, EndItByThemselvesUnlessIgnoredAtStart) {
    if (testing_windows_programs) GTEST_SKIP() << "signals are POSIX; Wine turns SIGINT into a console event";
    for (const int signal : testing_support::stop_signals()) {
        for (const bool ignored : {false, true}) {
            SCOPED_TRACE(name_of(signal) + (ignored ? ", ignored at start" : ""));
            testing_support::StreamOptions options;
            if (ignored) options.conditions.ignored_signals = {signal};
            options.while_held = [signal](int pid) { ::kill(pid, signal); };
            const auto compared = testing_support::compare_streamed(GRAYSUBSETS_PROGRAM, "d.in", "16", "d.out",
                                                                     reference::gray_code_lines(16), options);
            if (ignored) {
                EXPECT_EQ(compared.difference, "");
                EXPECT_EQ(compared.outcome.exit_status, 0);
            } else {
                EXPECT_EQ(compared.difference.rfind("the listing ends at byte", 0), 0u) << compared.difference;
                EXPECT_EQ(compared.outcome.signal, signal);
            }
            EXPECT_EQ(compared.outcome.err, "");
        }
    }
}

// graysubsets for n in `folder`, with no file-size limit (so that the
// threads write it), sent `signal` after `after`.
testing_support::Outcome gray_code_run_interrupted(const Folder& folder, int n, int signal,
                                                   std::chrono::microseconds after) {
    folder.write("d.in", std::to_string(n));
    testing_support::Conditions conditions;
    conditions.file_size_limit = RLIM_INFINITY;
    conditions.interruption = {signal, after};
    return run_program(GRAYSUBSETS_PROGRAM, folder, conditions);
}

// Each signal at moments spread over a threaded run on ext4 (drawn the same
// way on every run, landing wherever the program then is): the run ends by
// the signal, or had ended whole before it; the file holds the listing's
// first bytes, with no hole; no room stays reserved past its end.
TEST(SignalsEndingARun, LeaveTheListingsFirstBytesAndNoRoomReserved) {
    if (testing_windows_programs) GTEST_SKIP() << "signals are POSIX";
    const auto ext4 = testing_support::ext4_place();
    if (!ext4) GTEST_SKIP() << testing_support::no_ext4_here();
    const Folder folder(*ext4);
    const std::string listing = reference::blank_after_each_member_lines(reference::gray_codes(21));
    std::mt19937 random(20261224);
    std::uniform_int_distribution<int> microseconds(0, 30'000);
    for (const int signal : testing_support::stop_signals()) {
        for (int run = 0; run < 3 && !HasFailure(); ++run) {
            const std::chrono::microseconds after(microseconds(random));
            SCOPED_TRACE(name_of(signal) + " after " + std::to_string(after.count()) + " us");
            const auto outcome = gray_code_run_interrupted(folder, 21, signal, after);
            // A signal that came before the program started leaves no file.
            if (!folder.holds("d.out")) continue;
            const std::string file = folder.read("d.out");
            if (outcome.exit_status == 0) {
                testing_support::expect_same_listing(listing, file);
            } else {
                EXPECT_EQ(outcome.signal, signal);
                EXPECT_EQ(outcome.err, "");
                testing_support::expect_same_listing(listing.substr(0, file.size()), file);
            }
            EXPECT_LE(testing_support::blocks_past_the_end(folder.path() / "d.out"), 0);
            std::filesystem::remove(folder.path() / "d.out");
        }
    }
}

// SIGKILL leaves no chance to give the room back: at most one reservation
// window (128 MiB) stays past the end of the file, wherever the run was.
TEST(SignalsEndingARun, SigkillLeavesAtMostOneWindowReserved) {
    if (testing_windows_programs) GTEST_SKIP() << "signals are POSIX";
    const auto ext4 = testing_support::ext4_place();
    if (!ext4) GTEST_SKIP() << testing_support::no_ext4_here();
    constexpr long long reservation_window = 128 << 20;
    const Folder folder(*ext4);
    std::mt19937 random(20261224);
    std::uniform_int_distribution<int> microseconds(0, 40'000);
    for (int run = 0; run < 8; ++run) {
        const std::chrono::microseconds after(microseconds(random));
        SCOPED_TRACE("killed after " + std::to_string(after.count()) + " us");
        const auto outcome = gray_code_run_interrupted(folder, 24, SIGKILL, after);
        const auto output = folder.path() / "d.out";
        if (!folder.holds("d.out")) continue;
        EXPECT_TRUE(outcome.signal == SIGKILL || outcome.exit_status == 0) << outcome.exit_status;
        EXPECT_LE(testing_support::blocks_past_the_end(output) * 4096, reservation_window);
        std::filesystem::remove(output);
    }
}

}  // namespace
