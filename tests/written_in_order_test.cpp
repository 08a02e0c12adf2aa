#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "programs.hpp"
#include "tests/support/build_kinds.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/listings.hpp"
#include "tests/support/places.hpp"
#include "tests/support/running.hpp"
#include "tests/support/shell.hpp"
#include "tests/support/stop_signals.hpp"

using testing_support::Folder;
using testing_support::Program;
using testing_support::quoted;
using testing_support::run_program;
using testing_support::shell;
using testing_support::testing_windows_programs;
using testing_support::whole;
using testing_support::free_bytes;
using testing_support::SmallFileSystem;

namespace {

std::string prefix(const Program& program) { return std::string(program.name) + ": "; }

// Listings past the file-size limit do not fit the file whole, so they are
// written in order, as into a pipe: the file fills with the listing's first
// bytes up to the limit exactly, then one message and exit 1 (not SIGXFSZ at
// its default), and no room stays reserved. The limits: half of each listing
// (an odd count of bytes for most, past a chunk's end for the larger ones),
// and one byte short of the large listing, whose last write takes all but
// its last byte, which then fails alone (the limit binds the run's stderr
// too, so it is larger than the message). The limit that counts is the soft one, also below
// an unlimited hard limit; the long listings, which threads would write into
// a file that takes them whole, show that.
TEST(WrittenInOrder, ListingPastTheFileSizeLimitFillsTheFileWithItsFirstBytes) {
    if (testing_windows_programs) GTEST_SKIP() << "a file size limit is a POSIX resource limit, which Wine does not pass on as a full disk";
    struct Case {
        const char* Program::*input;
        bool one_byte_short;
        bool hard_unlimited;
    };
    for (const Program& program : tested::all) {
        for (const Case& c : {Case{&Program::large_input, false, false}, Case{&Program::long_input, false, true},
                              Case{&Program::large_input, true, false}}) {
            const std::string input = program.*c.input;
            if (input.empty()) continue;
            const std::uint64_t size = testing_support::size_of(program.reference_for(input));
            const std::uint64_t limit = c.one_byte_short ? size - 1 : size / 2;
            SCOPED_TRACE(std::string(program.name) + " " + input + ", a limit of " + std::to_string(limit) +
                         (c.hard_unlimited ? " bytes, the hard limit unlimited" : " bytes, the hard limit the same"));
            const Folder folder(testing_support::threaded_place());
            folder.write(program.input_file, input);
            testing_support::Conditions conditions;
            conditions.file_size_limit = limit;
            if (c.hard_unlimited) conditions.file_size_hard_limit = RLIM_INFINITY;
            const auto outcome = run_program(program.path, folder, conditions);
            EXPECT_EQ(outcome.exit_status, 1);
            EXPECT_EQ(outcome.err, prefix(program) + program.output_file + ": cannot write: File too large\n");
            const auto output = folder.path() / program.output_file;
            EXPECT_EQ(std::filesystem::file_size(output), limit);
            testing_support::expect_listing_prefix(program.reference_for(input), folder.read(program.output_file));
            EXPECT_LE(testing_support::blocks_past_the_end(output), 0);
        }
    }
}

// A listing that has room reserved ahead of its writes (4 MiB or more, on
// ext4), run to its end: no room stays past the end of its file.
TEST(WrittenInOrder, GoodRunLeavesNoRoomPastTheEndOfItsFile) {
    const auto ext4 = testing_support::ext4_place();
    if (!ext4) GTEST_SKIP() << testing_support::no_ext4_here();
    for (const Program& program : tested::all) {
        for (const std::string input : {program.large_input, program.long_input}) {
            if (input.empty()) continue;
            SCOPED_TRACE(std::string(program.name) + " " + input);
            const Folder folder(*ext4);
            folder.write(program.input_file, input);
            testing_support::Conditions conditions;
            conditions.file_size_limit = RLIM_INFINITY;
            EXPECT_EQ(run_program(program.path, folder, conditions).exit_status, 0);
            EXPECT_EQ(testing_support::blocks_past_the_end(folder.path() / program.output_file), 0);
        }
    }
}

// The threads of a process, its own: the emulator and the sanitizers add
// theirs, Wine none.
std::optional<int> threads_of(int pid) {
    if (testing_support::testing_emulated_programs || testing_support::sanitized) return std::nullopt;
    const auto tasks = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task");
    return static_cast<int>(std::distance(std::filesystem::begin(tasks), std::filesystem::end(tasks)));
}

// Each program's largest listings on a 64 MiB ext4 file system: those
// larger than the free space are written in order by one thread (counted
// once the run has written its first bytes, as every helper thread starts
// before any writes), so that the file fills with the listing's first bytes
// until the disk is full, then the run says so; no room stays reserved, and
// the file system gets back all but the file's own blocks. The others fit
// whole.
TEST(WrittenInOrder, ListingLargerThanTheFreeSpaceFillsTheDiskWithItsFirstBytes) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting an ext4 image needs root: run the suite as root to run this test";
    const SmallFileSystem small([](const std::string& image, const std::string& mount_point) {
        return "truncate -s 64M " + image + " && mkfs.ext4 -q -F " + image + " && mount -o loop " + image + " " +
               mount_point;
    });
    if (!small.ready()) GTEST_SKIP() << "no loop-mounted ext4 here: " << small.why_not();
    int filled = 0;
    for (const Program& program : tested::all) {
        for (const std::string& input : program.largest_inputs) {
            SCOPED_TRACE(std::string(program.name) + " " + input);
            const std::uint64_t free_before = free_bytes(small.mount_point());
            {
                const Folder folder(small.mount_point());
                folder.write(program.input_file, input);
                const auto output = folder.path() / program.output_file;
                std::optional<int> threads;
                testing_support::Conditions conditions;
                conditions.while_running = [&](int pid) {
                    if (!testing_support::stopped_once_written(pid, output)) return;
                    threads = threads_of(pid);
                    ::kill(pid, SIGCONT);
                };
                const auto outcome = run_program(program.path, folder, conditions);
                EXPECT_LE(testing_support::blocks_past_the_end(output), 0);
                if (outcome.exit_status == 0) {
                    testing_support::expect_same_listing(whole(program.reference_for(input)),
                                                         folder.read(program.output_file));
                    continue;
                }
                ++filled;
                if (threads) {
                    EXPECT_EQ(*threads, 1) << "threads writing a listing larger than the free space";
                }
                EXPECT_EQ(outcome.exit_status, 1);
                EXPECT_EQ(outcome.err, prefix(program) + program.output_file + ": cannot write: No space left on device\n");
                EXPECT_GT(std::filesystem::file_size(output), free_before / 2);
                testing_support::expect_listing_prefix(program.reference_for(input), folder.read(program.output_file));
                struct stat status {};
                ASSERT_EQ(::stat(output.c_str(), &status), 0);
                // The folder and the input take a block or two beside the listing.
                const std::uint64_t file_bytes = static_cast<std::uint64_t>(status.st_blocks) * 512;
                EXPECT_LE(free_before - free_bytes(small.mount_point()), file_bytes + (64 << 10));
            }
            EXPECT_GE(free_bytes(small.mount_point()) + (16 << 10), free_before);
        }
    }
    EXPECT_GT(filled, 0) << "no largest listing filled the disk";
}

