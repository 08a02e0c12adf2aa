#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/system.hpp"
#include "tests/support/folder.hpp"

// Where the programs write: the file systems the tests run them on, and what
// a file holds beyond its bytes.
namespace testing_support {

// A folder where several threads write a listing that fits its file: the
// temporary folder, or the build folder where the temporary one is on tmpfs,
// which takes one thread's writes as fast as several and so gets one.
std::filesystem::path threaded_place();

// A folder on ext4, the one file system where room is reserved ahead of the
// writes: the temporary folder, or else the build folder; none when neither
// is on ext4.
std::optional<std::filesystem::path> ext4_place();

// Why a test that needs ext4 skips, and what would make it run.
std::string no_ext4_here();

// The bytes free for an unprivileged user where `place` is.
std::uint64_t free_bytes(const std::filesystem::path& place);

// Blocks the file holds past its size, rounded up to whole blocks: room that
// was reserved and not given back. Where the file system does not list a
// file's extents, its block count stands in (negative for a file with holes).
long long blocks_past_the_end(const std::filesystem::path& file);

// A small file system of its own, mounted from an image (as root): `make`,
// given the image and the mount point (quoted), makes and mounts it, and
// whatever is mounted on it; all is unmounted at the end.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::function<std::string(const std::string&, const std::string&)>& make);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool ready() const { return mounted_ && why_not_.empty(); }
    const std::string& why_not() const { return why_not_; }
    std::filesystem::path mount_point() const { return holder_.path() / "mounted"; }

private:
    Folder holder_;
    bool mounted_ = false;
    std::string why_not_;
};

// A place where people write, and the file system whose rule (threads,
// reserved room) the programs should follow there.
struct Place {
    std::string name;
    std::filesystem::path folder;
    frame::system::FileSystem file_system;
    // For an overlay, the folder of its upper layer, which holds the blocks
    // of the files written in `folder`; empty for any other place.
    std::filesystem::path upper_layer;

    // Where the blocks of a file in the place are: the file in the upper
    // layer, for an overlay (whose FUSE kind lists no extents).
    std::filesystem::path blocks_of(const std::filesystem::path& file) const {
        return upper_layer.empty() ? file : upper_layer / file.lexically_relative(folder);
    }
};

// The places where people write, as root made once for the test program on
// small images of their own (about 100 to 320 MB, sparse): tmpfs, ext4,
// ext3 (served by ext4's driver, which reserves no room in it), xfs, btrfs,
// an overlay on ext4 and one on xfs (a container's folders), each also with
// its upper layer out of the mount table's reach (as inside a container, whose
// table names it by a path outside), fuse-overlayfs
// on ext4 (a rootless container's), NTFS through ntfs-3g and exFAT through
// exfat-fuse (a drive shared with Windows, a removable one); unmounted at
// the end. Not as root: /dev/shm and the folder on ext4, where there are.
class Places {
public:
    Places();
    const std::vector<Place>& places() const { return places_; }
    // Each place that could not be made, with the reason.
    const std::vector<std::string>& not_reached() const { return not_reached_; }

private:
    std::vector<std::unique_ptr<SmallFileSystem>> mounted_;
    std::vector<Place> places_;
    std::vector<std::string> not_reached_;
};
const Places& places_where_people_write();

// Leaves no more than `bytes` free in `place`, by a file in `folder`
// (reserved where the place reserves room, written elsewhere), removed with
// the folder.
void leave_free(const Folder& folder, const std::filesystem::path& place, std::uint64_t bytes);

}  // namespace testing_support
