#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <vector>

#include "programs.hpp"
#include "reference_listings.hpp"

using testing_support::Folder;
using testing_support::Program;
using testing_support::run_program;
using testing_support::testing_windows_programs;

namespace {

std::string prefix(const Program& program) { return std::string(program.name) + ": "; }

// What a program writes for the parameters' first values, as when its input
// file holds no number at all.
std::string listing_without_numbers(const Program& program) {
    const Folder folder;
    folder.write(program.input_file, "");
    run_program(program.path, folder);
    return folder.read(program.output_file);
}

// The C runtime of Windows does not open a folder as a file at all.
const std::string folder_as_output =
    testing_windows_programs ? "cannot create: Permission denied" : "cannot create: Is a directory";
const std::string folder_as_input =
    testing_windows_programs ? "cannot open: Permission denied" : "cannot read: Is a directory";

TEST(Failures, GoodRunIsSilentAndExitsZero) {
    for (const Program& program : tested::all) {
        SCOPED_TRACE(program.name);
        const Folder folder;
        folder.write(program.input_file, program.example_input);
        const auto outcome = run_program(program.path, folder);
        EXPECT_EQ(outcome.exit_status, 0);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "");
        EXPECT_FALSE(folder.read(program.output_file).empty());
    }
}

TEST(Failures, MissingInputStillWritesTheListingOfTheFirstValues) {
    for (const Program& program : tested::all) {
        SCOPED_TRACE(program.name);
        const Folder folder;
        const auto outcome = run_program(program.path, folder);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.err, std::string(program.name) + ": " + program.input_file +
                                   ": cannot open: No such file or directory\n");
        EXPECT_EQ(folder.read(program.output_file), listing_without_numbers(program));
    }
}

TEST(Failures, OutOfRangeValueLeavesTheOutputEmpty) {
    for (const Program& program : tested::all) {
        SCOPED_TRACE(program.name);
        const Folder folder;
        folder.write(program.output_file, "old listing\r\n");
        folder.write(program.input_file, "70000 1");
        const auto outcome = run_program(program.path, folder);
        EXPECT_EQ(outcome.exit_status, 1);
        const std::string refused = prefix(program) + program.input_file + ": n = 70000 is outside the supported range ";
        EXPECT_EQ(outcome.err.substr(0, refused.size()), refused);
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        EXPECT_EQ(folder.read(program.output_file), "");
        EXPECT_EQ(folder.read(program.input_file), "70000 1");
    }
}

TEST(Failures, OutputThatIsAFolderCannotBeCreated) {
    for (const Program& program : tested::all) {
        SCOPED_TRACE(program.name);
        const Folder folder;
        folder.write(program.input_file, program.example_input);
        std::filesystem::create_directory(folder.path() / program.output_file);
        const auto outcome = run_program(program.path, folder);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.err, std::string(program.name) + ": " + program.output_file + ": " + folder_as_output + "\n");
        EXPECT_EQ(folder.read(program.input_file), program.example_input);
    }
}

TEST(Failures, FullDiskIsReportedMidListingAndAtTheFinalFlush) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full, the device that is always full";
    for (const Program& program : tested::all) {
        for (const std::string& input : {std::string(program.large_input), std::string(program.example_input)}) {
            SCOPED_TRACE(std::string(program.name) + " with input " + input);
            const Folder folder;
            folder.write(program.input_file, input);
            std::filesystem::create_symlink("/dev/full", folder.path() / program.output_file);
            const auto outcome = run_program(program.path, folder);
            EXPECT_EQ(outcome.exit_status, 1);
            EXPECT_EQ(outcome.err, std::string(program.name) + ": " + program.output_file +
                                       ": cannot write: No space left on device\n");
            EXPECT_EQ(folder.read(program.input_file), input);
        }
    }
}

