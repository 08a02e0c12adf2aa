// How a listing gets to its file with several threads.
//
// The program splits its listing into ranges, in listing order, and knows the
// exact size of each, so the offset of a range in the file is the sum of the
// sizes before it. Only a listing that the file takes whole (its exact size
// within the largest offset, the free space and the file-size limit) is
// written this way; any other goes in order, like a pipe. The threads (the
// calling one and a few more) take ranges from one queue, in order, a batch
// of consecutive ones at a time; each thread generates its batch into its own
// ListingOutput and writes every chunk of it at its own offset with a
// positioned write. So each byte is generated on the core that writes it, and
// is copied to the file from that core's cache. The writes land side by side
// in the file in whatever order they come, so nothing restores an order and
// no thread waits for another's bytes; the file system still takes one write
// to the file at a time, and the others generate meanwhile.
//
// Each thread owns its output buffer and its batch, both on the heap (a
// thread's stack is as small as the stack limit makes it), and writes all of
// a batch before it takes the next. The queue (the next range and its
// offset, the batch each thread holds, and the reserved room ahead) is
// shared under one lock. The threads and the lock are the system's own
// (frame/system.hpp). Every byte before the start of the earliest batch
// still held is in the file: the written prefix, ahead of which room is
// reserved. A file that takes its bytes only in order, a listing under
// 32 MiB, or a file system where one thread is as fast (tmpfs) gets one
// thread: the caller, writing the ranges in turn (frame/thread_count.hpp).
//
// The first failed write, or a signal that ends the run, stops it: every
// thread's next write or take then ends its work, each noting how far its
// batch got. Once all are joined, a file written at offsets is cut to its
// written prefix, so that it holds the listing's first bytes and no hole, as
// a file written in order does. A thread that cannot be started is only a
// thread less; no memory for the calling thread's buffer is a failure of the
// run.
#pragma once

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

#include "frame/listing.hpp"
#include "frame/listing_output.hpp"
#include "frame/reserved_room.hpp"
#include "frame/size_arithmetic.hpp"
#include "frame/system.hpp"
#include "frame/thread_count.hpp"

namespace frame {

namespace range_workers {

// Consecutive ranges taken at once, so that a thread writes long stretches
// even of a listing split into many small ranges. Measured on ext4: batches
// of 4 MiB were 5 to 10% faster than 1 MiB (fewer partial chunks at their
// edges, fewer places in the file being written at once), 16 MiB no faster.
constexpr std::uint64_t batch_bytes = 4 * preferred_range_bytes;
constexpr std::size_t most_ranges_in_batch = 256;

// The ranges a thread took, each with its offset in the file; the count and
// the first ones together, so that a small run touches one page of them.
template <typename Start>
struct Batch {
    struct Taken {
        ListingRange<Start> range;
        std::uint64_t offset;
    };
    std::size_t count = 0;
    Taken taken[most_ranges_in_batch];
};

template <Listing ProgramListing>
class RangeQueue {
public:
    using Start = typename ProgramListing::Start;

    RangeQueue(ProgramListing& listing, const ListingFile& file, ReservedRoom& room)
        : listing_(listing), file_(file), room_(room) {
        unwritten_from_.fill(nobody);
    }

    // Thread `thread` has written all it took: the next ranges in listing
    // order, with their offsets; false once none is left or the run has
    // stopped.
    bool take(int thread, Batch<Start>& batch) {
        const std::lock_guard locked(lock_);
        std::uint64_t& held = unwritten_from_[static_cast<std::size_t>(thread)];
        held = nobody;
        batch.count = 0;
        room_.reach(written_prefix());
        std::uint64_t taken = 0;
        while (!ended_ && !file_.stopped() && taken < batch_bytes && batch.count < most_ranges_in_batch) {
            ListingRange<Start>& range = batch.taken[batch.count].range;
            if (!listing_.next_range(range)) {
                ended_ = true;
                break;
            }
            batch.taken[batch.count++].offset = next_offset_;
            // Saturated only in a listing written in order, where offsets are not used.
            next_offset_ = add_sizes(next_offset_, range.bytes);
            taken = add_sizes(taken, range.bytes);
        }
        if (batch.count > 0) held = batch.taken[0].offset;
        return batch.count > 0;
    }

    // Thread `thread` stopped with the bytes of its batch in the file up to
    // `written_end`.
    void stopped_at(int thread, std::uint64_t written_end) {
        const std::lock_guard locked(lock_);
        std::uint64_t& held = unwritten_from_[static_cast<std::size_t>(thread)];
        if (held != nobody && written_end > held) held = written_end;
    }

    // The end of the listing's first bytes that are all in the file.
    std::uint64_t written_prefix() const {
        return std::min(next_offset_, *std::min_element(unwritten_from_.begin(), unwritten_from_.end()));
    }

private:
    static constexpr std::uint64_t nobody = UINT64_MAX;

    ProgramListing& listing_;
    const ListingFile& file_;
    ReservedRoom& room_;
    system::Lock lock_;
    std::uint64_t next_offset_ = 0;
    bool ended_ = false;
    // For each thread, where the bytes it took but has not written begin;
    // `nobody` when it holds none.
    std::array<std::uint64_t, most_threads> unwritten_from_;
};

// One thread's part: where it takes its ranges from, its output and its
// batch, and the thread itself for all but the calling one. Its output's
// buffer follows it in the same allocation.
template <Listing ProgramListing>
struct Writer {
    Writer(const ProgramListing& for_listing, RangeQueue<ProgramListing>& from_queue, int number, ListingFile& file,
           char* buffer, std::size_t buffer_size)
        : listing(for_listing), queue(from_queue), index(number), out(file, buffer, buffer_size) {}

