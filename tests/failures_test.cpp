#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include "frame/range_workers.hpp"
#include "programs.hpp"
#include "tests/support/build_kinds.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/listings.hpp"
#include "tests/support/running.hpp"
#include "tests/support/shell.hpp"

using testing_support::Folder;
using testing_support::Program;
using testing_support::run_program;
using testing_support::testing_windows_programs;
using testing_support::whole;

namespace {

std::string prefix(const Program& program) { return std::string(program.name) + ": "; }

// The C runtime of Windows does not open a folder as a file at all.
const std::string folder_as_output =
    testing_windows_programs ? "cannot create: Permission denied" : "cannot create: Is a directory";
const std::string folder_as_input =
    testing_windows_programs ? "cannot open: Permission denied" : "cannot read: Is a directory";

// A good run says nothing, exits 0 and leaves the listing alone in its
// file: also over an old output file longer than the listing, of which not a
// byte may stay after it.
TEST(Failures, GoodRunIsSilentAndLeavesJustTheListing) {
    for (const Program& program : tested::all) {
        for (const bool old_file : {false, true}) {
            SCOPED_TRACE(std::string(program.name) + (old_file ? ", over a longer old file" : ""));
            const Folder folder;
            folder.write(program.input_file, program.example_input);
            if (old_file) folder.write(program.output_file, std::string(1 << 20, 'x'));
            const auto outcome = run_program(program.path, folder);
            EXPECT_EQ(outcome.exit_status, 0);
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(outcome.err, "");
            testing_support::expect_same_listing(whole(program.reference_for(program.example_input)),
                                                 folder.read(program.output_file));
        }
    }
}

// Without an input file, the listing of the parameters' first values (0),
// or nothing where those are out of range, as each program's reference
// makes it; each program's own tests write down that file. The message is
// one line, ended as the system ends console lines (CR LF on Windows).
TEST(Failures, MissingInputStillWritesTheListingOfTheFirstValues) {
    const std::string line_end = testing_windows_programs ? "\r\n" : "\n";
    for (const Program& program : tested::all) {
        SCOPED_TRACE(program.name);
        const Folder folder;
        const auto outcome = run_program(program.path, folder);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.raw_err,
                  prefix(program) + program.input_file + ": cannot open: No such file or directory" + line_end);
        EXPECT_EQ(folder.read(program.output_file), program.listing_without_numbers());
    }
}

// Every parameter of every program, with the others at their first value
// (0, or their lowest where 0 is out of range): accepted at each edge of its
// range, where the listing's first MiB is the reference's, and refused just
// past each edge, outside 16 bits too, with one message and an emptied
// output file.
TEST(Failures, EveryParameterIsAcceptedAtItsEdgesAndRefusedJustPastThem) {
    for (const Program& program : tested::all) {
        std::vector<int> first_values;
        for (const auto& parameter : program.parameters)
            first_values.push_back(parameter.lowest <= 0 && parameter.highest >= 0 ? 0 : parameter.lowest);
        for (std::size_t i = 0; i < program.parameters.size(); ++i) {
            const auto& parameter = program.parameters[i];
            const auto input_with = [&](int value) {
                std::string input;
                for (std::size_t j = 0; j < first_values.size(); ++j)
                    input += std::to_string(j == i ? value : first_values[j]) + " ";
                return input;
            };
            for (const int edge : {parameter.lowest, parameter.highest}) {
                const std::string input = input_with(edge);
                SCOPED_TRACE(std::string(program.name) + " with " + input);
                testing_support::StreamOptions options;
                options.most_bytes = 1 << 20;
                const auto compared = testing_support::compare_streamed(program, input, program.reference_for(input), options);
                EXPECT_EQ(compared.difference, "");
                if (compared.bytes < options.most_bytes) {
                    EXPECT_EQ(compared.outcome.exit_status, 0);
                    EXPECT_EQ(compared.outcome.err, "");
                }
            }
            for (const int past : {parameter.lowest - 1, parameter.highest + 1}) {
                const std::string input = input_with(past);
                SCOPED_TRACE(std::string(program.name) + " with " + input);
                const Folder folder;
                folder.write(program.input_file, input);
                folder.write(program.output_file, "old listing\r\n");
                const auto outcome = run_program(program.path, folder);
                EXPECT_EQ(outcome.exit_status, 1);
                EXPECT_EQ(outcome.err, prefix(program) + program.input_file + ": " + parameter.name + " = " +
                                           std::to_string(past) + " is outside the supported range " +
                                           std::to_string(parameter.lowest) + " to " +
                                           std::to_string(parameter.highest) + "\n");
                EXPECT_EQ(folder.read(program.output_file), "");
                EXPECT_EQ(folder.read(program.input_file), input);
            }
        }
    }
}

// Where several things go wrong in one run, the message names the first: a
// missing input, then an output that cannot be created.
TEST(Failures, TheFirstOfSeveralFailuresIsNamed) {
    for (const Program& program : tested::all) {
        SCOPED_TRACE(program.name);
        const Folder folder;
        std::filesystem::create_directory(folder.path() / program.output_file);
        const auto outcome = run_program(program.path, folder);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.err, prefix(program) + program.input_file + ": cannot open: No such file or directory\n");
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
        EXPECT_EQ(outcome.err, prefix(program) + program.output_file + ": " + folder_as_output + "\n");
        EXPECT_EQ(folder.read(program.input_file), program.example_input);
    }
}

