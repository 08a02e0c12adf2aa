#include "frame/reserved_room.hpp"

#include "frame/system.hpp"

namespace frame {

namespace {

// Measured on ext4: windows of this size write as fast as reserving the whole
// listing at once. Half a window stays reserved ahead of the written prefix,
// far more than the batches that the threads write past it at once.
constexpr std::uint64_t window = std::uint64_t{128} << 20;

// Measured (bench/README.md): ext4 takes the bytes faster into reserved
// blocks, and so does fuse-overlayfs, which passes the reservation down;
// tmpfs, btrfs and xfs do not (xfs takes them at half the speed when the room
// comes in windows), and a drive's FUSE driver refuses to reserve.
bool pays_to_reserve(system::FileSystem file_system) {
    return file_system == system::FileSystem::ext4 || file_system == system::FileSystem::fuse;
}

}  // namespace

ReservedRoom::ReservedRoom(int fd, std::optional<std::uint64_t> listing_size)
    : fd_(fd),
      listing_size_(listing_size.value_or(0)),
      reserving_(listing_size_ >= smallest_reserved_listing && pays_to_reserve(system::file_system_of(fd))) {}

void ReservedRoom::reach(std::uint64_t written_prefix) {
    if (!reserving_ || written_prefix + window / 2 <= reserved_end_ || reserved_end_ >= listing_size_) return;
    taken_ = true;
    const std::uint64_t end = listing_size_ - written_prefix < window ? listing_size_ : written_prefix + window;
    // A failed reservation costs only speed; what it took goes back at the end.
    reserving_ = system::reserve_space(fd_, reserved_end_, end - reserved_end_);
    reserved_end_ = end;
}

void ReservedRoom::release() {
    if (taken_) system::release_unused_space(fd_);
}

}  // namespace frame
