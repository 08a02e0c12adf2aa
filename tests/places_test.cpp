#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <sys/resource.h>

#include "programs.hpp"
#include "tests/support/build_kinds.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/held_run.hpp"
#include "tests/support/listings.hpp"
#include "tests/support/places.hpp"
#include "tests/support/running.hpp"
#include "tests/support/threads.hpp"

using testing_support::Folder;
using testing_support::Place;
using testing_support::Program;
using testing_support::run_program;
using testing_support::whole;

// The promises of a run at each place where people write (tmpfs, ext4, ext3,
// xfs, btrfs, overlays on ext4 and on xfs (one of many layers), fuse-overlayfs, NTFS and exFAT
// drives through their FUSE drivers): the threads and the reserved room of
// the place's rule, the lock, the listing's first bytes after a stop or a
// failed write, a full drive.
namespace {

const std::vector<Place>& places() {
    const testing_support::Places& made = testing_support::places_where_people_write();
    static const bool told = [&made] {
        for (const std::string& place : made.not_reached()) std::cout << "not reached: " << place << "\n";
        return true;
    }();
    (void)told;
    return made.places();
}

std::string prefix(const Program& program) { return std::string(program.name) + ": "; }

// Each program's long listing (32 MiB or more) and its large one (less) at
// each place: the threads a run starts and the room it reserves are the
// rule's, exactly; where the place refuses to reserve (ext3), the run goes
// on without the room, writes the listing whole and leaves none past its
// end.
TEST(Places, ThreadsAndReservedRoomFollowThePlace) {
    if (const std::string why = testing_support::why_threads_are_not_counted(); !why.empty()) GTEST_SKIP() << why;
    const std::size_t cores = testing_support::usable_cores().size();
    for (const Place& place : places()) {
        for (const Program& program : tested::all) {
            for (const std::string input : {program.long_input, program.large_input}) {
                if (input.empty()) continue;
                SCOPED_TRACE(std::string(program.name) + " " + input + " in " + place.name);
                const testing_support::Traced run = testing_support::traced_run(program, input, place.folder);
                EXPECT_EQ(run.threads_started + 1, testing_support::threads_by_the_rule(run.bytes, place.file_system, cores));
                EXPECT_EQ(run.reservations > 0, testing_support::reserves_by_the_rule(run.bytes, place.file_system));
                // A refused reservation is not asked again.
                EXPECT_LE(run.refused_reservations, 1);
                EXPECT_EQ(run.bytes, whole(program.reference_for(input)).size());
            }
        }
    }
}

// A second run on the file of a run that writes it: refused at once, with its
// message, leaving the file as it was; the first then lists whole. Every
// place here takes the lock (a FUSE driver that implements none has the
// kernel's); one that takes none lets the run go on (Failures.FailedCloseIsTold).
TEST(Places, SecondRunOnTheSameFileIsRefused) {
    if (testing_support::testing_windows_programs) GTEST_SKIP() << "the places are Linux mounts";
    for (const Place& place : places()) {
        for (const Program& program : tested::all) {
            if (std::string(program.long_input).empty()) continue;
            SCOPED_TRACE(std::string(program.name) + " " + program.long_input + " in " + place.name);
            const std::string listing = whole(program.reference_for(program.long_input));
            testing_support::Outcome second{};
            std::string before, after;
            testing_support::Holding holding;
            holding.while_held = [&](int, const Folder& folder, const std::string& file_when_held) {
                testing_support::Conditions at_once;
                at_once.waiting_for_a_lock_is_a_hang = true;
                before = file_when_held;
                second = run_program(program.path, folder, at_once);
                after = folder.read(program.output_file);
            };
            const auto run = testing_support::run_held(program, listing, place.folder, {}, holding);
            ASSERT_TRUE(run) << "the first run always ended before it could be stopped";
            EXPECT_EQ(second.exit_status, 1);
            EXPECT_EQ(second.err,
                      prefix(program) + program.output_file + ": cannot create: another process holds a lock on it\n");
            testing_support::expect_same_listing(before, after);
            EXPECT_EQ(run->outcome.exit_status, 0);
            testing_support::expect_same_listing(listing, run->file);
        }
    }
}

// A long run at each place, stopped once its first bytes are in, then ended
// by SIGTERM, or its file-size limit lowered from outside to a MiB past what
// the file holds: the run ends by the signal, or says that the write failed
// (exit 1), and its file holds the listing's first bytes, no fewer than it
// held in a row when stopped, with no hole and no room past its end.
TEST(Places, StopOrFailedWriteLeavesTheListingsFirstBytes) {
    if (testing_support::testing_windows_programs) GTEST_SKIP() << "the places are Linux mounts";
    for (const Place& place : places()) {
        for (const Program& program : tested::all) {
            if (std::string(program.long_input).empty()) continue;
            const std::string listing = whole(program.reference_for(program.long_input));
            for (const bool by_signal : {true, false}) {
                SCOPED_TRACE(std::string(program.name) + " " + program.long_input + " in " + place.name +
                             (by_signal ? ", ended by SIGTERM" : ", its write failing"));
                testing_support::Holding holding;
                // Room for a MiB more than the file holds, and more to write.
                holding.still_to_write = 1 << 20;
                holding.while_held = [by_signal](int pid, const Folder&, const std::string& file_when_held) {
                    if (by_signal) {
                        ::kill(pid, SIGTERM);
                        return;
                    }
                    const rlimit lowered{file_when_held.size() + (1 << 20), RLIM_INFINITY};
                    EXPECT_EQ(::prlimit(pid, RLIMIT_FSIZE, &lowered, nullptr), 0);
                };
                const auto run = testing_support::run_held(program, listing, place.folder, {}, holding);
                ASSERT_TRUE(run) << "every run had written its listing before it could be stopped";
                if (by_signal) {
                    EXPECT_EQ(run->outcome.signal, SIGTERM) << "exit status " << run->outcome.exit_status;
                    EXPECT_EQ(run->outcome.err, "");
                } else {
                    EXPECT_EQ(run->outcome.exit_status, 1);
                    EXPECT_EQ(run->outcome.err,
                              prefix(program) + program.output_file + ": cannot write: File too large\n");
                }
                testing_support::expect_same_listing(listing.substr(0, run->file.size()), run->file);
                EXPECT_GE(run->file.size(), run->in_a_row_when_held);
                EXPECT_LE(testing_support::blocks_past_the_end(place.blocks_of(run->output)), 0);
            }
        }
    }
}

// Each long listing at each place with 40 MiB left free, less than the
// listing: it is written in order, the file fills with its first bytes until
// the drive is full, then the run says so (exit 1), and no room stays past
// the end of the file. fuse-overlayfs takes the writes into memory and finds
// the drive full only as it writes them out, even after the run has closed
// the file (it exited 0 with a file that was not whole, or said so at the
// close with a gap in the file); the run waits for its bytes on the drive
// every few MiB, and fails at the wait that finds the drive full.
TEST(Places, FullDriveFillsWithTheListingsFirstBytes) {
    if (testing_support::testing_windows_programs) GTEST_SKIP() << "the places are Linux mounts";
    if (::geteuid() != 0) GTEST_SKIP() << "filling a place of its own needs root: run the suite as root to run this test";
    constexpr std::uint64_t left_free = 40 << 20;
    for (const Place& place : places()) {
        // The programs built for other POSIX systems take fuse-overlayfs as
        // any other place and do not wait for its bytes to be on the drive,
        // and it may find the drive full only after their close, when no run
        // can tell: such a run can exit 0 with its file not whole. Those
        // systems have no fuse-overlayfs; its rule is this system's.
        if (testing_support::testing_other_posix_programs && place.file_system == frame::system::FileSystem::fuse)
            continue;
        for (const Program& program : tested::all) {
            if (std::string(program.long_input).empty()) continue;
            SCOPED_TRACE(std::string(program.name) + " " + program.long_input + " in " + place.name);
            const Folder folder(place.folder);
            testing_support::leave_free(folder, place.folder, left_free);
            ASSERT_LE(testing_support::free_bytes(place.folder), left_free + (1 << 20));
            folder.write(program.input_file, program.long_input);
            const auto outcome = run_program(program.path, folder);
            EXPECT_EQ(outcome.exit_status, 1);
            EXPECT_EQ(outcome.err, prefix(program) + program.output_file + ": cannot write: No space left on device\n");
            const std::string file = folder.read(program.output_file);
            EXPECT_GT(file.size(), left_free / 2);
            // fuse-overlayfs now and then says that bytes are on the drive
            // (its wait for them succeeds) when they are not: the run says
            // that the drive is full, but its file may end in zeros where
            // the last bytes it was told were written should be.
            if (place.file_system != frame::system::FileSystem::fuse)
                testing_support::expect_listing_prefix(program.reference_for(program.long_input), file);
            EXPECT_LE(testing_support::blocks_past_the_end(place.blocks_of(folder.path() / program.output_file)), 0);
        }
    }
}

}  // namespace
