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
#include <utility>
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
    // A FUSE driver may still hold files of the file system under it for a
    // moment after its own unmount: then that one is detached now and
    // unmounted once free, before the folder is removed.
    if (mounted_) shell("umount -R " + quoted(mount_point()) + " 2>/dev/null || umount -R -l " + quoted(mount_point()));
}

namespace {

using frame::system::FileSystem;

// A place as root: its name, how its image is made and mounted, the folder
// under the mount point where the programs write, and its file system.
struct PlaceToMake {
    const char* name;
    std::string make;  // with IMAGE and MOUNT for the quoted image and mount point
    const char* folder;
    FileSystem file_system;
};

std::string loop_mounted(const std::string& size, const std::string& make_file_system, const std::string& type = "",
                         const std::string& at = "MOUNT") {
    return "truncate -s " + size + " IMAGE && " + make_file_system + " IMAGE >/dev/null 2>&1 && mount " +
           (type.empty() ? "" : "-t " + type + " ") + "-o loop IMAGE " + at;
}

// Layers under the mount point, merged in MOUNT/merged.
const std::string layers = " && mkdir MOUNT/lower MOUNT/upper MOUNT/work MOUNT/merged && ";
const std::string layer_options = "lowerdir=MOUNT/lower,upperdir=MOUNT/upper,workdir=MOUNT/work MOUNT/merged";

// Layers of long names, as a container's image stacks them: the overlay's
// line in the mount table is then over 3 KiB. Its source, which may be any
// text, looks like an upper layer on tmpfs, and is none.
std::string many_layers() {
    std::string made = " && mkdir MOUNT/upper MOUNT/work MOUNT/merged", lower;
    for (int layer = 0; layer < 12; ++layer) {
        const std::string name = "MOUNT/layer-" + std::to_string(layer) + "-" + std::string(230, 'x');
        made += " " + name;
        lower += (lower.empty() ? "" : ":") + name;
    }
    return made + " && mount -t overlay upperdir=/dev/shm -o lowerdir=" + lower +
           ",upperdir=MOUNT/upper,workdir=MOUNT/work MOUNT/merged";
}

// An overlay as a container sees it: its layers on an image mounted in
// MOUNT/base, then taken out of the mount table, so that the path by which
// the table names the upper layer leads nowhere.
std::string overlay_out_of_reach(const std::string& image) {
    return "mount -t tmpfs -o size=1M tmpfs MOUNT && mkdir MOUNT/base MOUNT/merged && " + image +
           " && mkdir MOUNT/base/lower MOUNT/base/upper MOUNT/base/work && mount -t overlay overlay -o "
           "lowerdir=MOUNT/base/lower,upperdir=MOUNT/base/upper,workdir=MOUNT/base/work MOUNT/merged && "
           "umount -l MOUNT/base";
}

std::vector<PlaceToMake> places_to_make() {
    const std::string ext4 = loop_mounted("128M", "mkfs.ext4 -q -F");
    const std::string xfs = loop_mounted("320M", "mkfs.xfs -q");
    return {
        {"tmpfs", "mount -t tmpfs -o size=128M tmpfs MOUNT", "", FileSystem::tmpfs},
        {"ext4", ext4, "", FileSystem::ext4},
        {"ext3", loop_mounted("128M", "mkfs.ext3 -q -F"), "", FileSystem::ext4},
        {"xfs", xfs, "", FileSystem::xfs},
        {"btrfs", loop_mounted("256M", "mkfs.btrfs -q -f"), "", FileSystem::btrfs},
        {"overlay on ext4", ext4 + layers + "mount -t overlay overlay -o " + layer_options, "merged", FileSystem::ext4},
        {"overlay on xfs", xfs + layers + "mount -t overlay overlay -o " + layer_options, "merged", FileSystem::xfs},
        {"overlay of many layers on xfs", xfs + many_layers(), "merged", FileSystem::xfs},
        {"overlay on ext4 out of the mount table's reach",
         overlay_out_of_reach(loop_mounted("128M", "mkfs.ext4 -q -F", "", "MOUNT/base")), "merged", FileSystem::ext4},
        {"overlay on xfs out of the mount table's reach",
         overlay_out_of_reach(loop_mounted("320M", "mkfs.xfs -q", "", "MOUNT/base")), "merged", FileSystem::other},
        {"fuse-overlayfs on ext4", ext4 + layers + "fuse-overlayfs -o " + layer_options, "merged", FileSystem::fuse},
        {"NTFS (ntfs-3g)", loop_mounted("96M", "mkntfs -q -F -f", "ntfs-3g"), "", FileSystem::fuseblk},
        {"exFAT (exfat-fuse)", loop_mounted("96M", "mkfs.exfat", "exfat-fuse"), "", FileSystem::fuseblk},
    };
}

std::string with(std::string command, const std::string& image, const std::string& mount_point) {
    for (const auto& [name, value] : {std::pair{std::string("IMAGE"), image}, std::pair{std::string("MOUNT"), mount_point}})
        for (std::size_t at = command.find(name); at != std::string::npos; at = command.find(name, at + value.size()))
            command.replace(at, name.size(), value);
    return command;
}

}  // namespace

Places::Places() {
    if (::geteuid() != 0) {
        if (file_system_magic("/dev/shm") == tmpfs_magic) places_.push_back({"tmpfs", "/dev/shm", FileSystem::tmpfs, {}});
        if (const auto ext4 = ext4_place()) places_.push_back({"ext4", *ext4, FileSystem::ext4, {}});
        not_reached_ = {"the places on images of their own (mounting them needs root)"};
        return;
    }
    for (const PlaceToMake& place : places_to_make()) {
        auto mounted = std::make_unique<SmallFileSystem>([&place](const std::string& image, const std::string& mount_point) {
            return with(place.make, image, mount_point);
        });
        if (!mounted->ready()) {
            not_reached_.push_back(std::string(place.name) + " (" + mounted->why_not() + ")");
            continue;
        }
        const bool layered = place.make.find(layer_options) != std::string::npos;
        places_.push_back({place.name, mounted->mount_point() / place.folder, place.file_system,
                           layered ? mounted->mount_point() / "upper" : std::filesystem::path()});
        mounted_.push_back(std::move(mounted));
    }
}

const Places& places_where_people_write() {
    static const Places places;
    return places;
}

void leave_free(const Folder& folder, const std::filesystem::path& place, std::uint64_t bytes) {
    // xfs and btrfs give a removed file's blocks back in the background, and
    // show them free only once synced: the free space is looked at again.
    for (int filler = 0; filler < 5; ++filler) {
        shell("sync -f " + quoted(place));
        const std::uint64_t free = free_bytes(place);
        if (free <= bytes + (1 << 20)) return;
        const std::string file = quoted(folder.path() / ("filler" + std::to_string(filler)));
        const std::string size = std::to_string(free - bytes);
        shell("fallocate -l " + size + " " + file + " 2>/dev/null || head -c " + size + " /dev/zero > " + file);
    }
}

}  // namespace testing_support
