#include "tests/support/stop_signals.hpp"

#include <csignal>
#include <cstring>

#include "tests/support/build_kinds.hpp"

namespace testing_support {

std::vector<int> stop_signals() {
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGTERM, SIGUSR1,
                                SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};
    // Linux's own, which the programs for other POSIX systems leave alone.
    if (!testing_other_posix_programs) signals.insert(signals.end(), {SIGIO, SIGSTKFLT, SIGPWR});
    // The emulator keeps real-time signals of its own and moves the
    // program's elsewhere.
    if (!testing_emulated_programs)
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
    return signals;
}

std::vector<int> stop_signals_sampled() {
    std::vector<int> signals = stop_signals();
    if (!testing_emulated_programs)
        std::erase_if(signals, [](int signal) { return signal > SIGRTMIN && signal < SIGRTMAX; });
    return signals;
}

std::string name_of(int signal) { return std::string(::strsignal(signal)) + " (" + std::to_string(signal) + ")"; }

}  // namespace testing_support
