#include "frame/reserved_room.hpp"

#include "frame/system.hpp"

namespace frame {

namespace {

// Measured on ext4: windows of this size write as fast as reserving the whole
// listing at once. Half a window stays reserved ahead of the written prefix,
// far more than the batches that the threads write past it at once.
constexpr std::uint64_t window = std::uint64_t{128} << 20;

}  // namespace

ReservedRoom::ReservedRoom(int fd, std::optional<std::uint64_t> listing_size)
    : fd_(fd),
      listing_size_(listing_size.value_or(0)),
      // Measured: ext4 takes the bytes faster into reserved blocks; tmpfs,
      // xfs and btrfs do not (bench/README.md).
      reserving_(listing_size_ >= smallest_reserved_listing && system::file_system_of(fd) == system::FileSystem::ext4) {}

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