// A long listing on an ext4 file system that keeps half its blocks for
// root, run by a user who is not root: the free blocks would take it, the
// user's share of them would not. So it is written in order, and the file
// fills with the listing's first bytes to within a few blocks of the user's
// free space (written at offsets, the threads' stretches past the first gap
// would be cut away).
TEST(WrittenInOrder, ListingPastAUsersShareOfTheFreeSpaceFillsItWithItsFirstBytes) {
    if (testing_windows_programs) GTEST_SKIP() << "Wine keeps its prefix for the user that made it";
    if (::geteuid() != 0) GTEST_SKIP() << "mounting an ext4 image needs root: run the suite as root to run this test";
    const SmallFileSystem small([](const std::string& image, const std::string& mount_point) {
        return "truncate -s 96M " + image + " && mkfs.ext4 -q -F -m 50 " + image + " && mount -o loop " + image + " " +
               mount_point;
    });
    if (!small.ready()) GTEST_SKIP() << "no loop-mounted ext4 here: " << small.why_not();
    constexpr unsigned nobody = 65534;
    testing_support::Conditions as_a_user;
    as_a_user.user = nobody;
    as_a_user.file_size_limit = RLIM_INFINITY;
    for (const Program& program : tested::all) {
        if (std::string(program.long_input).empty()) continue;
        SCOPED_TRACE(std::string(program.name) + " " + program.long_input);
        const std::string listing = whole(program.reference_for(program.long_input));
        struct statvfs file_system {};
        ASSERT_EQ(::statvfs(small.mount_point().c_str(), &file_system), 0);
        const std::uint64_t users_free = free_bytes(small.mount_point());
        ASSERT_LT(users_free, listing.size());
        ASSERT_GT(static_cast<std::uint64_t>(file_system.f_bfree) * file_system.f_frsize, listing.size());
        const Folder folder(small.mount_point());
        ASSERT_EQ(::chown(folder.path().c_str(), nobody, nobody), 0);
        folder.write(program.input_file, program.long_input);
        const auto outcome = run_program(program.path, folder, as_a_user);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.err, prefix(program) + program.output_file + ": cannot write: No space left on device\n");
        const std::string file = folder.read(program.output_file);
        EXPECT_GT(file.size() + (512 << 10), users_free);
        testing_support::expect_same_listing(listing.substr(0, file.size()), file);
    }
}

