#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "programs.hpp"
#include "tests/support/build_kinds.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/held_run.hpp"
#include "tests/support/listings.hpp"
#include "tests/support/places.hpp"
#include "tests/support/running.hpp"
#include "tests/support/stop_signals.hpp"
#include "tests/support/threads.hpp"

using testing_support::Folder;
using testing_support::Program;
using testing_support::run_program;
using testing_support::testing_windows_programs;

namespace {

// A run of `input` in `folder`, with no file-size limit (so that the
// threads write it), sent `signal` after `after`.
testing_support::Outcome run_interrupted(const Program& program, const std::string& input, const Folder& folder,
                                         int signal, std::chrono::microseconds after) {
    folder.write(program.input_file, input);
    testing_support::Conditions conditions;
    conditions.file_size_limit = RLIM_INFINITY;
    conditions.interruption = {signal, after};
    return run_program(program.path, folder, conditions);
}

// A stopped run shows its cut only when its file is not the whole listing:
// on a busy machine it may write its last bytes before the signal comes.
std::function<bool(const testing_support::HeldRun&)> shows_a_cut(const std::string& listing) {
    return [&listing](const testing_support::HeldRun& run) { return run.file != listing; };
}

// A held run ended by `signal` (under Wine, as Ctrl-C ends a Windows
// program), saying nothing, its file the listing's first bytes with no room
// reserved past its end.
void expect_ended_by(int signal, const testing_support::HeldRun& run, const std::string& listing) {
    if (testing_windows_programs) {
        EXPECT_EQ(run.outcome.exit_status, testing_support::control_c_exit_under_wine);
    } else {
        EXPECT_EQ(run.outcome.signal, signal) << "exit status " << run.outcome.exit_status;
    }
    EXPECT_EQ(run.outcome.err, "");
    testing_support::expect_same_listing(listing.substr(0, run.file.size()), run.file);
    EXPECT_LE(testing_support::blocks_past_the_end(run.output), 0);
}

// Each signal at moments spread over each long threaded run on ext4 (drawn
// the same way on every run, landing wherever the program then is, its
// start among them): the run ends by the signal, or had ended whole before
// it, never with status 0 otherwise; the file holds the listing's first
// bytes, with no hole; no room stays reserved past its end. Under Wine, the
// SIGINT that comes as a console's Ctrl-C, whose moments fall mostly in
// Wine's start of the program, before any file is touched.
TEST(SignalsEndingARun, LeaveTheListingsFirstBytesAndNoRoomReserved) {
    const auto ext4 = testing_support::ext4_place();
    if (!ext4) GTEST_SKIP() << testing_support::no_ext4_here();
    const std::vector<int> signals =
        testing_windows_programs ? std::vector{SIGINT} : testing_support::stop_signals_sampled();
    const int runs = testing_windows_programs ? 16 : 2;
    std::mt19937 random(20261224);
    std::uniform_int_distribution<int> microseconds(0, 30'000);
    for (const Program& program : tested::all) {
        if (std::string(program.long_input).empty()) continue;
        const Folder folder(*ext4);
        const std::string listing = testing_support::whole(program.reference_for(program.long_input));
        const auto output = folder.path() / program.output_file;
        for (const int signal : signals) {
            for (int run = 0; run < runs && !HasFailure(); ++run) {
                const std::chrono::microseconds after(microseconds(random));
                SCOPED_TRACE(std::string(program.name) + ", " + testing_support::name_of(signal) + " after " +
                             std::to_string(after.count()) + " us");
                const auto outcome = run_interrupted(program, program.long_input, folder, signal, after);
                // A signal that came before the program created its file.
                const bool made = folder.holds(program.output_file);
                const std::string file = made ? folder.read(program.output_file) : "";
                if (outcome.exit_status == 0) {
                    testing_support::expect_same_listing(listing, file);
                } else {
                    if (testing_windows_programs && outcome.signal == 0) {
                        EXPECT_EQ(outcome.exit_status, testing_support::control_c_exit_under_wine);
                    } else {
                        EXPECT_EQ(outcome.signal, signal);
                    }
                    EXPECT_EQ(outcome.err, "");
                    testing_support::expect_same_listing(listing.substr(0, file.size()), file);
                }
                if (!made) continue;
                EXPECT_LE(testing_support::blocks_past_the_end(output), 0);
                std::filesystem::remove(output);
            }
        }
    }
}

// Every signal that ends a run, each sent to a long run that the threads
// write at offsets (on ext4, with room reserved ahead, where there is ext4),
// stopped once its first bytes are in and let go: the run ends by that very
// signal, says nothing, and leaves the listing's first bytes, with no hole
// and no room past the end of the file, nor fewer of those bytes than it
// held in a row when it was stopped. Under Wine, SIGINT sent to a Windows
// program's process comes to it as a console's Ctrl-C, the one control event
// that Wine delivers; the run ends as Ctrl-C ends a Windows program.
TEST(SignalsEndingARun, EachIsHeldUntilTheFileIsCutToItsFirstBytes) {
    const std::filesystem::path place = testing_support::ext4_place().value_or(testing_support::threaded_place());
    const std::vector<int> signals = testing_windows_programs ? std::vector{SIGINT} : testing_support::stop_signals();
    for (const Program& program : tested::all) {
        if (std::string(program.long_input).empty()) continue;
        const std::string listing = testing_support::whole(program.reference_for(program.long_input));
        for (const int signal : signals) {
            SCOPED_TRACE(std::string(program.name) + ", " + testing_support::name_of(signal));
            testing_support::Holding holding;
            holding.while_held = [signal](int pid, const Folder&, const std::string&) { ::kill(pid, signal); };
            holding.shows_it = shows_a_cut(listing);
            const auto run = testing_support::run_held(program, listing, place, {}, holding);
            ASSERT_TRUE(run) << "the run always ended, or wrote its last bytes, before it could be stopped";
            expect_ended_by(signal, *run, listing);
            EXPECT_GE(run->file.size(), run->in_a_row_when_held);
            if (HasFailure()) return;
        }
    }
}

// Whether the process has taken `signal`: no longer pending for it as a
// whole (a thread of it has it, or it has ended).
bool taken(int pid, int signal) {
    siginfo_t ended{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid)
        return true;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("ShdPnd:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) == 0;
    return true;
}

// A signal that comes again while a run is being stopped by the first (a
// second Ctrl-C, SIGTERM twice, or another signal after it) changes
// nothing: the run ends by the first once its file is cut to the listing's
// first bytes, with no hole and no room past its end. Each long run is
// stopped once its first bytes are in and sent the first signal, let go,
// and sent the second once the first is taken. Under Wine, SIGINT twice:
// two Ctrl-C.
TEST(SignalsEndingARun, SignalThatComesAgainWhileTheFirstIsHandledChangesNothing) {
    struct Twice {
        int first;
        int second;
    };
    // Under ThreadSanitizer, and under the emulator, a SIGINT after a
    // SIGTERM that the runtime or the emulator holds back reaches the
    // handler first (the lower number), so there the two signals are the
    // same.
    const std::vector<Twice> cases =
        testing_windows_programs ? std::vector<Twice>{{SIGINT, SIGINT}}
        : testing_support::thread_sanitized || testing_support::testing_emulated_programs
            ? std::vector<Twice>{{SIGINT, SIGINT}, {SIGTERM, SIGTERM}}
            : std::vector<Twice>{{SIGINT, SIGINT}, {SIGTERM, SIGTERM}, {SIGTERM, SIGINT}};
    const std::filesystem::path place = testing_support::ext4_place().value_or(testing_support::threaded_place());
    for (const Program& program : tested::all) {
        if (std::string(program.long_input).empty()) continue;
        const std::string listing = testing_support::whole(program.reference_for(program.long_input));
        for (const Twice& signals : cases) {
            SCOPED_TRACE(std::string(program.name) + ", " + testing_support::name_of(signals.first) + " then " +
                         testing_support::name_of(signals.second));
            testing_support::Holding holding;
            holding.while_held = [&signals](int pid, const Folder&, const std::string&) {
                ::kill(pid, signals.first);
                ::kill(pid, SIGCONT);
                while (!taken(pid, signals.first)) std::this_thread::yield();
                ::kill(pid, signals.second);
            };
            holding.shows_it = shows_a_cut(listing);
            const auto run = testing_support::run_held(program, listing, place, {}, holding);
            ASSERT_TRUE(run) << "the run always ended, or wrote its last bytes, before it could be stopped";
            expect_ended_by(signals.first, *run, listing);
            if (HasFailure()) return;
        }
    }
}

// The signals that a run neither holds nor leaves at their defaults: the
// two that the GNU C library keeps for itself below SIGRTMIN, which no
// program can catch, and SIGXFSZ, which a run ignores so that a write past
// the file-size limit fails as a write. Each is sent to a long run that the
// threads write, once its first bytes are in, and to a run written in
// order, held at its first full FIFO: signal 32 ends both at once; signal
// 33 ends the run written in order at once, but once threads are started
// the C library catches it and drops one that another process sent, so the
// threaded run lists whole; SIGXFSZ is ignored by both, which list whole.
TEST(SignalsEndingARun, ThoseTheCLibraryKeepsAndSigxfszDoAsListersSays) {
    if (testing_windows_programs) GTEST_SKIP() << "signals are POSIX";
    struct Case {
        int signal;
        bool ends_a_threaded_run;
        bool ends_a_run_in_order;
    };
    std::vector<Case> cases = {{SIGXFSZ, false, false}};
    // The emulator and the sanitizers' runtimes keep signals and threads of
    // their own.
    if (!testing_support::testing_emulated_programs && !testing_support::sanitized)
        cases.insert(cases.end(), {{32, true, true}, {33, false, true}});
    for (const Program& program : tested::all) {
        if (std::string(program.long_input).empty()) continue;
        const std::string listing = testing_support::whole(program.reference_for(program.long_input));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(program.name) + ", " + testing_support::name_of(c.signal));
            testing_support::Holding holding;
            holding.while_held = [&c](int pid, const Folder&, const std::string&) { ::kill(pid, c.signal); };
            // A run that wrote its last bytes before the signal came shows
            // nothing of an end by it.
            if (c.ends_a_threaded_run)
                holding.shows_it = [](const testing_support::HeldRun& run) { return run.outcome.exit_status != 0; };
            const auto run =
                testing_support::run_held(program, listing, testing_support::threaded_place(), {}, holding);
            ASSERT_TRUE(run) << "the run always ended before it could be stopped";
            if (c.ends_a_threaded_run) {
                EXPECT_EQ(run->outcome.signal, c.signal) << "exit status " << run->outcome.exit_status;
            } else {
                EXPECT_EQ(run->outcome.exit_status, 0);
                testing_support::expect_same_listing(listing, run->file);
            }
            EXPECT_EQ(run->outcome.err, "");

            testing_support::StreamOptions options;
            options.while_held = [&c](int pid) { ::kill(pid, c.signal); };
            const auto compared = testing_support::compare_streamed(
                program, program.large_input, program.reference_for(program.large_input), options);
            if (c.ends_a_run_in_order) {
                EXPECT_EQ(compared.difference.rfind("the listing ends at byte", 0), 0u) << compared.difference;
                EXPECT_EQ(compared.outcome.signal, c.signal);
            } else {
                EXPECT_EQ(compared.difference, "");
                EXPECT_EQ(compared.outcome.exit_status, 0);
            }
            EXPECT_EQ(compared.outcome.err, "");
        }
    }
}

// What a stop waits for: the write that each thread is in, and the cut.
// Each long run that the threads write is traced by strace and sent SIGTERM
// once a few MiB are in the file: after the signal's handler has marked
// the run stopped, each thread starts at most one more write (one it had
// decided on before it could see the mark), and the run makes one cut, and
// one more where it gives back reserved room; it reserves nothing more.
TEST(SignalsEndingARun, StopWaitsOnlyForEachThreadsWriteAndTheCut) {
    if (const std::string why = testing_support::why_threads_are_not_counted(); !why.empty()) GTEST_SKIP() << why;
    const std::filesystem::path place = testing_support::ext4_place().value_or(testing_support::threaded_place());
    for (const Program& program : tested::all) {
        if (std::string(program.long_input).empty()) continue;
        SCOPED_TRACE(program.name);
        bool stopped = false;
        // A run that ends before the signal comes runs again.
        for (int attempt = 0; attempt < 20 && !stopped; ++attempt) {
            const Folder folder(place);
            folder.write(program.input_file, program.long_input);
            const auto output = folder.path() / program.output_file;
            const pid_t tracer = ::fork();
            ASSERT_GE(tracer, 0);
            if (tracer == 0) {
                const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
                ::setrlimit(RLIMIT_FSIZE, &unlimited);
                if (::chdir(folder.path().c_str()) != 0) ::_exit(127);
                ::execlp("strace", "strace", "-f", "-qq", "-e", "trace=pwrite64,ftruncate,fallocate,rt_sigreturn",
                         "-e", "signal=none", "-o", "strace.log", program.path, static_cast<char*>(nullptr));
                ::_exit(127);
            }
            // The traced run: the child of strace that runs the program
            // (strace tries the system's tracing on children of its own
            // first), until it ends.
            const auto ended = [](pid_t pid) {
                std::ifstream status("/proc/" + std::to_string(pid) + "/status");
                for (std::string line; std::getline(status, line);)
                    if (line.rfind("State:", 0) == 0) return line.find('Z') != std::string::npos;
                return true;
            };
            pid_t run = 0;
            const std::string children = "/proc/" + std::to_string(tracer) + "/task/" + std::to_string(tracer) + "/children";
            std::error_code no_link;
            const auto program_file = std::filesystem::canonical(program.path);
            while (run == 0 && !ended(tracer)) {
                std::ifstream listed(children);
                for (pid_t child; listed >> child;)
                    if (std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", no_link) == program_file)
                        run = child;
            }
            for (std::error_code missing; run != 0 && !ended(run);) {
                const auto size = std::filesystem::file_size(output, missing);
                if (!missing && size > (4u << 20)) break;
            }
            if (run != 0) ::kill(run, SIGTERM);
            int status = 0;
            ASSERT_EQ(::waitpid(tracer, &status, 0), tracer);
            stopped = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
            if (!stopped) continue;
            std::istringstream calls(folder.read("strace.log"));
            bool signalled = false;
            int writes = 0, cuts = 0, reservations = 0;
            std::set<std::string> threads;
            for (std::string call; std::getline(calls, call);) {
                const std::string thread = call.substr(0, call.find(' '));
                if (call.find("pwrite64(") != std::string::npos) threads.insert(thread);
                // The stop's mark is set once the handler returns: strace
                // shows the signal's delivery itself before it lets the
                // handler run, while the other threads go on.
                if (call.find("rt_sigreturn(") != std::string::npos) signalled = true;
                if (!signalled || call.find(" resumed>") != std::string::npos) continue;
                writes += call.find("pwrite64(") != std::string::npos;
                cuts += call.find("ftruncate(") != std::string::npos;
                reservations += call.find("fallocate(") != std::string::npos;
            }
            // A signal that came once the run had given its signals back,
            // its listing written, ended it at their defaults: that run
            // shows nothing of a stop, and runs again.
            stopped = signalled;
            if (!stopped) continue;
            EXPECT_LE(writes, static_cast<int>(threads.size())) << "writes started after the signal";
            EXPECT_GE(cuts, 1);
            EXPECT_LE(cuts, 2);
            EXPECT_EQ(reservations, 0);
        }
        EXPECT_TRUE(stopped) << "the run always ended, or gave its signals back, before the signal came";
    }
}

// A signal ignored at start (SIGHUP under nohup, SIGINT and SIGQUIT for a
// background job) stays ignored while the threads write: the run, stopped
// once its first bytes are in, gets the signal and lists whole.
TEST(SignalsEndingARun, IgnoredAtStartStayIgnoredWhileTheThreadsWrite) {
    if (testing_windows_programs) GTEST_SKIP() << "signals are POSIX";
    for (const Program& program : tested::all) {
        if (std::string(program.long_input).empty()) continue;
        const std::string listing = testing_support::whole(program.reference_for(program.long_input));
        for (const int signal : {SIGHUP, SIGINT, SIGQUIT}) {
            SCOPED_TRACE(std::string(program.name) + ", " + testing_support::name_of(signal) + " ignored at start");
            testing_support::Conditions ignoring;
            ignoring.ignored_signals = {signal};
            testing_support::Holding holding;
            holding.while_held = [signal](int pid, const Folder&, const std::string&) { ::kill(pid, signal); };
            const auto run =
                testing_support::run_held(program, listing, testing_support::threaded_place(), ignoring, holding);
            ASSERT_TRUE(run) << "the run always ended before it could be stopped";
            EXPECT_EQ(run->outcome.exit_status, 0);
            testing_support::expect_same_listing(listing, run->file);
        }
    }
}

// SIGKILL leaves no chance to give the room back: at most one reservation
// window (128 MiB) stays past the end of the file. Each largest listing is
// stopped as soon as its first bytes are in (then the room ahead of them is
// at its largest), and killed.
TEST(SignalsEndingARun, SigkillLeavesAtMostOneWindowReserved) {
    if (testing_windows_programs) GTEST_SKIP() << "signals are POSIX";
    const auto ext4 = testing_support::ext4_place();
    if (!ext4) GTEST_SKIP() << testing_support::no_ext4_here();
    constexpr long long reservation_window = 128 << 20;
    for (const Program& program : tested::all) {
        for (const std::string& input : program.largest_inputs) {
            SCOPED_TRACE(std::string(program.name) + " " + input);
            const Folder folder(*ext4);
            folder.write(program.input_file, input);
            const auto output = folder.path() / program.output_file;
            testing_support::Conditions conditions;
            conditions.file_size_limit = RLIM_INFINITY;
            conditions.while_running = [&output](int pid) {
                testing_support::stopped_once_written(pid, output);
                ::kill(pid, SIGKILL);
            };
            const auto outcome = run_program(program.path, folder, conditions);
            EXPECT_TRUE(outcome.signal == SIGKILL || outcome.exit_status == 0) << outcome.exit_status;
            EXPECT_LE(testing_support::blocks_past_the_end(output) * 4096, reservation_window);
        }
    }
}

// Further on, the room moves ahead with the listing's first bytes: a
// largest listing that fits an ext4 of 60 GiB (made in memory, so that the
// bytes written never reach a disk) is killed once its file holds from one
// window and a half to two and a half, at five moments over a window's
// progress, and at most one window stays past its end at each.
TEST(SignalsEndingARun, SigkillPastTwoWindowsLeavesAtMostOneWindowReserved) {
    if (testing_windows_programs) GTEST_SKIP() << "signals are POSIX";
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system of its own takes root: run the suite as root to run this test";
    constexpr std::uint64_t reservation_window = 128 << 20;
    const testing_support::SmallFileSystem ext4([](const std::string&, const std::string& mount_point) {
        return "mount -t tmpfs -o size=64G tmpfs " + mount_point + " && truncate -s 60G " + mount_point +
               "/image && mkfs.ext4 -q -F -J size=16 " + mount_point + "/image && mkdir " + mount_point + "/ext4 && mount -o loop " +
               mount_point + "/image " + mount_point + "/ext4";
    });
    ASSERT_TRUE(ext4.ready()) << ext4.why_not();
    const auto place = ext4.mount_point() / "ext4";
    bool any = false;
    for (const Program& program : tested::all) {
        for (const std::string& input : program.largest_inputs) {
            std::vector<int> values(program.parameters.size(), 0);
            std::istringstream numbers(input);
            for (int& value : values) numbers >> value;
            const std::uint64_t bytes = program.listing_size(values);
            if (bytes < 3 * reservation_window || bytes > testing_support::free_bytes(place)) continue;
            any = true;
            for (int quarter = 6; quarter <= 10; ++quarter) {
                const std::uint64_t killed_at = reservation_window * static_cast<std::uint64_t>(quarter) / 4;
                SCOPED_TRACE(std::string(program.name) + " " + input + ", killed past " + std::to_string(killed_at >> 20) + " MiB");
                const Folder folder(place);
                folder.write(program.input_file, input);
                const auto output = folder.path() / program.output_file;
                testing_support::Conditions conditions;
                conditions.file_size_limit = RLIM_INFINITY;
                conditions.while_running = [&output, killed_at](int pid) {
                    testing_support::reached_while_running(
                        pid,
                        [&output, killed_at] {
                            std::error_code missing;
                            return std::filesystem::file_size(output, missing) >= killed_at && !missing;
                        },
                        "did not write that much of its file");
                    ::kill(pid, SIGKILL);
                };
                const auto outcome = run_program(program.path, folder, conditions);
                EXPECT_EQ(outcome.signal, SIGKILL) << outcome.exit_status;
                EXPECT_LE(testing_support::blocks_past_the_end(output) * 4096, static_cast<long long>(reservation_window));
            }
        }
    }
    EXPECT_TRUE(any) << "no program has a largest listing of three windows or more that fits the file system";
}

}  // namespace
