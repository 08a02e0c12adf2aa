#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/folder.hpp"

// Running a program under test as a user would, in a folder of its own, and
// how it ended.
namespace testing_support {

// How a program ended: by exiting with a status, or by a signal, never both.
struct Outcome {
    int exit_status;     // -1 when a signal ended the program
    int signal;          // the signal that ended it; 0 when it exited
    std::string out;     // what it wrote on stdout
    std::string err;     // what it wrote on stderr, its lines ended by LF on every system
    std::string raw_err; // the same bytes as written
    std::string launcher_err;  // the launcher's own lines of stderr (Wine's), which `err` leaves out
    long peak_kib;       // largest resident set size
    double cpu_seconds;  // processor time, user and system
};

// A signal sent to the program some time after it started.
struct Interruption {
    int signal;
    std::chrono::microseconds after;
};

// What the program meets besides its folder.
struct Conditions {
    std::optional<Interruption> interruption;
    // The largest file the program may write (RLIMIT_FSIZE); by default a
    // limit that keeps a program gone wrong from filling the disk. The hard
    // limit is the same, unless another is given.
    std::optional<std::uint64_t> file_size_limit;
    std::optional<std::uint64_t> file_size_hard_limit;
    // The mask of the permissions of the files the program makes; the
    // runner's own by default.
    std::optional<unsigned> umask;
    // The most memory the program may map (RLIMIT_AS).
    std::optional<std::uint64_t> address_space_limit;
    // The most stack the program may use (RLIMIT_STACK).
    std::optional<std::uint64_t> stack_limit;
    // Signals that the program starts with ignored, as a background job of
    // a shell starts with SIGINT and SIGQUIT ignored, or nohup with SIGHUP.
    std::vector<int> ignored_signals;
    // The cores the program may run on (its affinity); all by default.
    std::vector<int> cores;
    // Started with stdin, stdout and stderr closed.
    bool standard_streams_closed = false;
    // Started with stderr a pipe whose reader has gone.
    bool stderr_reader_gone = false;
    // Run as this user, in a group of the same number, by a runner that is
    // root: a user for whom a file system keeps no reserved blocks.
    std::optional<unsigned> user;
    // Called with the program's process id once it is started, before it is
    // waited for.
    std::function<void(int pid)> while_running = {};
    // A run that must fail at once rather than wait for a lock on its
    // output file: one seen waiting for it has hung (it would wait as long
    // as the lock is held), and is ended by SIGKILL with a failure that says
    // so. Seen where the system shows the wait (a Linux lock, not Wine's).
    bool waiting_for_a_lock_is_a_hang = false;
};

// The command line that starts the program under test: through its launcher,
// where the programs need one.
std::string command_for(const std::filesystem::path& program);

// Runs the program with `folder` as its current folder and no arguments.
Outcome run_program(const std::string& program, const Folder& folder, const Conditions& conditions = {});

// A program started and not yet waited for, with its console in files of
// their own: for a test that reads its output as it comes.
// A program gone wrong that spins is ended by its processor-time limit (a
// minute, far more than any run of the suite uses); one that waits for good
// is left to CTest's time-out, unless the wait is one that the conditions
// name.
struct Started {
    int pid;
    std::unique_ptr<Folder> console;
    bool waiting_for_a_lock_is_a_hang;
    std::string program;
};
Started start_program(const std::string& program, const Folder& folder, const Conditions& conditions);
// Waits for the program to end.
Outcome wait_for(const Started& started);

// Waits for a started program to end, without reaping it.
void wait_for_the_end(int pid);

// Whether a start failed by the launcher's own fault (Wine's: the program
// silent, and status 1 or Wine's own fault lines), so that it is tried
// again, twice at most.
bool launcher_gave_up(const Outcome& outcome);

// Waits until `reached` holds for a started program, or the program has
// ended without it; true when it held. A program that comes to neither
// within a minute, far longer than any start takes on a busy machine, has
// hung: the wait fails, saying what the program never did, and ends it by
// SIGKILL, rather than leaving the hang to the suite's time-out.
bool reached_while_running(int pid, const std::function<bool()>& reached, const std::string& never_did);

// Stops a started program with SIGSTOP as soon as it has written bytes of
// its output file; true once it is stopped, false when it had ended before. Its end is
// looked at without reaping it: run_program does that. For `while_running`.
bool stopped_once_written(int pid, const std::filesystem::path& output);

}  // namespace testing_support
