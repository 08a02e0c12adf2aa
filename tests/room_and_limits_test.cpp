#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/vfs.h>
#endif

#include "graysubsets/listing_size.hpp"
#include "programs.hpp"
#include "reference_listings.hpp"

using testing_support::Folder;
using testing_support::Program;
using testing_support::quoted;
using testing_support::run_program;
using testing_support::shell;
using testing_support::testing_windows_programs;

namespace {

// The most room that may stand reserved past what was written.
constexpr long long reservation_window = 128 << 20;

std::uint64_t free_bytes(const std::filesystem::path& place) {
    struct statvfs file_system {};
    if (::statvfs(place.c_str(), &file_system) != 0) return 0;
    return static_cast<std::uint64_t>(file_system.f_bavail) * file_system.f_frsize;
}

bool on_ext4(const std::filesystem::path& place) {
#ifdef __linux__
    struct statfs file_system {};
    return ::statfs(place.c_str(), &file_system) == 0 && file_system.f_type == 0xEF53;
#else
    (void)place;
    return false;
#endif
}

// A 64 MiB ext4 file system of its own, mounted from an image.
class SmallFileSystem {
public:
    SmallFileSystem() {
        const auto image = holder_.path() / "image";
        const auto made = shell("truncate -s 64M " + quoted(image) + " && mkfs.ext4 -q -F " + quoted(image) +
                                " && mkdir " + quoted(mount_point()) + " && mount -o loop " + quoted(image) + " " +
                                quoted(mount_point()));
        mounted_ = made.exit_status == 0;
        why_not_ = made.output;
    }
    ~SmallFileSystem() {
        if (mounted_) shell("umount " + quoted(mount_point()));
    }
    bool mounted() const { return mounted_; }
    const std::string& why_not() const { return why_not_; }
    std::filesystem::path mount_point() const { return holder_.path() / "mounted"; }

private:
    Folder holder_;
    bool mounted_ = false;
    std::string why_not_;
};

// Listings larger than the free space (128 MB, and one far past what any
// file can hold) are written in order: the file fills with the listing's
// first bytes until the disk is full, then the run says so; no room stays
// reserved, and the file system gets back all but the file's own blocks.
TEST(RoomAndLimits, ListingLargerThanTheFreeSpaceFillsTheDiskWithItsFirstBytes) {
    if (testing_windows_programs) GTEST_SKIP() << "mounting a file system image is POSIX";
    if (::geteuid() != 0) GTEST_SKIP() << "mounting an ext4 image needs root";
    const SmallFileSystem small;
    if (!small.mounted()) GTEST_SKIP() << "no loop-mounted ext4 here: " << small.why_not();
    struct Case {
        const Program& program;
        const char* input;
        testing_support::ReferenceLines reference;
    };
    for (const Case& c : {Case{tested::graysubsets, "22", reference::gray_code_lines(22)},
                          Case{tested::combinations, "1000 200",
                               reference::combination_lines(1000, 200)}}) {
        SCOPED_TRACE(c.program.name);
        std::uint64_t free_before = 0;
        {
            const Folder folder(small.mount_point());
            free_before = free_bytes(small.mount_point());
            folder.write(c.program.input_file, c.input);
            const auto outcome = run_program(c.program.path, folder);
            EXPECT_EQ(outcome.exit_status, 1);
            EXPECT_EQ(outcome.err, std::string(c.program.name) + ": " + c.program.output_file + ": cannot write: No space left on device\n");
            const auto output = folder.path() / c.program.output_file;
            EXPECT_LE(testing_support::blocks_past_the_end(output), 0);
            EXPECT_GT(std::filesystem::file_size(output), free_before / 2);
            testing_support::expect_listing_prefix(c.reference, folder.read(c.program.output_file));
            struct stat status {};
            ASSERT_EQ(::stat(output.c_str(), &status), 0);
            // The folder and the input take a block or two beside the listing.
            const std::uint64_t file_bytes = static_cast<std::uint64_t>(status.st_blocks) * 512;
            EXPECT_LE(free_before - free_bytes(small.mount_point()), file_bytes + (64 << 10));
        }
        EXPECT_GE(free_bytes(small.mount_point()) + (16 << 10), free_before);
    }
}

// The threads only make the run faster: where none can be started (a limit
// on the memory the program may map), the listing is the same and the run
// succeeds.
TEST(RoomAndLimits, ThreadsThatCannotStartLeaveTheListingAsItIs) {
    if (testing_windows_programs) GTEST_SKIP() << "an address-space limit is a POSIX resource limit";
    if (testing_support::sanitized) GTEST_SKIP() << "the sanitizers map far more than the limit";
    if (testing_support::testing_emulated_programs)
        GTEST_SKIP() << "the emulator maps memory of its own, far more than the limit leaves";
    const Folder folder;
    folder.write("d.in", "20");
    testing_support::Conditions conditions;
    conditions.address_space_limit = 12 << 20;
    const auto outcome = run_program(GRAYSUBSETS_PROGRAM, folder, conditions);
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.err, "");
    testing_support::expect_same_listing(reference::blank_after_each_member_lines(reference::gray_codes(20)),
                                         folder.read("d.out"));
}

