// How a listing gets to its file with several threads.
//
// The program splits its listing into ranges, in listing order, and knows the
// exact size of each, so the offset of a range in the file is the sum of the
// sizes before it. The threads (the calling one and a few more) take ranges
// from one queue, in order, a batch of consecutive ones at a time; each
// thread generates its batch into its own ListingOutput and writes every
// chunk of it at its own offset with a positioned write. So each byte is
// generated on the core that writes it, and is copied to the file from that
// core's cache. The writes land side by side in the file in whatever order
// they come, so nothing restores an order and no thread waits for another's
// bytes; the file system still takes one write to the file at a time, and
// the others generate meanwhile.
//
// Each thread owns its output buffer; the queue (the next range and its
// offset, and the reserved room ahead) is shared under one mutex. A file
// that takes its bytes only in order (a pipe, a FIFO, a device) or a small
// listing gets one thread: the caller, writing the ranges in turn.
//
// The first failed write marks the file as stopped: every thread's next write
// or take then ends its work, and the run reports the failure once all
// threads have been joined. A thread that cannot be started is only a
// thread less.
#include "frame/range_workers.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "frame/system.hpp"

namespace frame {

namespace {

// Measured: below a few MiB the threads cost more at start-up than they
// save. The file system takes one write to a file at a time, so beyond two
// threads more only wait: three were the best on ext4 and on tmpfs taken
// together (two to four within 5% of one another, one 15% slower on ext4).
// The thread-checking test build sets the threshold to 0, so that every
// listing on a regular file takes the threads.
constexpr std::uint64_t threads_threshold = LISTERS_THREADS_THRESHOLD;
constexpr unsigned most_threads = 3;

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
    RangeQueue(const Listing& listing, const ListingFile& file, ReservedRoom& room)
        : listing_(listing), file_(file), room_(room) {}

    // The next ranges in listing order, with their offsets; false once none
    // is left or the run has stopped.
    bool take(Batch& batch) {
        const std::lock_guard lock(mutex_);
        batch.count = 0;
        std::uint64_t taken = 0;
        while (!ended_ && !file_.stopped() && taken < batch_bytes && batch.count < most_ranges_in_batch) {
            ListingRange& range = batch.ranges[batch.count];
            if (!listing_.next_range(range)) {
                ended_ = true;
                break;
            }
            batch.offsets[batch.count++] = next_offset_;
            next_offset_ += range.bytes;
            taken += range.bytes;
            room_.reach(next_offset_);
        }
        return batch.count > 0;
    }

private:
    const Listing& listing_;
    const ListingFile& file_;
    ReservedRoom& room_;
    std::mutex mutex_;
    std::uint64_t next_offset_ = 0;
    bool ended_ = false;
};

void write_taken_ranges(const Listing& listing, RangeQueue& queue, ListingOutput& out) {
    try {
        Batch batch;
        while (queue.take(batch)) {
            for (std::size_t i = 0; i < batch.count; ++i) {
                out.move_to(batch.offsets[i]);
                listing.write_range(batch.ranges[i], out);
            }
        }
        out.flush();
    } catch (const ListingStopped&) {
        // The file has the failure; the run reports it.
    }
}

}  // namespace

int threads_that_pay(int fd, std::uint64_t bytes) {
    if (bytes < threads_threshold || !system::is_regular_file(fd)) return 1;
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, most_threads));
}

void write_ranges(const Listing& listing, ListingFile& file, int threads, ReservedRoom& room) {
    RangeQueue queue(listing, file, room);
    const auto own_output = std::make_unique<ListingOutput>(file);
    std::vector<std::unique_ptr<ListingOutput>> outputs;
    std::vector<std::thread> helpers;
    try {
        outputs.reserve(static_cast<std::size_t>(threads));
        helpers.reserve(static_cast<std::size_t>(threads));
        for (int started = 1; started < threads; ++started) {
            outputs.push_back(std::make_unique<ListingOutput>(file));
            helpers.emplace_back(write_taken_ranges, std::cref(listing), std::ref(queue), std::ref(*outputs.back()));
        }
    } catch (const std::exception&) {
        // No memory or no thread for one more: the ones there do the work.
    }
    write_taken_ranges(listing, queue, *own_output);
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace frame
