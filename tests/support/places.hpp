#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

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
// given the image and the mount point (quoted), makes and mounts it; it is
// unmounted at the end.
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

}  // namespace testing_support
