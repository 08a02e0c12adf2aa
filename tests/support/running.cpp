#include "tests/support/running.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>
#include <utility>
#include <tuple>
#include <sstream>
#include <fstream>

#include "tests/support/build_kinds.hpp"
#include "tests/support/shell.hpp"
#include "tests/support/stop_signals.hpp"

namespace testing_support {

namespace {

// A start that fails, told on the program's stderr (the test's own until it
// is redirected) with the runner's 127: a test shows why, not just that.
// Written piece by piece: the child of a test's thread must not allocate
// while other threads run, since one may have held the allocator's lock at
// the fork (glibc's own allocator is made safe by the fork itself,
// AddressSanitizer's is not: a start under it hung before its program ran).
[[noreturn]] void cannot_start(const char* what, const char* program) {
    const char* const reason = std::strerror(errno);
    for (const char* piece : {"test runner: cannot ", what, " for ", program, ": ", reason, "\n"}) {
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, piece, std::strlen(piece));
    }
    ::_exit(127);
}

}  // namespace

Started start_program(const std::string& program, const Folder& folder, const Conditions& conditions) {
    // The console goes to files outside the program's folder, so that the
    // folder holds only what the program made.
    auto console = std::make_unique<Folder>();
    const auto out_file = console->path() / "stdout";
    const auto err_file = console->path() / "stderr";

    const std::vector<int> ending_signals = stop_signals();
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // A program gone wrong must neither hang the suite nor fill the disk.
        const rlimit cpu_seconds{60, 60};
        const rlim_t most_bytes = conditions.file_size_limit ? *conditions.file_size_limit : 200 << 20;
        const rlimit file_bytes{most_bytes, conditions.file_size_hard_limit.value_or(most_bytes)};
        // Nor leave a core behind when a test ends it by SIGQUIT.
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CPU, &cpu_seconds);
        ::setrlimit(RLIMIT_FSIZE, &file_bytes);
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (conditions.address_space_limit) {
            const rlimit address_space{*conditions.address_space_limit, *conditions.address_space_limit};
            ::setrlimit(RLIMIT_AS, &address_space);
        }
        if (conditions.stack_limit) {
            const rlimit stack{*conditions.stack_limit, *conditions.stack_limit};
            ::setrlimit(RLIMIT_STACK, &stack);
        }
        // The signals that end a run at their defaults, whatever this
        // process inherited (a suite started by nohup ignores SIGHUP, a
        // shell's background job SIGINT and SIGQUIT); the tests ignore some
        // themselves.
        for (const int signal : ending_signals) ::signal(signal, SIG_DFL);
        for (const int signal : conditions.ignored_signals) ::signal(signal, SIG_IGN);
        if (!conditions.cores.empty()) {
            cpu_set_t cores;
            CPU_ZERO(&cores);
            for (const int core : conditions.cores) CPU_SET(core, &cores);
            if (::sched_setaffinity(0, sizeof cores, &cores) != 0) cannot_start("set the cores", program.c_str());
        }
        if (conditions.umask) ::umask(static_cast<mode_t>(*conditions.umask));
        if (::chdir(folder.path().c_str()) != 0) cannot_start("enter the folder", program.c_str());
        if (conditions.standard_streams_closed) {
            ::close(STDIN_FILENO);
            ::close(STDOUT_FILENO);
            ::close(STDERR_FILENO);
        } else {
            const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = -1;
            int pipe_ends[2];
            if (!conditions.stderr_reader_gone) err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            else if (::pipe(pipe_ends) == 0 && ::close(pipe_ends[0]) == 0) err = pipe_ends[1];
            if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0)
                cannot_start("open the console files", program.c_str());
            ::close(out);
            ::close(err);
        }
        // Another user may not reach the checkout (a home folder is private):
        // the program is opened first, and that user starts it through the
        // open file, which no folder on its path can refuse (a launcher opens
        // it after the start, so only then does it stay open).
        const char* const launcher = PROGRAM_LAUNCHER;
        const bool launched = launcher[0] != '\0';
        const char* started_program = program.c_str();
        char through_the_open_file[32];
        if (conditions.user) {
            const int opened = ::open(program.c_str(), O_RDONLY | (launched ? 0 : O_CLOEXEC));
            if (opened < 0) cannot_start("open the program", program.c_str());
            std::snprintf(through_the_open_file, sizeof through_the_open_file, "/proc/self/fd/%d", opened);
            started_program = through_the_open_file;
            if (::setgroups(0, nullptr) != 0 || ::setgid(*conditions.user) != 0 || ::setuid(*conditions.user) != 0)
                cannot_start("become the user", program.c_str());
        }
        if (testing_windows_programs) {
            // Wine: a scratch prefix of the build, and none of its own messages.
            ::setenv("WINEPREFIX", LAUNCHER_PREFIX, 1);
            ::setenv("WINEDEBUG", "-all", 1);
        }
        if (!launched) ::execl(started_program, program.c_str(), static_cast<char*>(nullptr));
        else ::execl(launcher, launcher, started_program, static_cast<char*>(nullptr));
        cannot_start("start", launched ? launcher : program.c_str());
    }
    return {child, std::move(console), conditions.waiting_for_a_lock_is_a_hang, program};
}