// graysubsets for n in `folder`, with no file-size limit (so that the
// threads write it), sent `signal` after `after`.
testing_support::Outcome gray_code_run_interrupted(const Folder& folder, int n, int signal,
                                                   std::chrono::microseconds after) {
    folder.write("d.in", std::to_string(n));
    testing_support::Conditions conditions;
    conditions.file_size_limit = RLIM_INFINITY;
    conditions.interruption = {signal, after};
    return run_program(GRAYSUBSETS_PROGRAM, folder, conditions);
}

// SIGINT and SIGTERM at moments spread over a threaded run on ext4 (drawn the
// same way on every run, landing wherever the program then is): the run ends
// by the signal, or had ended whole before it; the file holds the listing's
// first bytes, with no hole; no room stays reserved past its end.
TEST(RoomAndLimits, SignalledRunLeavesTheListingsFirstBytesAndNoRoom) {
    if (testing_windows_programs) GTEST_SKIP() << "signals are POSIX";
    const Folder folder;
    if (!on_ext4(folder.path())) GTEST_SKIP() << "room is reserved only on ext4, and the temporary folder is not on it";
    const std::string listing = reference::blank_after_each_member_lines(reference::gray_codes(21));
    std::mt19937 random(20261223);
    std::uniform_int_distribution<int> microseconds(0, 20'000);
    for (int run = 0; run < 16 && !HasFailure(); ++run) {
        const int signal = run % 2 == 0 ? SIGINT : SIGTERM;
        const std::chrono::microseconds after(microseconds(random));
        SCOPED_TRACE("signal " + std::to_string(signal) + " after " + std::to_string(after.count()) + " us");
        const auto outcome = gray_code_run_interrupted(folder, 21, signal, after);
        const auto output = folder.path() / "d.out";
        // A signal that came before the program started leaves no file.
        const std::string file = folder.holds("d.out") ? folder.read("d.out") : "";
        if (outcome.exit_status == 0) {
            testing_support::expect_same_listing(listing, file);
        } else {
            EXPECT_EQ(outcome.exit_status, 128 + signal);
            EXPECT_EQ(outcome.err, "");
            testing_support::expect_same_listing(listing.substr(0, file.size()), file);
        }
        if (!folder.holds("d.out")) continue;
        EXPECT_LE(testing_support::blocks_past_the_end(output), 0);
        std::filesystem::remove(output);
    }
}

// SIGKILL leaves no chance to give the room back: at most one reservation
// window stays past the end of the file, wherever the run was.
TEST(RoomAndLimits, KilledRunLeavesAtMostOneWindowReserved) {
    if (testing_windows_programs) GTEST_SKIP() << "signals are POSIX";
    const Folder folder;
    if (!on_ext4(folder.path())) GTEST_SKIP() << "room is reserved only on ext4, and the temporary folder is not on it";
    std::mt19937 random(20261224);
    std::uniform_int_distribution<int> microseconds(0, 40'000);
    for (int run = 0; run < 8; ++run) {
        const std::chrono::microseconds after(microseconds(random));
        SCOPED_TRACE("killed after " + std::to_string(after.count()) + " us");
        const auto outcome = gray_code_run_interrupted(folder, 24, SIGKILL, after);
        const auto output = folder.path() / "d.out";
        if (!folder.holds("d.out")) continue;
        EXPECT_TRUE(outcome.exit_status == 128 + SIGKILL || outcome.exit_status == 0) << outcome.exit_status;
        EXPECT_LE(testing_support::blocks_past_the_end(output) * 4096, reservation_window);
        std::filesystem::remove(output);
    }
}

// A write that fails while the threads write a listing that fitted the file
// when the run began (its file-size limit lowered from outside once the
// first bytes are in): one message, exit 1, and the file is cut to the
// listing's first bytes that were all written, with no hole and no room past
// it. The listing is far too long to be over before the limit is lowered.
TEST(RoomAndLimits, WriteFailingWhileTheThreadsWriteLeavesTheListingsFirstBytes) {
    if (testing_windows_programs) GTEST_SKIP() << "a file size limit is a POSIX resource limit";
    const Folder folder;
    if (free_bytes(folder.path()) < graysubsets::listing_size(27) + (1ull << 30))
        GTEST_SKIP() << "the threads write only a listing that fits the free space, and 5.4 GB do not fit here";
    folder.write("d.in", "27");
    const auto output = folder.path() / "d.out";
    testing_support::Conditions conditions;
    conditions.file_size_limit = RLIM_INFINITY;
    std::uint64_t lowered_to = 0;
    conditions.while_running = [&](int pid) {
        // The threads have started once the first bytes are in.
        std::error_code none;
        std::uint64_t size = 0;
        while (size == 0 || size == static_cast<std::uintmax_t>(-1)) size = std::filesystem::file_size(output, none);
        lowered_to = size + (8 << 20);
        const rlimit lowered{lowered_to, RLIM_INFINITY};
        ASSERT_EQ(::prlimit(pid, RLIMIT_FSIZE, &lowered, nullptr), 0);
    };
    const auto outcome = run_program(GRAYSUBSETS_PROGRAM, folder, conditions);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.err, "graysubsets: d.out: cannot write: File too large\n");
    EXPECT_LE(std::filesystem::file_size(output), lowered_to);
    testing_support::expect_listing_prefix(reference::gray_code_lines(27), folder.read("d.out"));
    EXPECT_LE(testing_support::blocks_past_the_end(output), 0);
}

}  // namespace
