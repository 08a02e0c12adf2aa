#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/folder.hpp"
#include "tests/support/running.hpp"
#include "tests/support/tested_program.hpp"

namespace testing_support {

// A long run that was held while it was still writing its file, and how it
// ended.
struct HeldRun {
    Outcome outcome;
    std::unique_ptr<Folder> folder;
    std::filesystem::path output;
    std::string file;                    // the output file after the run
    std::size_t in_a_row_when_held = 0;  // the listing's first bytes it held in a row when it was held
};

// What a held run meets, besides the conditions of its start.
struct Holding {
    // Called with the run's process id while it is stopped, its folder and
    // what its file held then; the run goes on (SIGCONT) once it returns.
    std::function<void(int pid, const Folder& folder, const std::string& file_when_held)> while_held;
    // Held only while its file is shorter than the listing by more than
    // this: what the held run has to show may need room after it.
    std::uint64_t still_to_write = 0;
    // Whether a run shows what it has to: a run that wrote its last bytes
    // between the sight of its first ones and the stop shows nothing of a
    // cut, for one. Every held run shows it by default.
    std::function<bool(const HeldRun&)> shows_it = {};
};

// Runs `program` on its long input in a fresh folder in `place` and, once
// its first bytes are in its file and it is still writing, stops it
// (SIGSTOP), calls `holding.while_held` and lets it go on. A run that ends
// first, or writes too much first (on a busy machine the whole listing may
// come between the sight of its first bytes and the stop), or does not
// show what it has to, runs again: 20 runs at most. Nothing when no run
// could be held.
std::optional<HeldRun> run_held(const Program& program, const std::string& listing, const std::filesystem::path& place,
                                Conditions conditions, const Holding& holding);

}  // namespace testing_support
