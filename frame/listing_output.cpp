/*
 * Buffers a listing's text and writes it to the file in chunks that end at multiples of the chunk
 * size. Text is copied at the cursor and may run past the chunk's end; the full chunk then goes to
 * ListingFile::write, and the overshoot moves to the front of the buffer. The first error or a
 * held stopping signal ends the writing, after which outputs drop what they are given.
 */
#include "frame/listing_output.hpp"

#include <cerrno>
#include <cstring>

#include "frame/stop_mark.hpp"
#include "frame/system.hpp"

namespace frame {

bool ListingFile::write(const char* bytes, std::size_t length, std::uint64_t offset) {
    // Subtracting from size_ only after offset is known to fit keeps the sum offset + length from
    // wrapping round. The error recorded here makes the loop return before it writes a byte.
    if (positioned_ && (offset > size_ || length > size_ - offset)) fail(EOVERFLOW);
    while (length > 0) {
        if (stopped()) return false;
        const auto written = positioned_ ? system::write_some_at(fd_, bytes, length, offset)
                                         : system::write_some(fd_, bytes, length);
        // Going round again checks stopped() first, so a signal that interrupted the write can end
        // it.
        if (written < 0 && errno == EINTR) continue;
        // A write that takes nothing of a non-empty length would only be
        // tried again and again.
        if (written <= 0) {
            fail(written == 0 ? EIO : errno);
            return false;
        }
        bytes += written;
        offset += static_cast<std::uint64_t>(written);
        length -= static_cast<std::size_t>(written);
        if (settling_) unsettled_ += static_cast<std::uint64_t>(written);
    }
    return unsettled_ < settle_window || settle();
}

bool ListingFile::settle() {
    if (!settling_ || unsettled_ == 0) return true;
    if (system::sync_data(fd_)) {
        settled_ += unsettled_;
        unsettled_ = 0;
        return true;
    }
    fail(errno);
    unsettled_ = 0;
    // Only bytes covered by a successful sync stay in the file. An error from the cut itself
    // cannot replace the sync's error, which fail() already holds.
    cut_to(settled_);
    return false;
}

void ListingFile::fail(int error) {
    int none = 0;
    // The exchange succeeds only while error_ is 0, so of several failing threads the first one's
    // error stays.
    error_.compare_exchange_strong(none, error);
}

void ListingFile::cut_to(std::uint64_t length) {
    if (!system::cut_file(fd_, length)) fail(errno);
}

bool ListingFile::stopped() const {
    return error_.load(std::memory_order_relaxed) != 0 || (signals_held_ && stopping_signal() != 0);
}

std::size_t ListingOutput::buffer_size(const ListingFile& file, std::optional<std::uint64_t> whole_size) {
    if (whole_size && *whole_size < file.chunk_size()) return static_cast<std::size_t>(*whole_size) + claim_padding;
    return file.chunk_size() + claim_room;
}

ListingOutput::ListingOutput(ListingFile& file, char* buffer, std::size_t size)
    : file_(file),
      buffer_(buffer),
      buffer_end_(buffer + size),
      // At least a byte, so that an empty listing's output has a chunk too.
      chunk_size_(size > file.chunk_size() ? file.chunk_size() : size > claim_padding ? size - claim_padding : 1),
      chunk_end_(buffer_ + chunk_size_),
      cursor_(buffer_) {}

void ListingOutput::put_text(std::string_view text) {
    while (!text.empty() && !stopped_) {
        if (cursor_ >= chunk_end_) pass_full_chunk();
        const std::size_t room = static_cast<std::size_t>(buffer_end_ - cursor_);
        const std::size_t part = text.size() < room ? text.size() : room;
        std::memcpy(cursor_, text.data(), part);
        cursor_ += part;
        text.remove_prefix(part);
    }
}

void ListingOutput::pass_full_chunk() {
    const auto length = static_cast<std::size_t>(chunk_end_ - buffer_);
    const auto overshoot = static_cast<std::size_t>(cursor_ - chunk_end_);
    // A stopped output keeps its place and drops what comes: all of the
    // buffer is room again.
    if (stopped_ || !file_.write(buffer_, length, buffer_offset_)) {
        stopped_ = true;
        cursor_ = buffer_;
        return;
    }
    // The regions can overlap when a short chunk has a long overshoot, hence memmove.
    std::memmove(buffer_, chunk_end_, overshoot);
    start_chunk_at(buffer_offset_ + length);
    cursor_ = buffer_ + overshoot;
}

void ListingOutput::start_chunk_at(std::uint64_t offset) {
    buffer_offset_ = offset;
    // The first chunk after a move is shortened to reach the next multiple: with chunks of 100
    // bytes, offset 250 leaves 50, up to 300.
    chunk_end_ = buffer_ + (chunk_size_ - offset % chunk_size_);
    cursor_ = buffer_;
}

void ListingOutput::move_to(std::uint64_t offset) {
    if (offset == buffer_offset_ + static_cast<std::uint64_t>(cursor_ - buffer_)) return;
    flush();
    if (!stopped_) start_chunk_at(offset);
}

void ListingOutput::flush() {
    const auto length = static_cast<std::size_t>(cursor_ - buffer_);
    // Bytes past chunk_end_ are written too, as length runs to the cursor.
    if (stopped_ || (length > 0 && !file_.write(buffer_, length, buffer_offset_))) {
        stopped_ = true;
        cursor_ = buffer_;
        return;
    }
    start_chunk_at(buffer_offset_ + length);
}

}  // namespace frame
