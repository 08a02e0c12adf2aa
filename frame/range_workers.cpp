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
// thread: the caller, writing the ranges in turn.
//
// The first failed write, or a signal that ends the run, stops it: every
// thread's next write or take then ends its work, each noting how far its
// batch got. Once all are joined, a file written at offsets is cut to its
// written prefix, so that it holds the listing's first bytes and no hole, as
// a file written in order does. A thread that cannot be started is only a thread
// less; no memory for the calling thread's buffer is a failure of the run.
#include "frame/range_workers.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <new>
#include <memory>
#include <mutex>

#include "frame/size_arithmetic.hpp"
#include "frame/system.hpp"

namespace frame {

namespace {

// The most threads that write one listing.
constexpr unsigned most_threads = 4;

// The threads that pay for one file, by its file system, measured against
// the same bytes written from one buffer (bench/README.md): the file system
// takes one write to a file at a time, and the others generate meanwhile.
// tmpfs copies the bytes so fast that one thread is as fast as several
// (within 5%), and leaves the other cores free; ext4 is fastest with three
// (one is 40% slower), xfs with four; btrfs gains a third with three on some
// kernels, nothing on others. A file system not told apart gets three, which
// lose least across these. The thread-checking build gives every file the
// most.
unsigned threads_for(system::FileSystem file_system) {
    if (every_listing_threaded) return most_threads;
    switch (file_system) {
        case system::FileSystem::tmpfs: return 1;
        case system::FileSystem::xfs: return 4;
        default: return 3;
    }
}

// Consecutive ranges taken at once, so that a thread writes long stretches
// even of a listing split into many small ranges. Measured on ext4: batches
// of 4 MiB were 5 to 10% faster than 1 MiB (fewer partial chunks at their
// edges, fewer places in the file being written at once), 16 MiB no faster.
constexpr std::uint64_t batch_bytes = 4 * preferred_range_bytes;
constexpr std::size_t most_ranges_in_batch = 256;

struct Batch {
    ListingRange ranges[most_ranges_in_batch];
    std::uint64_t offsets[most_ranges_in_batch];
    std::size_t count = 0;
};

class RangeQueue {
public:
    RangeQueue(Listing& listing, const ListingFile& file, ReservedRoom& room)
        : listing_(listing), file_(file), room_(room) {
        unwritten_from_.fill(nobody);
    }

    // Thread `thread` has written all it took: the next ranges in listing
    // order, with their offsets; false once none is left or the run has
    // stopped.
    bool take(int thread, Batch& batch) {
        const std::lock_guard locked(lock_);
        std::uint64_t& held = unwritten_from_[static_cast<std::size_t>(thread)];
        held = nobody;
        batch.count = 0;
        room_.reach(written_prefix());
        std::uint64_t taken = 0;
        while (!ended_ && !file_.stopped() && taken < batch_bytes && batch.count < most_ranges_in_batch) {
            ListingRange& range = batch.ranges[batch.count];
            if (!listing_.next_range(range)) {
                ended_ = true;
                break;
            }
            batch.offsets[batch.count++] = next_offset_;
            // Saturated only in a listing written in order, where offsets are not used.
            next_offset_ = add_sizes(next_offset_, range.bytes);
            taken = add_sizes(taken, range.bytes);
        }
        if (batch.count > 0) held = batch.offsets[0];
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

    Listing& listing_;
    const ListingFile& file_;
    ReservedRoom& room_;
    system::Lock lock_;
    std::uint64_t next_offset_ = 0;
    bool ended_ = false;
    // For each thread, where the bytes it took but has not written begin;
    // `nobody` when it holds none.
    std::array<std::uint64_t, most_threads> unwritten_from_;
};

// One thread's part: where it takes its ranges from, its output buffer and
// its batch, and the thread itself for all but the calling one.
struct Writer {
    Writer(const Listing& for_listing, RangeQueue& from_queue, int number, ListingFile& file)
        : listing(for_listing), queue(from_queue), index(number), out(file) {}

    const Listing& listing;
    RangeQueue& queue;
    int index;
    ListingOutput out;
    Batch batch;
    system::Thread thread;
};

struct WriterRemover {
    void operator()(Writer* writer) const {
        writer->~Writer();
        system::free_aligned(writer);
    }
};
using OwnedWriter = std::unique_ptr<Writer, WriterRemover>;

// A thread's writer, or none when there is no memory for it.
OwnedWriter make_writer(const Listing& listing, RangeQueue& queue, int index, ListingFile& file) {
    void* memory = system::allocate_aligned(sizeof(Writer), alignof(Writer));
    return OwnedWriter(memory != nullptr ? new (memory) Writer(listing, queue, index, file) : nullptr);
}

void write_taken_ranges(Writer& writer) {
    try {
        while (writer.queue.take(writer.index, writer.batch)) {
            for (std::size_t i = 0; i < writer.batch.count; ++i) {
                writer.out.move_to(writer.batch.offsets[i]);
                writer.listing.write_range(writer.batch.ranges[i], writer.out);
            }
            writer.out.flush();
        }
    } catch (const ListingStopped&) {
        writer.queue.stopped_at(writer.index, writer.out.written_end());
    }
}

void write_taken_ranges_of(void* writer) { write_taken_ranges(*static_cast<Writer*>(writer)); }

}  // namespace

int threads_that_pay(std::optional<std::uint64_t> whole_listing_size, int fd) {
    if (!whole_listing_size || *whole_listing_size < smallest_threaded_listing) return 1;
    return static_cast<int>(std::min(system::usable_cores(), threads_for(system::file_system_of(fd))));
}

void write_ranges(Listing& listing, ListingFile& file, int threads, ReservedRoom& room) {
    RangeQueue queue(listing, file, room);
    const OwnedWriter own = make_writer(listing, queue, 0, file);
    if (!own) {
        file.fail(ENOMEM);
        return;
    }
    // No memory or no thread for one more: the ones there do the work.
    std::array<OwnedWriter, most_threads> helpers;
    for (int helper = 1; helper < threads; ++helper) {
        OwnedWriter& writer = helpers[static_cast<std::size_t>(helper)];
        writer = make_writer(listing, queue, helper, file);
        if (!writer || !writer->thread.start(write_taken_ranges_of, writer.get())) break;
    }
    write_taken_ranges(*own);
    for (const OwnedWriter& helper : helpers)
        if (helper) helper->thread.join();
    if (file.positioned() && file.stopped()) file.cut_to(queue.written_prefix());
}

}  // namespace frame