TEST(Failures, InputThatCannotBeOpenedOrReadStillGivesTheFirstValuesListing) {
    for (const Program& program : tested::all) {
        SCOPED_TRACE(program.name);
        {
            const Folder folder;
            std::filesystem::create_directory(folder.path() / program.input_file);
            const auto outcome = run_program(program.path, folder);
            EXPECT_EQ(outcome.exit_status, 1);
            EXPECT_EQ(outcome.err, prefix(program) + program.input_file + ": " + folder_as_input + "\n");
            EXPECT_EQ(folder.read(program.output_file), listing_without_numbers(program));
            EXPECT_TRUE(std::filesystem::is_directory(folder.path() / program.input_file));
        }
        {
            const Folder folder;
            std::filesystem::create_symlink("missing", folder.path() / program.input_file);
            const auto outcome = run_program(program.path, folder);
            EXPECT_EQ(outcome.exit_status, 1);
            EXPECT_EQ(outcome.err, prefix(program) + program.input_file + ": cannot open: No such file or directory\n");
            EXPECT_EQ(folder.read(program.output_file), listing_without_numbers(program));
            EXPECT_FALSE(folder.holds("missing"));
        }
    }
}

TEST(Failures, BinaryGarbageIsNoNumber) {
    constexpr char bytes[] = "\0\x01\x7f\xfe\xff\x80 5 3";
    const std::string garbage(bytes, sizeof bytes - 1);
    for (const Program& program : tested::all) {
        SCOPED_TRACE(program.name);
        const Folder folder;
        folder.write(program.input_file, garbage);
        const auto outcome = run_program(program.path, folder);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.err, prefix(program) + program.input_file + ": cannot read n: no number found\n");
        EXPECT_EQ(folder.read(program.output_file), listing_without_numbers(program));
        EXPECT_EQ(folder.read(program.input_file), garbage);
    }
}

// 20 MB of blanks before the number: read through, in the memory of a small
// input. The blanks are written piecewise: the test process must be as small
// at both runs, since a child starts as a copy of it.
TEST(Failures, LongInputIsReadInBoundedMemory) {
    constexpr std::size_t blanks = 20 << 20;
    for (const Program& program : tested::all) {
        SCOPED_TRACE(program.name);
        const Folder plain;
        plain.write(program.input_file, program.example_input);
        const auto plain_outcome = run_program(program.path, plain);

        const Folder padded;
        {
            std::ofstream input(padded.path() / program.input_file, std::ios::binary);
            const std::string piece(64 << 10, ' ');
            for (std::size_t written = 0; written < blanks; written += piece.size()) input << piece;
            input << program.example_input;
        }
        const auto outcome = run_program(program.path, padded);
        EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
        testing_support::expect_same_listing(plain.read(program.output_file), padded.read(program.output_file));
        EXPECT_LT(outcome.peak_kib, plain_outcome.peak_kib + 1024);
        EXPECT_EQ(std::filesystem::file_size(padded.path() / program.input_file), blanks + std::string(program.example_input).size());
    }
}

// Listings past the file-size limit do not fit the file whole, so they are
// written in order, as into a pipe: the file fills with the listing's first
// bytes up to the limit exactly, then one message and exit 1 (SIGXFSZ at its
// default), and no room stays reserved. A good run leaves none either.
TEST(Failures, ListingPastTheFileSizeLimitFillsTheFileWithItsFirstBytes) {
    if (testing_windows_programs) GTEST_SKIP() << "a file size limit is a POSIX resource limit, which Wine does not pass on as a full disk";
    constexpr std::uint64_t limit = 4 << 20;
    struct Case {
        const Program& program;
        const char* input;
        testing_support::ReferenceLines reference;
    };
    const std::string subsets = reference::side_by_side_lines(reference::subsets_in_lexicographic_order(19));
    for (const Case& c : {Case{tested::subsets, "19",
                               [&subsets](std::string& text) {
                                   text += subsets;
                                   return false;
                               }},
                          Case{tested::graysubsets, "26", reference::gray_code_lines(26)},
                          Case{tested::combinations, "60 5",
                               reference::combination_lines(60, 5)}}) {
        SCOPED_TRACE(c.program.name);
        const Folder folder;
        folder.write(c.program.input_file, c.input);
        testing_support::Conditions conditions;
        conditions.file_size_limit = limit;
        const auto outcome = run_program(c.program.path, folder, conditions);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.err, std::string(c.program.name) + ": " + c.program.output_file + ": cannot write: File too large\n");
        const auto output = folder.path() / c.program.output_file;
        EXPECT_EQ(std::filesystem::file_size(output), limit);
        testing_support::expect_listing_prefix(c.reference, folder.read(c.program.output_file));
        EXPECT_LE(testing_support::blocks_past_the_end(output), 0);
    }
    const Folder folder;
    folder.write("d.in", "20");
    EXPECT_EQ(run_program(GRAYSUBSETS_PROGRAM, folder).exit_status, 0);
    EXPECT_EQ(testing_support::blocks_past_the_end(folder.path() / "d.out"), 0);
}

