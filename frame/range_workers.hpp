#pragma once

#include <cstdint>
#include <optional>

#include "frame/listing_output.hpp"
#include "frame/listing_run.hpp"
#include "frame/reserved_room.hpp"

namespace frame {

// How many threads should write a listing into the file `fd`: one, unless
// the file takes it whole (`whole_listing_size` is its exact size then), it
// is big enough to pay, and the file's file system takes several threads'
// writes faster; never more than the cores the process may run on.
int threads_that_pay(std::optional<std::uint64_t> whole_listing_size, int fd);

// Writes every range of the listing into `file` with up to `threads` threads,
// the calling one among them; returns once every thread has ended, also when
// a write failed or a signal stopped the run (the file then says so); a
// file written at offsets then holds the listing's first bytes.
void write_ranges(Listing& listing, ListingFile& file, int threads, ReservedRoom& room);

}  // namespace frame