// The same listings on the same file system, run by root: the blocks kept
// for root take what the users' share does not, so the run lists whole;
// but the share of the free space that counts is the users', on every
// system (on Windows, the space free to the caller), so the run is written
// in order, by one thread (counted once it has written its first bytes,
// as every helper thread starts before any write). Wine gives the users'
// share for the disk's free space too, so it cannot tell the two apart.
TEST(WrittenInOrder, ListingPastTheUsersShareIsWrittenInOrderAlsoByRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting an ext4 image needs root: run the suite as root to run this test";
    const SmallFileSystem small([](const std::string& image, const std::string& mount_point) {
        return "truncate -s 96M " + image + " && mkfs.ext4 -q -F -m 50 " + image + " && mount -o loop " + image + " " +
               mount_point;
    });
    if (!small.ready()) GTEST_SKIP() << "no loop-mounted ext4 here: " << small.why_not();
    for (const Program& program : tested::all) {
        if (std::string(program.long_input).empty()) continue;
        SCOPED_TRACE(std::string(program.name) + " " + program.long_input);
        const std::string listing = whole(program.reference_for(program.long_input));
        ASSERT_LT(free_bytes(small.mount_point()), listing.size());
        const Folder folder(small.mount_point());
        folder.write(program.input_file, program.long_input);
        const auto output = folder.path() / program.output_file;
        std::optional<int> threads;
        testing_support::Conditions conditions;
        conditions.file_size_limit = RLIM_INFINITY;
        conditions.while_running = [&](int pid) {
            if (!testing_support::stopped_once_written(pid, output)) return;
            threads = threads_of(pid);
            ::kill(pid, SIGCONT);
        };
        const auto outcome = run_program(program.path, folder, conditions);
        EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
        testing_support::expect_same_listing(listing, folder.read(program.output_file));
        if (threads) {
            EXPECT_EQ(*threads, 1) << "threads writing a listing past the users' share of the free space";
        }
    }
}

// On btrfs with quota groups on, a group's limit (which the free space does
// not show) can stop the writes, and once a group is full even a cut cannot
// shorten the file: such a listing is written in order, so that the file
// fills with the listing's first bytes up to the limit.
TEST(WrittenInOrder, ListingPastAQuotaGroupsLimitFillsItWithItsFirstBytes) {
    if (testing_windows_programs) GTEST_SKIP() << "only the Linux build looks for btrfs quota groups";
    if (testing_support::testing_other_posix_programs)
        GTEST_SKIP() << "only the Linux build looks for btrfs quota groups";
    if (testing_support::testing_emulated_programs)
        GTEST_SKIP() << "the emulator does not pass on the call that tells a btrfs file system's quota groups";
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a btrfs image needs root: run the suite as root to run this test";
    const SmallFileSystem small([](const std::string& image, const std::string& mount_point) {
        return "truncate -s 256M " + image + " && mkfs.btrfs -q -f " + image + " && mount -o loop " + image + " " +
               mount_point + " && btrfs quota enable " + mount_point + " && btrfs -q subvolume create " +
               mount_point + "/limited && btrfs qgroup limit 32M " + mount_point + "/limited";
    });
    if (!small.ready()) GTEST_SKIP() << "no loop-mounted btrfs with quota groups here: " << small.why_not();
    for (const Program& program : tested::all) {
        if (std::string(program.long_input).empty()) continue;
        SCOPED_TRACE(std::string(program.name) + " " + program.long_input);
        const Folder folder(small.mount_point() / "limited");
        folder.write(program.input_file, program.long_input);
        const auto outcome = run_program(program.path, folder);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.err, prefix(program) + program.output_file + ": cannot write: Disk quota exceeded\n");
        EXPECT_GT(std::filesystem::file_size(folder.path() / program.output_file), 16u << 20);
        testing_support::expect_listing_prefix(program.reference_for(program.long_input),
                                               folder.read(program.output_file));
    }
}

