/*
 * Asks the kernel which file system a path lies on, how much room it has and how many blocks a
 * file holds past its end, and keeps a small file system mounted for as long as its object lives.
 * The folder choices compare statfs magic numbers; a failed call gives 0, which matches neither
 * ext4 nor tmpfs. The count of blocks past the end goes by the file's extents first and falls back
 * on stat's block count.
 */
#include "tests/support/places.hpp"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "tests/support/shell.hpp"

namespace testing_support {

namespace {

constexpr long ext4_magic = 0xEF53;
constexpr long tmpfs_magic = 0x01021994;

// The magic number of the file system that holds `place`; 0 where none is told.
long file_system_magic(const std::filesystem::path& place) {
    struct statfs file_system {};
    return ::statfs(place.c_str(), &file_system) == 0 ? static_cast<long>(file_system.f_type) : 0;
}

}  // namespace

std::filesystem::path threaded_place() {
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    return file_system_magic(temporary) == tmpfs_magic ? std::filesystem::path(BUILD_FOLDER) : temporary;
}

std::optional<std::filesystem::path> ext4_place() {
    for (const std::filesystem::path& place : {std::filesystem::temp_directory_path(), std::filesystem::path(BUILD_FOLDER)})
        if (file_system_magic(place) == ext4_magic) return place;
    return std::nullopt;
}

std::string no_ext4_here() {
    return "room is reserved only on ext4, and neither the temporary folder (" +
           std::filesystem::temp_directory_path().string() + ") nor the build folder (" BUILD_FOLDER
           ") is on it: set TMPDIR to a folder on ext4 to run this test";
}

std::uint64_t free_bytes(const std::filesystem::path& place) {
    struct statvfs file_system {};
    if (::statvfs(place.c_str(), &file_system) != 0) return 0;
    return static_cast<std::uint64_t>(file_system.f_bavail) * file_system.f_frsize;
}

long long blocks_past_the_end(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return -1;
    const long long block = status.st_blksize;
    // Rounds up to whole blocks: 5000 bytes in blocks of 4096 give 9095 / 4096 = 2 blocks, so
    // 8192.
    const long long rounded_size = (status.st_size + block - 1) / block * block;
    // The file's extents, where the file system lists them: its block count
    // also holds the blocks of its extent tree, which are no reserved room.
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd >= 0) {
        constexpr unsigned most_extents = 512;
        std::vector<char> request(sizeof(fiemap) + most_extents * sizeof(fiemap_extent));
        auto* map = reinterpret_cast<fiemap*>(request.data());
        map->fm_length = FIEMAP_MAX_OFFSET;
        map->fm_extent_count = most_extents;
        // A full array may mean that further extents did not fit, so 512 mapped extents count as
        // not listed.
        const bool listed = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0 && map->fm_mapped_extents < most_extents;
        ::close(fd);
        if (listed) {
            long long past = 0;
            for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
                const auto start = static_cast<long long>(map->fm_extents[i].fe_logical);
                const auto end = start + static_cast<long long>(map->fm_extents[i].fe_length);
                // Only the part past the rounded size counts: an extent from 0 to 16384 adds 8192
                // when that size is 8192, which makes 2 blocks of 4096.
                if (end > rounded_size) past += end - std::max(start, rounded_size);
            }
            return past / block;
        }
    }
    // stat counts in units of 512 bytes, whatever the block size: 24 units are 12288 bytes, one
    // block of 4096 more than 8192.
    return (static_cast<long long>(status.st_blocks) * 512 - rounded_size) / block;
}

SmallFileSystem::SmallFileSystem(const std::function<std::string(const std::string&, const std::string&)>& make) {
    const auto image = holder_.path() / "image";
    const auto made = shell("mkdir " + quoted(mount_point()) + " && " + make(quoted(image), quoted(mount_point())));
    // Asked apart from the status of `make`, so that a mount made before a later step failed is
    // still unmounted by the destructor.
    mounted_ = shell("mountpoint -q " + quoted(mount_point())).exit_status == 0;
    if (made.exit_status != 0) why_not_ = made.output;
}

SmallFileSystem::~SmallFileSystem() {
    if (mounted_) shell("umount " + quoted(mount_point()));
}

}  // namespace testing_support