#ifdef MEMORY_FS
// A file system in memory (tests/memory_fs) in one of its modes, mounted in
// a folder of its own while this lives; mounting it takes root and FUSE.
class FileSystemInMemory {
public:
    FileSystemInMemory(const std::string& mode, const std::string& arguments = "") {
        std::filesystem::create_directory(mount_point());
        // It goes into the background once it is mounted.
        mounted_ = testing_support::shell(testing_support::quoted(MEMORY_FS) + " " + mode + " " +
                                          testing_support::quoted(mount_point()) + " " + arguments);
        if (mounted_.exit_status == 0)
            mounted_ = testing_support::shell("mountpoint -q " + testing_support::quoted(mount_point()));
    }
    ~FileSystemInMemory() { testing_support::shell("umount " + testing_support::quoted(mount_point()) + " 2>/dev/null"); }
    FileSystemInMemory(const FileSystemInMemory&) = delete;
    FileSystemInMemory& operator=(const FileSystemInMemory&) = delete;

    static std::string why_it_cannot_be_mounted() {
        if (::geteuid() != 0 || !std::filesystem::exists("/dev/fuse"))
            return "mounting a FUSE file system takes root and /dev/fuse: run the suite as root to run this test";
        return "";
    }
    const testing_support::Shell& mounted() const { return mounted_; }
    std::filesystem::path mount_point() const { return holder_.path() / "mounted"; }

private:
    Folder holder_;
    testing_support::Shell mounted_;
};
#endif

// On a file system that, as some network ones, takes no lock and fails a
// close: the run goes on without the lock and writes the whole listing, and
// the failed close is one message and exit 1, never a run passed off as good.
TEST(Failures, FailedCloseIsTold) {
#ifndef MEMORY_FS
    GTEST_SKIP() << "built without libfuse3, which the file system of this test needs";
#else
    if (testing_windows_programs) GTEST_SKIP() << "Wine does not pass a failed close on";
    if (const std::string why = FileSystemInMemory::why_it_cannot_be_mounted(); !why.empty()) GTEST_SKIP() << why;
    const FileSystemInMemory failing_close("failing-close");
    ASSERT_EQ(failing_close.mounted().exit_status, 0) << failing_close.mounted().output;
    for (const Program& program : tested::all) {
        SCOPED_TRACE(program.name);
        const Folder folder(failing_close.mount_point());
        folder.write(program.input_file, program.example_input);
        const auto outcome = run_program(program.path, folder);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.err, prefix(program) + program.output_file + ": cannot close: Input/output error\n");
        testing_support::expect_same_listing(whole(program.reference_for(program.example_input)),
                                             folder.read(program.output_file));
    }
#endif
}

// On a file system that allows no file as large as the listing (as a FAT
// drive allows none past 4 GiB), here one in memory whose files end at half
// of each listing, with far more room free: one message and exit 1, and the
// file holds the listing's first bytes, up to that size at most: all of
// them for the large listing, written in order; those that the threads of
// the long one had written in a row.
TEST(Failures, FileLargerThanThePlaceAllowsIsCutToTheListingsFirstBytes) {
#ifndef MEMORY_FS
    GTEST_SKIP() << "built without libfuse3, which the file system of this test needs";
#else
    if (testing_windows_programs) GTEST_SKIP() << "the place is a FUSE mount";
    if (const std::string why = FileSystemInMemory::why_it_cannot_be_mounted(); !why.empty()) GTEST_SKIP() << why;
    for (const Program& program : tested::all) {
        for (const bool threaded : {false, true}) {
            const std::string input = threaded ? program.long_input : program.large_input;
            if (input.empty()) continue;
            const std::uint64_t largest = testing_support::size_of(program.reference_for(input)) / 2;
            SCOPED_TRACE(std::string(program.name) + " " + input + ", files of at most " + std::to_string(largest) +
                         " bytes");
            const FileSystemInMemory capped("capped-files", std::to_string(largest));
            ASSERT_EQ(capped.mounted().exit_status, 0) << capped.mounted().output;
            {
                const Folder folder(capped.mount_point());
                folder.write(program.input_file, input);
                testing_support::Conditions conditions;
                conditions.file_size_limit = RLIM_INFINITY;
                const auto outcome = run_program(program.path, folder, conditions);
                EXPECT_EQ(outcome.exit_status, 1);
                EXPECT_EQ(outcome.err, prefix(program) + program.output_file + ": cannot write: File too large\n");
                const std::string file = folder.read(program.output_file);
                EXPECT_LE(file.size(), largest);
                // Written in order, unless by the build under ThreadSanitizer,
                // whose threads write every listing.
                if (!threaded && !testing_support::thread_sanitized) {
                    EXPECT_EQ(file.size(), largest);
                }
                testing_support::expect_listing_prefix(program.reference_for(input), file);
            }
        }
    }
#endif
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
            EXPECT_EQ(outcome.err, prefix(program) + program.output_file + ": cannot write: No space left on device\n");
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
            EXPECT_EQ(folder.read(program.output_file), program.listing_without_numbers());
            EXPECT_TRUE(std::filesystem::is_directory(folder.path() / program.input_file));
        }
        {
            const Folder folder;
            std::filesystem::create_symlink("missing", folder.path() / program.input_file);
            const auto outcome = run_program(program.path, folder);
            EXPECT_EQ(outcome.exit_status, 1);
            EXPECT_EQ(outcome.err, prefix(program) + program.input_file + ": cannot open: No such file or directory\n");
            EXPECT_EQ(folder.read(program.output_file), program.listing_without_numbers());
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
        EXPECT_EQ(outcome.err, prefix(program) + program.input_file + ": cannot read " +
                                   program.parameters[0].name + ": no number found\n");
        EXPECT_EQ(folder.read(program.output_file), program.listing_without_numbers());
        EXPECT_EQ(folder.read(program.input_file), garbage);
    }
}