// A pipe takes the bytes only in order: the listing comes through it whole.
TEST(WrittenInOrder, PipeGetsTheListingInOrder) {
    if (testing_windows_programs) GTEST_SKIP() << "/dev/stdout is a POSIX path";
    for (const Program& program : tested::all) {
        SCOPED_TRACE(std::string(program.name) + " " + program.large_input);
        const Folder folder;
        folder.write(program.input_file, program.large_input);
        folder.write("expected", whole(program.reference_for(program.large_input)));
        std::filesystem::create_symlink("/dev/stdout", folder.path() / program.output_file);
        const auto piped = shell("cd " + quoted(folder.path()) + " && " + testing_support::command_for(program.path) +
                                 " | cmp - expected");
        EXPECT_EQ(piped.exit_status, 0) << piped.output;
        EXPECT_EQ(piped.output, "");
    }
}

// A run written in order lets a signal act at once: each signal reaches a
// run held at its first full FIFO, its write waiting for the reader, and
// the run ends by that very signal (not by an exit status that looks like
// it) and says nothing, and what came through is the listing's first bytes. Started with the signal ignored, as a background
// job of a shell starts with SIGINT and SIGQUIT ignored and nohup with
// SIGHUP, the run ignores it and lists whole. Under Wine, SIGINT comes to a
// Windows program as a console's Ctrl-C, which ends the run as Ctrl-C ends
// a console program, never with status 0 (Wine's own handling of the event
// would end it so).
TEST(WrittenInOrder, SignalEndsTheRunByItselfUnlessIgnoredAtStart) {
    const std::vector<int> signals = testing_windows_programs ? std::vector{SIGINT} : testing_support::stop_signals_sampled();
    for (const Program& program : tested::all) {
        for (const int signal : signals) {
            const bool ignored_in_practice =
                !testing_windows_programs && (signal == SIGHUP || signal == SIGINT || signal == SIGQUIT);
            for (const bool ignored : {false, ignored_in_practice}) {
                SCOPED_TRACE(std::string(program.name) + ", " + testing_support::name_of(signal) +
                             (ignored ? ", ignored at start" : ""));
                testing_support::StreamOptions options;
                if (ignored) options.conditions.ignored_signals = {signal};
                options.while_held = [signal, ignored](int pid) {
                    ::kill(pid, signal);
                    // Under Wine nothing is read until the run has ended: the
                    // event comes on a thread that Wine starts, and a reader
                    // meanwhile would let the run list whole first. Here the
                    // reading starts at once: a signal that ends a process is
                    // its end from the moment it is sent, and a run that goes
                    // on lists whole.
                    if (!ignored && testing_windows_programs) testing_support::wait_for_the_end(pid);
                };
                const auto compared = testing_support::compare_streamed(
                    program, program.large_input, program.reference_for(program.large_input), options);
                if (ignored) {
                    EXPECT_EQ(compared.difference, "");
                    EXPECT_EQ(compared.outcome.exit_status, 0);
                } else {
                    EXPECT_EQ(compared.difference.rfind("the listing ends at byte", 0), 0u) << compared.difference;
                    if (testing_windows_programs) {
                        EXPECT_EQ(compared.outcome.exit_status, testing_support::control_c_exit_under_wine);
                    } else {
                        EXPECT_EQ(compared.outcome.signal, signal);
                    }
                }
                EXPECT_EQ(compared.outcome.err, "");
            }
        }
    }
}

// An output FIFO whose reader goes away after the first bytes, and a stderr
// pipe with no reader when a failure is told: the run ends by SIGPIPE, as
// programs writing into a pipe do, not by an exit status.
TEST(WrittenInOrder, ReaderThatGoesAwayEndsTheRunBySigpipe) {
    if (testing_windows_programs) GTEST_SKIP() << "SIGPIPE is POSIX";
    for (const Program& program : tested::all) {
        SCOPED_TRACE(std::string(program.name) + " " + program.large_input);
        testing_support::StreamOptions options;
        options.most_bytes = 4096;
        options.reader_goes_away = true;
        const auto compared = testing_support::compare_streamed(program, program.large_input,
                                                                program.reference_for(program.large_input), options);
        EXPECT_EQ(compared.difference, "");
        EXPECT_EQ(compared.outcome.signal, SIGPIPE);
        EXPECT_EQ(compared.outcome.err, "");

        const Folder folder;
        testing_support::Conditions conditions;
        conditions.stderr_reader_gone = true;
        EXPECT_EQ(run_program(program.path, folder, conditions).signal, SIGPIPE);
    }
}

}  // namespace
