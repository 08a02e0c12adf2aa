#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "lines/line_break.hpp"

namespace frame {

// The output file of one run, shared by every ListingOutput of it: written
// in order (a pipe, a FIFO, a device, or a listing that may not fit), or,
// for a listing that fits the file whole, each byte at its own offset. The
// first failed write, or a signal that ends the run, stops every output.
class ListingFile {
public:
    // `positioned_size`: the exact size of a listing that the file takes
    // whole, written at offsets; none for a file written in order.
    // `settling`: a file written in order whose file system takes the writes
    // into memory and finds only later that the drive cannot hold them (a
    // FUSE file system such as fuse-overlayfs, with a listing that may not
    // fit): every few MiB the bytes are waited for on the drive, so that a
    // failure stops the run there and the file is cut to the bytes that are.
    ListingFile(int fd, std::optional<std::uint64_t> positioned_size, bool settling = false)
        : fd_(fd), positioned_(positioned_size.has_value()), settling_(settling), size_(positioned_size.value_or(0)) {}

    // The size of the writes that suit the file. Measured: where several
    // threads write it, 1 MiB hands the file's lock over less often (up to
    // 10% faster on ext4 than 256 KiB, as fast on tmpfs); written in order by
    // one thread, 256 KiB stays in the core's cache (1 MiB made a listing of
    // 2.7 MB 20% slower).
    std::size_t chunk_size() const { return positioned_ ? 1024 * 1024 : 256 * 1024; }

    bool positioned() const { return positioned_; }

    // Writes the bytes at `offset`, or next when the file is written in order;
    // false when the run has stopped (a write failed, here or in another
    // thread, or a signal came) or this write failed. A positioned write
    // never leaves the listing's size.
    bool write(const char* bytes, std::size_t length, std::uint64_t offset);

    // Records a failure that stops the run, unless one came first.
    void fail(int error);

    // Cuts the file to the listing's first `length` bytes, once no write is left.
    void cut_to(std::uint64_t length);

    // For a settling file: waits for the bytes written since the last wait
    // to be on the drive; where some cannot be, records the failure and cuts
    // the file to the bytes that are. Called after the last write too.
    bool settle();

    bool stopped() const;

    // From now on a signal may stop the run (its handlers mark it): every
    // write looks at the mark too.
    void watch_for_signals() { signals_held_ = true; }

    // The errno of the first failure; 0 when none failed.
    int first_error() const { return error_.load(); }

private:
    // The bytes written between two waits: few waits (five for a 40 MiB
    // fill, about 0.2 s on fuse-overlayfs over ext4), and a failure loses at
    // most these bytes.
    static constexpr std::uint64_t settle_window = 8 << 20;

    int fd_;
    bool positioned_;
    bool settling_;
    std::uint64_t size_;
    std::uint64_t settled_ = 0;    // the bytes known to be on the drive
    std::uint64_t unsettled_ = 0;  // the bytes written after them
    std::atomic<int> error_{0};
    bool signals_held_ = false;
};

// One thread's way into the listing's file: bytes collect in a chunk until it
// is full, when it goes to the file and the bytes run on at the start of the
// buffer. Every write but the last of a stretch is the file's chunk size and
// ends at a multiple of it in the file. A listing smaller than a chunk, which
// one thread writes, is one chunk of its own size. Once the run has stopped,
// the output takes what a generator writes and drops it, and says so
// (stopped()): a generator looks at that to end its range early.
class ListingOutput {
public:
    // The most that a generator may write after one claim(), counting the
    // padding that its fixed-size copies store past the bytes it commits.
    static constexpr std::size_t claim_room = 256 * 1024;
    // The most that a generator's fixed-size copies store past the end of the
    // last line it commits.
    static constexpr std::size_t claim_padding = 128;

    // The buffer that an output of `file` needs: a chunk and a claim's room,
    // or for a listing smaller than a chunk that one thread writes whole
    // (`whole_size`, its exact size), the listing and the padding of its last
    // copies, so that a small listing takes no more memory than it fills.
    static std::size_t buffer_size(const ListingFile& file, std::optional<std::uint64_t> whole_size);

    // Writes through `buffer`, of buffer_size() bytes, which the caller owns.
    ListingOutput(ListingFile& file, char* buffer, std::size_t size);
    ListingOutput(const ListingOutput&) = delete;
    ListingOutput& operator=(const ListingOutput&) = delete;

    void put_text(std::string_view text);
    void put_line_break() { put_text(lines::line_break); }

    // For generators that write their bytes themselves: room for
    // claim_room bytes (in a buffer of a small listing, for the rest of the
    // listing and claim_padding more) starting at the returned place, which
    // commit() then moves past the bytes really written.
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

    // Whether the run has stopped, as this output last found: nothing more
    // that it takes goes to the file.
    bool stopped() const { return stopped_; }

private:
    void pass_full_chunk();
    void start_chunk_at(std::uint64_t offset);

    ListingFile& file_;
    char* const buffer_;
    char* const buffer_end_;
    const std::size_t chunk_size_;
    std::uint64_t buffer_offset_ = 0;  // where the buffer's first byte goes
    char* chunk_end_;
    char* cursor_;
    bool stopped_ = false;
};

}  // namespace frame