// Started with the standard streams closed, a program must not give one of
// their numbers to its files: a message meant for stderr would land in the
// listing. Each program is held at its first full pipe while its open files
// are looked at.
TEST(Failures, ClosedStandardStreamsAreNotReusedForTheFiles) {
    if (testing_windows_programs) GTEST_SKIP() << "standard streams on Windows are handles, not the numbers 0 to 2 of the files the program opens";
    if (!std::filesystem::exists("/proc/self/fd")) GTEST_SKIP() << "this system has no /proc/<pid>/fd to show a program's open files";
    for (const Program& program : tested::all) {
        SCOPED_TRACE(program.name);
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
                if (std::filesystem::read_symlink(entry->path(), closed).filename() == program.output_file && !closed)
                    output_fds.push_back(std::stoi(entry->path().filename().string()));
            }
        };
        const auto compared = testing_support::compare_streamed(program, program.large_input,
                                                                program.reference_for(program.large_input), options);
        EXPECT_EQ(compared.difference, "");
        EXPECT_EQ(compared.outcome.exit_status, 0);
        ASSERT_EQ(output_fds.size(), 1u);
        EXPECT_GT(output_fds[0], 2);
    }
}

// With too little address space for the output buffer, no program aborts:
// at each limit a run either cannot start at all (exec, the loader or the C
// runtime's start fails before the output file is made), or says so in one
// message and exits 1 with an empty file, or writes its listing, here the
// first bytes of its large one, up to a file-size limit (at most half of
// it). Some limit in the sweep leaves room to start but none for the buffer,
// which a listing needs when its buffer is larger than the static storage
// that holds a small one's; a run that needs none allocates nothing, so a
// run that starts lists up to the limit.
TEST(Failures, NoMemoryForTheOutputBufferIsOneMessage) {
    if (testing_windows_programs) GTEST_SKIP() << "an address-space limit is a POSIX resource limit";
    if (testing_support::sanitized) GTEST_SKIP() << "the sanitizers map far more than the limits";
    if (testing_support::testing_emulated_programs)
        GTEST_SKIP() << "the emulator maps memory of its own, far more than the limit leaves";
    for (const Program& program : tested::all) {
        SCOPED_TRACE(program.name);
        const std::uint64_t size = testing_support::size_of(program.reference_for(program.large_input));
        const bool needs_a_buffer = size > frame::range_workers::most_static_buffer;
        const std::uint64_t first_bytes = std::min<std::uint64_t>(256 << 10, size / 2);
        std::string listed_first;
        for (const auto lines = program.reference_for(program.large_input); listed_first.size() < first_bytes && lines(listed_first);) {
        }
        listed_first.resize(first_bytes);
        const std::string no_memory = prefix(program) + program.output_file + ": cannot write: Cannot allocate memory\n";
        const std::string too_large = prefix(program) + program.output_file + ": cannot write: File too large\n";
        bool told = false;
        for (std::uint64_t limit = 1 << 20; limit <= 16 << 20 && !HasFailure(); limit += 256 << 10) {
            SCOPED_TRACE("limit " + std::to_string(limit >> 10) + " KiB");
            const Folder folder;
            folder.write(program.input_file, program.large_input);
            testing_support::Conditions conditions;
            conditions.address_space_limit = limit;
            conditions.file_size_limit = first_bytes;
            const auto outcome = run_program(program.path, folder, conditions);
            if (!folder.holds(program.output_file)) continue;
            EXPECT_EQ(outcome.exit_status, 1);
            if (outcome.err == too_large) {
                testing_support::expect_same_listing(listed_first, folder.read(program.output_file));
            } else {
                EXPECT_EQ(outcome.err, no_memory);
                EXPECT_EQ(folder.read(program.output_file), "");
                told = true;
            }
        }
        if (needs_a_buffer) {
            EXPECT_TRUE(told) << "no limit left room to start and none for the buffer";
        } else {
            EXPECT_FALSE(told) << "a listing in static storage could not get memory";
        }
    }
}

}  // namespace
