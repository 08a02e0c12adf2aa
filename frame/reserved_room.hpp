#pragma once

#include <cstdint>

namespace frame {

// Room reserved in the file system ahead of the writes, where that makes them
// faster: never for a listing that does not fit the free space or the
// file-size limit, and never more than one window past the furthest byte
// handed out, so that a run ended in any way leaves at most one window
// behind. Room past the end of the file is given back at the end of the run
// and by SIGINT and SIGTERM.
class ReservedRoom {
public:
    ReservedRoom(int fd, std::uint64_t listing_size);

    // The listing's bytes up to `offset` are about to be written: keeps a
    // window reserved ahead of them. One thread at a time.
    void reach(std::uint64_t offset);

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
