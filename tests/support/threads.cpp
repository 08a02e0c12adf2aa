/*
 * Runs a program under strace and counts the threads it starts and the file space reservations it
 * attempts, and works out separately how many threads and whether a reservation the README's rule
 * calls for. A test can then compare the two for the same listing size, file system and cores. The
 * reason for not counting is asked first, since a trace needs strace, and taskset once cores are
 * named.
 */
#include "tests/support/threads.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "tests/support/build_kinds.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/running.hpp"
#include "tests/support/shell.hpp"

namespace testing_support {

Traced traced_run(const Program& program, const std::string& input, const std::filesystem::path& place,
                  const std::vector<int>& cores, std::optional<std::uint64_t> soft_file_size_limit) {
    const Folder folder(place);
    folder.write(program.input_file, input);
    std::string pin;
    // Cores 0 and 2 give "taskset -c 0,2"; with no cores the run is not pinned. The empty check
    // picks the prefix, so this must come before the limit is appended.
    for (const int core : cores) pin += (pin.empty() ? "taskset -c " : ",") + std::to_string(core);
    // The colon after the number sets the soft limit alone and leaves the hard one as it was.
    if (soft_file_size_limit) pin += " prlimit --fsize=" + std::to_string(*soft_file_size_limit) + ":";
    shell("cd " + quoted(folder.path()) + " && " + pin + " strace -f -qq -e trace=clone,clone3,fallocate -o strace.log " +
          quoted(program.path));
    // The shell's status is not looked at, but file_size throws if the program left no output
    // file.
    Traced traced{0, 0, 0, std::filesystem::file_size(folder.path() / program.output_file)};
    std::istringstream calls(folder.read("strace.log"));
    // A call that another thread's interrupts takes two lines: its start
    // ("<unfinished ...>") and its end ("<... fallocate resumed>").
    for (std::string call; std::getline(calls, call);) {
        const bool resumed = call.find(" resumed>") != std::string::npos;
        if (call.find("clone") != std::string::npos && !resumed) ++traced.threads_started;
        if (call.find("fallocate") == std::string::npos) continue;
        if (!resumed) ++traced.reservations;
        // The result stands on the end line of a split call, so a refused one adds to reservations
        // at its start and here at its end, once each.
        if (call.find(" = -1 ") != std::string::npos) ++traced.refused_reservations;
    }
    return traced;
}

std::vector<int> usable_cores() {
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (!testing_other_posix_programs) ::sched_getaffinity(0, sizeof usable, &usable);
    std::vector<int> cores;
    for (int core = 0; core < CPU_SETSIZE; ++core)
        if (testing_other_posix_programs ? core < ::sysconf(_SC_NPROCESSORS_ONLN) : CPU_ISSET(core, &usable))
            cores.push_back(core);
    return cores;
}

int threads_by_the_rule(std::uint64_t bytes, frame::system::FileSystem file_system, std::size_t cores) {
    // The rule as the README gives it, written here apart from the frame's
    // own, which a test that took it from there would only restate.
    constexpr std::uint64_t smallest_threaded_listing = 32 << 20;
    if (bytes < smallest_threaded_listing) return 1;
    // Done before the choices below, so that xfs gives 3 threads here, not 4.
    if (testing_other_posix_programs) file_system = frame::system::FileSystem::other;
    std::size_t threads = 3;
    if (file_system == frame::system::FileSystem::tmpfs || file_system == frame::system::FileSystem::fuseblk) threads = 1;
    if (file_system == frame::system::FileSystem::xfs) threads = 4;
    // On xfs with 2 cores this gives 2.
    return static_cast<int>(std::min(cores, threads));
}

bool reserves_by_the_rule(std::uint64_t bytes, frame::system::FileSystem file_system) {
    constexpr std::uint64_t smallest_reserved_listing = 4 << 20;
    return !testing_other_posix_programs && bytes >= smallest_reserved_listing &&
           (file_system == frame::system::FileSystem::ext4 || file_system == frame::system::FileSystem::fuse);
}

std::string why_threads_are_not_counted() {
    if (testing_windows_programs || testing_emulated_programs) return "strace would count the threads of the emulator";
    if (sanitized) return "the sanitizers start threads of their own";
    // Tried last, so that no command is run where the build already rules counting out.
    if (shell("strace -V && taskset -V").exit_status != 0) return "strace or taskset is not installed";
    return "";
}

}  // namespace testing_support
