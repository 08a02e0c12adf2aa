#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

#include "frame/listing_output.hpp"
#include "frame/listing_range.hpp"

namespace frame {

// The values read, one for each parameter, in their order; a parameter
// without a number keeps its first value, 0.
using Values = std::span<const std::int16_t>;

// What a program lists for the values read: its listing as ranges, and how
// one range is written. The frame decides which thread writes which range;
// the program's code knows nothing of threads. The frame makes the listing
// once the values are read and in range, then calls its members in this
// order:
//
// - The constructor, from the values, once, by the calling thread: builds
//   the tables that every range reads and none changes, and starts the
//   range cursor. The listing lives in static storage, so its tables may be
//   large.
// - size(), once: the exact byte count of the whole listing, saturated
//   where it passes 64 bits. Only a listing whose size is exact and fits
//   the file is written at offsets by several threads.
// - next_range(range), one thread at a time, from any thread: the next
//   range in listing order, with its exact size and its start (a `Start`, a
//   small plain value of the program's own type); false once there is none.
//   A range holds at least one byte, and the sizes of all of them add up to
//   size().
// - write_range(range, out), from any thread and by several at once, so all
//   it changes must be its own: writes the range's text through `out`. A
//   generator that writes its bytes itself claims room for
//   ListingOutput::claim_room bytes at most, and its fixed-size copies store
//   at most ListingOutput::claim_padding bytes past the last line it commits.
//   Once out.stopped(), nothing more it writes reaches the file: a range of
//   more than a few MiB looks at that between its claims and returns, so
//   that a stopped run ends soon.
template <typename ProgramListing>
concept Listing =
    std::is_trivially_copyable_v<typename ProgramListing::Start> && std::constructible_from<ProgramListing, Values> &&
    requires(ProgramListing& listing, ListingRange<typename ProgramListing::Start>& range, ListingOutput& out) {
        { std::as_const(listing).size() } -> std::same_as<std::uint64_t>;
        { listing.next_range(range) } -> std::same_as<bool>;
        std::as_const(listing).write_range(std::as_const(range), out);
    };

}  // namespace frame
