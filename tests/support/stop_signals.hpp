#pragma once

#include <string>
#include <vector>

// The signals the tests send to end a run, and their names.
namespace testing_support {

// The signals that end a run and that people or the system send, which a
// run holds while it writes a regular file at offsets, where the system (and
// the emulator, where there is one) has them: every real-time one that the C
// library leaves to programs among them.
std::vector<int> stop_signals();
// The same with the real-time signals between the first and the last left
// out, for the tests that run a listing for each.
std::vector<int> stop_signals_sampled();

// How a Windows program ends by a console's control event (Ctrl-C and the
// like): STATUS_CONTROL_C_EXIT, of which Wine's exit status keeps the low
// byte.
constexpr int control_c_exit_under_wine = 0xC000013A & 0xff;

// A signal's name and number, for a test's trace: "Terminated (15)".
std::string name_of(int signal);

}  // namespace testing_support