namespace {

std::string read_if_there(const std::filesystem::path& file) {
    return std::filesystem::exists(file) ? Folder::read_file(file) : std::string();
}

double seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; }

// Where a Windows program lies in its process: the image base and size from
// its PE header, where Wine loads it.
std::pair<std::uint64_t, std::uint64_t> image_of(const std::string& program) {
    std::ifstream file(program, std::ios::binary);
    std::vector<unsigned char> header(4096);
    file.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
    const auto little_endian = [&header](std::size_t at, int bytes) {
        std::uint64_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) value = value << 8 | header.at(at + static_cast<std::size_t>(i));
        return value;
    };
    // The optional header follows the "PE\0\0" signature and the 20 bytes
    // of the file header; in the 64-bit one the image base is at 24, its
    // size at 56.
    const std::size_t optional_header = little_endian(0x3c, 4) + 24;
    const std::uint64_t base = little_endian(optional_header + 24, 8);
    return {base, base + little_endian(optional_header + 56, 4)};
}

// The lines of a Windows program's stderr that are Wine's own, not the
// program's: its client's errors, and its reports of a fault outside the
// program's image (in one of Wine's modules, as its own services fault on a
// busy machine); a fault inside the image is the program's. Returns the
// program's lines and Wine's.
std::pair<std::string, std::string> apart_from_wine_lines(const std::string& err, const std::string& program) {
    std::string own, wines;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        bool wine = line.starts_with("wine client error:");
        const std::string fault = "wine: Unhandled page fault";
        if (line.starts_with(fault)) {
            const std::size_t at = line.find(" at address ");
            const std::uint64_t address = at == std::string::npos ? 0 : std::stoull(line.substr(at + 12), nullptr, 16);
            const auto [base, end] = image_of(program);
            wine = address < base || address >= end;
        }
        (wine ? wines : own) += line + "\n";
    }
    return {own, wines};
}

bool ended(int pid) {
    siginfo_t state{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &state, WEXITED | WNOHANG | WNOWAIT) == 0 && state.si_pid == pid;
}

// Whether a thread of the process is asleep in a lock's wait: in fcntl with
// a waiting command, or in flock without LOCK_NB (each thread's system call
// and its arguments, as Linux shows them while the thread waits).
bool waits_for_a_lock(int pid) {
    const std::filesystem::path threads = "/proc/" + std::to_string(pid) + "/task";
    std::error_code gone;
    for (std::filesystem::directory_iterator thread(threads, gone), end; !gone && thread != end; thread.increment(gone)) {
        std::ifstream call(thread->path() / "syscall");
        long number = -1;
        std::string descriptor, command;
        if (!(call >> number >> descriptor >> command)) continue;
        const unsigned long long argument = std::stoull(command, nullptr, 16);
        if (number == SYS_fcntl && (argument == F_SETLKW || argument == F_OFD_SETLKW)) return true;
        if (number == SYS_flock && (argument & LOCK_NB) == 0) return true;
    }
    return false;
}

// The processor time the process has used so far, all its threads, in
// seconds; 0 once it is gone.
double processor_seconds_of(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The fields after the command's name, which may hold blanks and ')'.
    std::istringstream fields(text.substr(text.rfind(')') + 1));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) user = std::stoull(field);
        if (number == 15) system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

