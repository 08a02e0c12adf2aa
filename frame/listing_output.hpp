#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace frame {

// Thrown through a generator once the run has stopped: a write failed, here
// or in another thread. The run reports the failure after every thread has
// ended.
struct ListingStopped {};

// The output file of one run, shared by every ListingOutput of it: written
// in order (a pipe, a FIFO, a device, or a listing that may not fit), or,
// for a listing that fits the file whole, each byte at its own offset. The
// first failed write, or a signal that ends the run, stops every output.
class ListingFile {
public:
    // `positioned_size`: the exact size of a listing that the file takes
    // whole, written at offsets; none for a file written in order.
    ListingFile(int fd, std::optional<std::uint64_t> positioned_size)
        : fd_(fd), positioned_(positioned_size.has_value()), size_(positioned_size.value_or(0)) {}

    // The size of the writes that suit the file. Measured: where several
    // threads write it, 1 MiB hands the file's lock over less often (up to
    // 10% faster on ext4 than 256 KiB, as fast on tmpfs); written in order by
    // one thread, 256 KiB stays in the core's cache (1 MiB made a listing of
    // 2.7 MB 20% slower).
    std::size_t chunk_size() const { return positioned_ ? 1024 * 1024 : 256 * 1024; }

    bool positioned() const { return positioned_; }

    // Writes the bytes at `offset`, or next when the file is written in order;
    // throws ListingStopped when the run has stopped or this write failed.
    // A positioned write never leaves the listing's size.
    void write(const char* bytes, std::size_t length, std::uint64_t offset);

    // Records a failure that stops the run, unless one came first.
    void fail(int error);

    // Cuts the file to the listing's first `length` bytes, once no write is left.
    void cut_to(std::uint64_t length);

    bool stopped() const;

    // The errno of the first failure; 0 when none failed.
    int first_error() const { return error_.load(); }

private:
    int fd_;
    bool positioned_;
    std::uint64_t size_;
    std::atomic<int> error_{0};
};

// One thread's way into the listing's file: bytes collect in a chunk until it
// is full, when it goes to the file and the bytes run on at the start of the
// buffer. Every write but the last of a stretch is the file's chunk size and
// ends at a multiple of it in the file.
class ListingOutput {
public:
    static constexpr std::size_t largest_chunk = 1024 * 1024;
    // The most that a generator may write after one claim(), counting the
    // padding that its fixed-size copies store past the bytes it commits.
    static constexpr std::size_t claim_room = 256 * 1024;

    explicit ListingOutput(ListingFile& file);
    ListingOutput(const ListingOutput&) = delete;
    ListingOutput& operator=(const ListingOutput&) = delete;

    void put_text(std::string_view text);
    void put_line_break() { put_text("\r\n"); }

    // For generators that write their bytes themselves: room for
    // claim_room bytes starting at the returned place, which commit()
    // then moves past the bytes really written.
    char* claim() {
        if (cursor_ >= chunk_end_) pass_full_chunk();
        return cursor_;
    }
    void commit(char* end) { cursor_ = end; }

    // The bytes from here on belong at `offset` of the file; those before go
    // to the file first, unless `offset` is where they end.
    void move_to(std::uint64_t offset);

    // Writes what is left.
    void flush();

    // Where the bytes not yet in the file begin: the file holds every byte of
    // this output's current stretch before it.
    std::uint64_t written_end() const { return buffer_offset_; }

private:
    void pass_full_chunk();
    void start_chunk_at(std::uint64_t offset);

    ListingFile& file_;
    const std::size_t chunk_size_;
    std::uint64_t buffer_offset_ = 0;  // where the buffer's first byte goes
    char* chunk_end_;
    char* cursor_;
    alignas(4096) char buffer_[largest_chunk + claim_room];
};

}  // namespace frame
