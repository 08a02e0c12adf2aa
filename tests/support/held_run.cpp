/*
 * Repeats a program's run until one is caught partway through its file, calling the caller's
 * callback from inside the run and judging the attempt by `held` and `run` once it has ended.
 */
#include "tests/support/held_run.hpp"

#include <sys/resource.h>

#include <csignal>

#include "tests/support/listings.hpp"

namespace testing_support {

std::optional<HeldRun> run_held(const Program& program, const std::string& listing, const std::filesystem::path& place,
                                Conditions conditions, const Holding& holding) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        HeldRun run;
        run.folder = std::make_unique<Folder>(place);
        run.folder->write(program.input_file, program.long_input);
        run.output = run.folder->path() / program.output_file;
        bool held = false;
        // No limit of the runner's own: the run's rule is that of a listing
        // that its file takes whole.
        conditions.file_size_limit = RLIM_INFINITY;
        // Set anew for each attempt, since it refers to that attempt's own `run` and `held`.
        conditions.while_running = [&](int pid) {
            if (stopped_once_written(pid, run.output)) {
                const std::string file = run.folder->read(program.output_file);
                // Added rather than subtracted, so that the unsigned sizes cannot wrap: of a
                // 1000-byte listing with 300 still to write, 699 bytes count as held, 700 do not.
                held = file.size() + holding.still_to_write < listing.size();
                if (held) {
                    run.in_a_row_when_held = bytes_in_a_row(listing, file);
                    holding.while_held(pid, *run.folder, file);
                }
            }
            ::kill(pid, SIGCONT);
        };
        run.outcome = run_program(program.path, *run.folder, conditions);
        // Going on destroys `run`, which removes its folder before the next attempt.
        if (!held) continue;
        run.file = run.folder->read(program.output_file);
        if (!holding.shows_it || holding.shows_it(run)) return run;
    }
    return std::nullopt;
}

}  // namespace testing_support
