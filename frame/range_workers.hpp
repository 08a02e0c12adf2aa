#pragma once

#include "frame/listing_output.hpp"
#include "frame/listing_run.hpp"
#include "frame/reserved_room.hpp"

namespace frame {

// How many threads should write a listing of `bytes` bytes into this file:
// one, unless the file is a regular one and the listing is big enough to pay.
int threads_that_pay(int fd, std::uint64_t bytes);

// Writes every range of the listing into `file` with up to `threads` threads,
// the calling one among them; returns once every thread has ended, also when
// a write failed (the file then says so).
void write_ranges(const Listing& listing, ListingFile& file, int threads, ReservedRoom& room);

}  // namespace frame
