#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "frame/failure_report.hpp"

namespace frame {

// Takes a listing's bytes to its file in whole chunks, so that every write
// but the last is chunk_size bytes at an offset that is a multiple of it: the
// size file systems take fastest. The chunks lie side by side in one ring, so
// that a generator's bytes may run from one chunk into the next without a
// copy; only the bytes past the ring's last chunk go back to its start.
//
// The first chunks are written by the generating thread itself, so that a
// small listing starts and ends as fast as a plain loop; once the listing has
// passed writer_threshold bytes, a writer thread writes the chunks in turn
// while the generator fills the next ones (not on a device such as
// /dev/null, which takes the bytes at once).
//
// A failed write stops the run, with the writer thread joined first: the
// process never ends with a thread still running.
class ChunkWriter {
public:
    static constexpr std::size_t chunk_size = 256 * 1024;
    // How far past the end of a chunk a generator may write before the chunk
    // is passed on: the room that it may claim at once.
    static constexpr std::size_t largest_claim = 256 * 1024;

    ChunkWriter(int fd, const char* file_name, FailureReport& report);
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // Reserves room for the whole listing where that helps; see
    // system::reserve_space.
    void reserve(std::uint64_t listing_size);

    // Where the first chunk starts.
    char* first_chunk() { return ring_; }

    // Writes, or hands to the writer thread, the full chunk at `chunk`, whose
    // next `overshoot` bytes begin the next chunk. Returns where the next
    // chunk starts, with those bytes in place.
    char* pass(char* chunk, std::size_t overshoot);

    // Writes the last `length` bytes from `chunk` on, waits for every write,
    // gives back unused reserved room and closes the file.
    void finish(const char* chunk, std::size_t length);

private:
    // While the generator fills one chunk and runs into the next, the writer
    // thread may hold the two before it.
    static constexpr std::size_t ring_chunks = 4;
    static constexpr std::size_t chunks_in_writing = ring_chunks - 2;

    // Whether the writer thread writes the chunks from here on; starts it
    // once the listing has passed writer_threshold.
    bool writer_takes_chunks();
    // Queues the chunk of `length` bytes for the writer thread; with `last`,
    // the thread ends once it has written everything.
    void queue(const char* chunk, std::size_t length, bool last);
    void write_queued_chunks();
    void stop_writer();
    // Stops the run for a failed write.
    [[noreturn]] void fail(int error);

    int fd_;
    const char* file_name_;
    FailureReport& report_;
    const bool writer_pays_;
    bool reserved_ = false;
    std::uint64_t passed_bytes_ = 0;

    // Shared with the writer thread, under mutex_: the chunks queued so far,
    // and how many of them the thread has written, in order.
    struct Queued {
        const char* bytes;
        std::size_t length;
    };
    std::mutex mutex_;
    std::condition_variable chunk_queued_;
    std::condition_variable chunk_written_;
    Queued queue_[ring_chunks] = {};
    std::uint64_t queued_ = 0;
    std::uint64_t written_ = 0;
    bool last_queued_ = false;
    int write_error_ = 0;
    std::thread writer_;

    alignas(4096) char ring_[ring_chunks * chunk_size + largest_claim];
};

}  // namespace frame
