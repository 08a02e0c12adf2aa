#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/vfs.h>
#endif

#include "program_runner.hpp"
#include "reference_listings.hpp"

using testing_support::Folder;
using testing_support::quoted;
using testing_support::run_program;
using testing_support::shell;
using testing_support::testing_windows_programs;

namespace {

constexpr bool sanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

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

// A listing twice the size of the free space: the writes go on until the
// disk is full and then the run says so; no room stays reserved, and the
// file system gets back all but the file's own blocks.
TEST(RoomAndLimits, ListingLargerThanTheFreeSpaceEndsWithNoSpaceAndGivesTheRoomBack) {
    if (testing_windows_programs) GTEST_SKIP() << "mounting a file system image is POSIX";
    if (::geteuid() != 0) GTEST_SKIP() << "mounting an ext4 image needs root";
    const SmallFileSystem small;
    if (!small.mounted()) GTEST_SKIP() << "no loop-mounted ext4 here: " << small.why_not();
    std::uint64_t free_before = 0;
    {
        const Folder folder(small.mount_point());
        free_before = free_bytes(small.mount_point());
        folder.write("d.in", "22");
        const auto outcome = run_program(GRAYSUBSETS_PROGRAM, folder);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.err, "graysubsets: d.out: cannot write: No space left on device\n");
        const auto output = folder.path() / "d.out";
        EXPECT_LE(testing_support::blocks_past_the_end(output), 0);
        struct stat status {};
        ASSERT_EQ(::stat(output.c_str(), &status), 0);
        // The folder and the input take a block or two beside the listing.
        const std::uint64_t file_bytes = static_cast<std::uint64_t>(status.st_blocks) * 512;
        EXPECT_LE(free_before - free_bytes(small.mount_point()), file_bytes + (64 << 10));
        EXPECT_GE(free_before - free_bytes(small.mount_point()), file_bytes / 2);
    }
    EXPECT_GE(free_bytes(small.mount_point()) + (16 << 10), free_before);
}

// The threads only make the run faster: where none can be started (a limit
// on the memory the program may map), the listing is the same and the run
// succeeds.
TEST(RoomAndLimits, ThreadsThatCannotStartLeaveTheListingAsItIs) {
    if (testing_windows_programs) GTEST_SKIP() << "an address-space limit is a POSIX resource limit";
    if (sanitized) GTEST_SKIP() << "the sanitizers map far more than the limit";
    const Folder folder;
    folder.write("d.in", "20");
    testing_support::Conditions conditions;
    conditions.address_space_limit = 12 << 20;
    const auto outcome = run_program(GRAYSUBSETS_PROGRAM, folder, conditions);
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(folder.read("d.out") == reference::blank_after_each_member_lines(reference::gray_codes(20)));
}

// SIGINT and SIGTERM in the middle of a large listing on ext4 end the run by
// that signal, and leave at most one reservation window past the end.
TEST(RoomAndLimits, InterruptedRunOnDiskLeavesAtMostOneWindowReserved) {
    if (testing_windows_programs) GTEST_SKIP() << "signals are POSIX";
    const Folder folder;
    if (!on_ext4(folder.path())) GTEST_SKIP() << "room is reserved only on ext4, and the temporary folder is not on it";
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        folder.write("d.in", "26");
        testing_support::Conditions conditions;
        conditions.file_size_limit = RLIM_INFINITY;
        conditions.interruption = {signal, std::chrono::milliseconds(40)};
        const auto outcome = run_program(GRAYSUBSETS_PROGRAM, folder, conditions);
        EXPECT_EQ(outcome.exit_status, 128 + signal);
        const auto output = folder.path() / "d.out";
        EXPECT_LE(testing_support::blocks_past_the_end(output) * 4096, reservation_window);
        std::filesystem::remove(output);
    }
}

}  // namespace
