#pragma once

#include <cstdint>
#include <optional>

namespace frame {

// Room reserved in the file system ahead of the writes, where that makes them
// faster: only for a listing of a few MiB or more that the file takes whole
// (within the free space and the file-size limit), and never more than one
// window past the end of the listing's first bytes that are all written.
// Since the file is never shorter than those, a run ended in any way,
// SIGKILL included, leaves at most one window reserved past its end. Room
// past the end of the file is given back at the end of every run that ends
// by itself.
// A smaller listing is written before room reserved for it could pay back
// the calls that reserve it and give it back.
constexpr std::uint64_t smallest_reserved_listing = 4 << 20;

class ReservedRoom {
public:
    // `listing_size`: the exact size of a listing that the file takes whole;
    // none for any other, which gets no room.
    ReservedRoom(int fd, std::optional<std::uint64_t> listing_size);

    // Whether room is reserved for this listing.
    bool reserving() const { return reserving_; }

    // Every byte of the listing before `written_prefix` is in the file: keeps
    // a window reserved ahead of it. One thread at a time.
    void reach(std::uint64_t written_prefix);

    // Gives back the reserved room past the end of the file; once no write
    // is left.
    void release();

private:
    int fd_;
    std::uint64_t listing_size_;
    bool reserving_;
    bool taken_ = false;
    std::uint64_t reserved_end_ = 0;
};

}  // namespace frame