    const ProgramListing& listing;
    RangeQueue<ProgramListing>& queue;
    int index;
    ListingOutput out;
    Batch<typename ProgramListing::Start> batch;
    system::Thread thread;

    void write_taken_ranges() {
        while (queue.take(index, batch)) {
            for (std::size_t i = 0; i < batch.count && !out.stopped(); ++i) {
                out.move_to(batch.taken[i].offset);
                listing.write_range(batch.taken[i].range, out);
            }
            out.flush();
            if (out.stopped()) {
                queue.stopped_at(index, out.written_end());
                return;
            }
        }
    }

    static void write_taken_ranges_of(void* writer) { static_cast<Writer*>(writer)->write_taken_ranges(); }
};

struct WriterRemover {
    template <typename Writer>
    void operator()(Writer* writer) const {
        writer->~Writer();
        system::free_aligned(writer);
    }
};

template <Listing ProgramListing>
using OwnedWriter = std::unique_ptr<Writer<ProgramListing>, WriterRemover>;

// Where in a writer's memory its output's buffer starts: a chunk's buffer on
// a page of its own.
template <typename Writer>
constexpr std::size_t buffer_alignment(std::size_t buffer_size) {
    return buffer_size >= 4096 ? 4096 : alignof(Writer);
}
template <typename Writer>
constexpr std::size_t buffer_offset(std::size_t buffer_size) {
    const std::size_t alignment = buffer_alignment<Writer>(buffer_size);
    return (sizeof(Writer) + alignment - 1) / alignment * alignment;
}

// A thread's writer with an output buffer of `buffer_size` bytes, or none
// when there is no memory for it.
template <Listing ProgramListing>
OwnedWriter<ProgramListing> make_writer(const ProgramListing& listing, RangeQueue<ProgramListing>& queue, int index,
                                        ListingFile& file, std::size_t buffer_size) {
    using Made = Writer<ProgramListing>;
    const std::size_t buffer_at = buffer_offset<Made>(buffer_size);
    void* memory = system::allocate_aligned(buffer_at + buffer_size, buffer_alignment<Made>(buffer_size));
    if (memory == nullptr) return nullptr;
    char* const buffer = static_cast<char*>(memory) + buffer_at;
    return OwnedWriter<ProgramListing>(new (memory) Made(listing, queue, index, file, buffer, buffer_size));
}

// The largest output buffer that the calling thread's writer takes from
// static storage rather than allocating it, for the small listings, so that
// a small run allocates nothing.
constexpr std::size_t most_static_buffer = 64 << 10;

// That storage: the buffer first and the writer right after it, so that a
// tiny listing touches a page or two of them.
template <Listing ProgramListing>
struct SmallWriterStorage {
    using Made = Writer<ProgramListing>;
    alignas(Made) unsigned char bytes[most_static_buffer + alignof(Made) + sizeof(Made)];

    Made* place(const ProgramListing& listing, RangeQueue<ProgramListing>& queue, ListingFile& file,
                std::size_t buffer_size) {
        const std::size_t writer_at = (buffer_size + alignof(Made) - 1) / alignof(Made) * alignof(Made);
        return new (bytes + writer_at) Made(listing, queue, 0, file, reinterpret_cast<char*>(bytes), buffer_size);
    }
};

}  // namespace range_workers

// Writes every range of the listing into `file` with up to `threads` threads,
// the calling one among them; returns once every thread has ended, also when
// a write failed or a signal stopped the run (the file then says so); a
// file written at offsets then holds the listing's first bytes. `size` is
// the listing's size, saturated where it passes 64 bits; `small` holds the
// calling thread's writer where the listing is small.
template <Listing ProgramListing>
void write_ranges(ProgramListing& listing, std::uint64_t size, ListingFile& file, int threads, ReservedRoom& room,
                  range_workers::SmallWriterStorage<ProgramListing>& small) {
    using namespace range_workers;
    RangeQueue<ProgramListing> queue(listing, file, room);
    using Made = Writer<ProgramListing>;
    const auto whole_size = threads == 1 && size != saturated_size ? std::optional(size) : std::nullopt;
    const std::size_t own_buffer = ListingOutput::buffer_size(file, whole_size);
    OwnedWriter<ProgramListing> allocated;
    Made* own = nullptr;
    if (own_buffer <= most_static_buffer) {
        // Left as it is at the end: it holds nothing that must be given back.
        own = small.place(std::as_const(listing), queue, file, own_buffer);
    } else {
        allocated = make_writer(std::as_const(listing), queue, 0, file, own_buffer);
        own = allocated.get();
    }
    if (own == nullptr) {
        file.fail(ENOMEM);
        return;
    }
    // No memory or no thread for one more: the ones there do the work.
    std::array<OwnedWriter<ProgramListing>, most_threads> helpers;
    for (int helper = 1; helper < threads; ++helper) {
        OwnedWriter<ProgramListing>& writer = helpers[static_cast<std::size_t>(helper)];
        writer = make_writer(std::as_const(listing), queue, helper, file, ListingOutput::buffer_size(file, std::nullopt));
        if (!writer || !writer->thread.start(Writer<ProgramListing>::write_taken_ranges_of, writer.get())) break;
    }
    own->write_taken_ranges();
    for (const OwnedWriter<ProgramListing>& helper : helpers)
        if (helper) helper->thread.join();
    if (file.positioned() && file.stopped()) file.cut_to(queue.written_prefix());
}

}  // namespace frame