// Started with the standard streams closed, a program must not give one of
// their numbers to its files: a message meant for stderr would land in the
// listing. Each program is held at its first full pipe while its open files
// are looked at.
TEST(Failures, ClosedStandardStreamsAreNotReusedForTheFiles) {
    if (testing_windows_programs) GTEST_SKIP() << "standard streams on Windows are handles, not the numbers 0 to 2 of the files the program opens";
    if (!std::filesystem::exists("/proc/self/fd")) GTEST_SKIP() << "this system has no /proc/<pid>/fd to show a program's open files";
    struct Case {
        const Program& program;
        const char* input;
        testing_support::ReferenceLines reference;
    };
    const auto whole = [](std::string listing) {
        return [listing](std::string& text) {
            text += listing;
            return false;
        };
    };
    for (const Case& c : {
             Case{tested::partitions, "9", whole(reference::partitions(9))},
             Case{tested::subsets, "16",
                  whole(reference::side_by_side_lines(reference::subsets_in_lexicographic_order(16)))},
             Case{tested::graysubsets, "16", reference::gray_code_lines(16)},
             Case{tested::combinations, "60 3", reference::combination_lines(60, 3)},
         }) {
        SCOPED_TRACE(c.program.name);
        std::vector<int> output_fds;
        testing_support::StreamOptions options;
        options.conditions.standard_streams_closed = true;
        // The output file stays open while the program is held; the input
        // file may be closing meanwhile, so an entry may go as it is read.
        options.while_held = [&](int pid) {
            const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
            std::error_code gone;
            for (std::filesystem::directory_iterator entry(fds, gone), end; !gone && entry != end;
                 entry.increment(gone)) {
                std::error_code closed;
                if (std::filesystem::read_symlink(entry->path(), closed).filename() == c.program.output_file && !closed)
                    output_fds.push_back(std::stoi(entry->path().filename().string()));
            }
        };
        const auto compared = testing_support::compare_streamed(c.program.path, c.program.input_file, c.input, c.program.output_file,
                                                                 c.reference, options);
        EXPECT_EQ(compared.difference, "");
        EXPECT_EQ(compared.outcome.exit_status, 0);
        ASSERT_EQ(output_fds.size(), 1u);
        EXPECT_GT(output_fds[0], 2);
    }
}

// With too little address space for the output buffer, no program aborts:
// at each limit a run either cannot start at all (exec, the loader or the C
// runtime's start fails before the output file is made), or says so in one
// message and exits 1 with an empty file, or writes its whole listing. Some
// limit in the sweep leaves room to start but none for the buffer.
TEST(Failures, NoMemoryForTheOutputBufferIsOneMessage) {
    if (testing_windows_programs) GTEST_SKIP() << "an address-space limit is a POSIX resource limit";
    if (testing_support::sanitized) GTEST_SKIP() << "the sanitizers map far more than the limits";
    if (testing_support::testing_emulated_programs)
        GTEST_SKIP() << "the emulator maps memory of its own, far more than the limit leaves";
    for (const Program& program : tested::all) {
        SCOPED_TRACE(program.name);
        const std::string listing = testing_support::listing_of(program, program.example_input);
        const std::string no_memory = prefix(program) + program.output_file + ": cannot write: Cannot allocate memory\n";
        bool told = false;
        for (std::uint64_t limit = 1 << 20; limit <= 16 << 20 && !HasFailure(); limit += 256 << 10) {
            SCOPED_TRACE("limit " + std::to_string(limit >> 10) + " KiB");
            const Folder folder;
            folder.write(program.input_file, program.example_input);
            testing_support::Conditions conditions;
            conditions.address_space_limit = limit;
            const auto outcome = run_program(program.path, folder, conditions);
            if (!folder.holds(program.output_file)) continue;
            if (outcome.exit_status == 0) {
                EXPECT_EQ(outcome.err, "");
                testing_support::expect_same_listing(listing, folder.read(program.output_file));
            } else {
                EXPECT_EQ(outcome.exit_status, 1);
                EXPECT_EQ(outcome.err, no_memory);
                EXPECT_EQ(folder.read(program.output_file), "");
                told = true;
            }
        }
        EXPECT_TRUE(told) << "no limit left room to start and none for the buffer";
    }
}

}  // namespace