void wait_for_the_end(int pid) {
    siginfo_t state{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &state, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

Outcome wait_for(const Started& started) {
    if (started.waiting_for_a_lock_is_a_hang) {
        // Looked at every few milliseconds until the run ends: a pause, not
        // a limit.
        const int ending = static_cast<int>(::syscall(SYS_pidfd_open, started.pid, 0));
        pollfd end{ending, POLLIN, 0};
        while (!ended(started.pid)) {
            if (waits_for_a_lock(started.pid)) {
                ADD_FAILURE() << "the run hung: it waits for the lock on its output file, so it is ended by SIGKILL";
                ::kill(started.pid, SIGKILL);
                break;
            }
            if (ending >= 0) ::poll(&end, 1, 10);
        }
        if (ending >= 0) ::close(ending);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(started.pid, &status, 0, &usage) != started.pid) throw std::runtime_error("wait4 failed");
    const int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    const std::string raw_err = read_if_there(started.console->path() / "stderr");
    std::string err = raw_err;
    std::string launcher_err;
    if (testing_windows_programs) {
        // A Windows program ends its console lines with CR LF, as the console
        // there does; most tests compare the text.
        for (std::size_t at; (at = err.find("\r\n")) != std::string::npos;) err.erase(at, 1);
        std::tie(err, launcher_err) = apart_from_wine_lines(err, started.program);
    }
    // The emulator tells of a signal that ended the program in a line of its
    // own, which the program did not write.
    if (testing_emulated_programs && err.rfind("qemu: uncaught target signal", 0) == 0) err.erase(0, err.find('\n') + 1);
    return {exit_status, signal,          read_if_there(started.console->path() / "stdout"),
            err,         raw_err,         launcher_err,
            usage.ru_maxrss, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// Wine, with many programs starting at once, now and then fails on its own:
// with status 1 before the program runs, saying nothing or that its client
// lost the server ("wine client error:..."), or with a fault in one of its
// own modules, whose debugger writes its report to stdout (and the status
// may then be 0). No run of these programs ends so: each failure says what
// went wrong, and a fault in the program's image is the program's line. Such
// a start is tried again, twice at most.
bool launcher_gave_up(const Outcome& outcome) {
    if (!testing_windows_programs || !outcome.err.empty()) return false;
    const bool wines_report_alone = outcome.out.empty() || outcome.out.starts_with("Unhandled exception:");
    return wines_report_alone && (outcome.exit_status == 1 || !outcome.launcher_err.empty());
}

// What `folder` holds.
std::set<std::filesystem::path> entries_of(const Folder& folder) {
    std::set<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) entries.insert(entry.path());
    return entries;
}

Outcome run_program(const std::string& program, const Folder& folder, const Conditions& conditions) {
    const auto held_before = entries_of(folder);
    for (int start = 1;; ++start) {
        const Started started = start_program(program, folder, conditions);
        if (conditions.while_running) conditions.while_running(started.pid);
        if (conditions.interruption) {
            std::this_thread::sleep_for(conditions.interruption->after);
            ::kill(started.pid, conditions.interruption->signal);
        }
        Outcome outcome = wait_for(started);
        if (!launcher_gave_up(outcome) || start == 3) return outcome;
        // The next start meets the folder as this one did: a file this one
        // left would pass for the next one's (a hook that waits for the
        // output file would see it at once).
        for (const auto& entry : entries_of(folder))
            if (!held_before.contains(entry)) std::filesystem::remove_all(entry);
    }
}

std::string command_for(const std::filesystem::path& program) {
    const std::string launcher = PROGRAM_LAUNCHER;
    return launcher.empty() ? quoted(program) : quoted(std::filesystem::path(launcher)) + " " + quoted(program);
}


bool reached_while_running(int pid, const std::function<bool()>& reached, const std::string& never_did) {
    // Bounded by the run's own work, not the clock: a first byte, or a wait
    // for the input, takes a run milliseconds of processor time, under the
    // sanitizers, an emulator or Wine too, however busy the machine is. A
    // run that waits for good uses none, and CTest's time-out ends it.
    constexpr double most_processor_seconds = 30;
    for (;;) {
        if (reached()) return true;
        if (ended(pid)) return false;
        if (processor_seconds_of(pid) > most_processor_seconds) {
            ADD_FAILURE() << "the run hung: it " << never_did << " in " << most_processor_seconds
                          << " s of its processor time, so it is ended by SIGKILL";
            ::kill(pid, SIGKILL);
            return false;
        }
    }
}

bool stopped_once_written(int pid, const std::filesystem::path& output) {
    const auto written = [&output] {
        std::error_code missing;
        const auto size = std::filesystem::file_size(output, missing);
        // Wine, emptying a file as it is opened, gives it one byte for a
        // moment, before the program has written anything.
        return !missing && size > 1;
    };
    if (!reached_while_running(pid, written, "wrote no byte of its output file")) return false;
    ::kill(pid, SIGSTOP);
    siginfo_t state{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &state, WSTOPPED | WEXITED | WNOWAIT) == 0 &&
           state.si_code == CLD_STOPPED;
}

}  // namespace testing_support
