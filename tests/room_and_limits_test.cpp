#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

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

std::uint64_t free_bytes(const std::filesystem::path& place) {
    struct statvfs file_system {};
    if (::statvfs(place.c_str(), &file_system) != 0) return 0;
    return static_cast<std::uint64_t>(file_system.f_bavail) * file_system.f_frsize;
}

// A small file system of its own, mounted from an image: `make` (given the
// image and the mount point, quoted) makes and mounts it.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::function<std::string(const std::string&, const std::string&)>& make) {
        const auto image = holder_.path() / "image";
        const auto made = shell("mkdir " + quoted(mount_point()) + " && " + make(quoted(image), quoted(mount_point())));
        mounted_ = std::filesystem::is_directory(mount_point()) && shell("mountpoint -q " + quoted(mount_point())).exit_status == 0;
        if (made.exit_status != 0) why_not_ = made.output;
    }
    ~SmallFileSystem() {
        if (mounted_) shell("umount " + quoted(mount_point()));
    }
    bool ready() const { return mounted_ && why_not_.empty(); }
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
    if (::geteuid() != 0) GTEST_SKIP() << "mounting an ext4 image needs root: run the suite as root to run this test";
    const SmallFileSystem small([](const std::string& image, const std::string& mount_point) {
        return "truncate -s 64M " + image + " && mkfs.ext4 -q -F " + image + " && mount -o loop " + image + " " +
               mount_point;
    });
    if (!small.ready()) GTEST_SKIP() << "no loop-mounted ext4 here: " << small.why_not();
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

// On btrfs with quota groups on, a group's limit (which the free space does
// not show) can stop the writes, and once a group is full even a cut cannot
// shorten the file: such a listing is written in order, so that the file
// fills with the listing's first bytes up to the limit.
TEST(RoomAndLimits, ListingPastAQuotaGroupsLimitFillsItWithItsFirstBytes) {
    if (testing_windows_programs) GTEST_SKIP() << "mounting a file system image is POSIX";
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a btrfs image needs root: run the suite as root to run this test";
    const SmallFileSystem small([](const std::string& image, const std::string& mount_point) {
        return "truncate -s 256M " + image + " && mkfs.btrfs -q -f " + image + " && mount -o loop " + image + " " +
               mount_point + " && btrfs quota enable " + mount_point + " && btrfs -q subvolume create " +
               mount_point + "/limited && btrfs qgroup limit 32M " + mount_point + "/limited";
    });
    if (!small.ready()) GTEST_SKIP() << "no loop-mounted btrfs with quota groups here: " << small.why_not();
    const Folder folder(small.mount_point() / "limited");
    folder.write("d.in", "22");
    const auto outcome = run_program(GRAYSUBSETS_PROGRAM, folder);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.err, "graysubsets: d.out: cannot write: Disk quota exceeded\n");
    EXPECT_GT(std::filesystem::file_size(folder.path() / "d.out"), 16u << 20);
    testing_support::expect_listing_prefix(reference::gray_code_lines(22), folder.read("d.out"));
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
