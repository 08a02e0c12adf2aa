#include "frame/reserved_room.hpp"

#include "frame/system.hpp"

namespace frame {

namespace {

// Measured on ext4: windows of this size write as fast as reserving the whole
// listing at once.
constexpr std::uint64_t window = std::uint64_t{128} << 20;

}  // namespace

ReservedRoom::ReservedRoom(int fd, std::uint64_t listing_size)
    : fd_(fd), listing_size_(listing_size), reserving_(system::reserving_pays(fd, listing_size)) {}

void ReservedRoom::reach(std::uint64_t offset) {
    if (!reserving_ || offset + window / 2 <= reserved_end_ || reserved_end_ >= listing_size_) return;
    if (!taken_) system::release_unused_space_on_signals(fd_);
    taken_ = true;
    const std::uint64_t end = listing_size_ - offset < window ? listing_size_ : offset + window;
    // A failed reservation costs only speed; what it took goes back at the end.
    reserving_ = system::reserve_space(fd_, reserved_end_, end - reserved_end_);
    reserved_end_ = end;
}

void ReservedRoom::release() {
    if (taken_) system::release_unused_space(fd_);
}

}  // namespace frame
