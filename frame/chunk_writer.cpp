#include "frame/chunk_writer.hpp"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/system.hpp"

namespace frame {

namespace {

// Measured: below a few MiB a second thread costs more at start-up than it
// saves. The thread-checking test build sets 0, so that every listing, however
// small, goes through the thread.
constexpr std::uint64_t writer_threshold = LISTERS_WRITER_THRESHOLD;

// 0, or the errno of the write that failed.
int write_all(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        const auto written = ::write(fd, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return 0;
}

// A device such as /dev/null takes the bytes at once: there a writer thread
// only adds its hand-overs (measured: 30% slower at 45 GB).
bool writing_takes_time(int fd) {
    struct stat file {};
    return ::fstat(fd, &file) == 0 && !S_ISCHR(file.st_mode);
}

}  // namespace

ChunkWriter::ChunkWriter(int fd, const char* file_name, FailureReport& report)
    : fd_(fd), file_name_(file_name), report_(report), writer_pays_(writing_takes_time(fd)) {}

void ChunkWriter::reserve(std::uint64_t listing_size) { reserved_ = system::reserve_space(fd_, listing_size); }

bool ChunkWriter::writer_takes_chunks() {
    if (!writer_.joinable() && writer_pays_ && passed_bytes_ >= writer_threshold)
        writer_ = std::thread(&ChunkWriter::write_queued_chunks, this);
    return writer_.joinable();
}

char* ChunkWriter::pass(char* chunk, std::size_t overshoot) {
    if (!writer_takes_chunks()) {
        if (const int error = write_all(fd_, chunk, chunk_size)) fail(error);
    } else {
        queue(chunk, chunk_size, false);
        // The chunk after the next one must be free before the generator
        // can run into it.
        std::unique_lock lock(mutex_);
        chunk_written_.wait(lock, [this] { return write_error_ != 0 || queued_ - written_ <= chunks_in_writing; });
        if (write_error_ != 0) {
            lock.unlock();
            fail(write_error_);
        }
    }
    passed_bytes_ += chunk_size;
    char* next = chunk + chunk_size;
    if (next == ring_ + ring_chunks * chunk_size) {
        std::memcpy(ring_, next, overshoot);
        next = ring_;
    }
    return next;
}

void ChunkWriter::finish(const char* chunk, std::size_t length) {
    if (writer_takes_chunks()) {
        queue(chunk, length, true);
        writer_.join();
        if (write_error_ != 0) fail(write_error_);
    } else if (const int error = write_all(fd_, chunk, length)) {
        fail(error);
    }
    if (reserved_) system::release_unused_space(fd_);
    if (::close(fd_) != 0) report_.stop(system_failure(file_name_, "cannot close", errno));
}

void ChunkWriter::queue(const char* chunk, std::size_t length, bool last) {
    const std::lock_guard lock(mutex_);
    queue_[queued_ % ring_chunks] = {chunk, length};
    ++queued_;
    last_queued_ = last;
    chunk_queued_.notify_one();
}

void ChunkWriter::write_queued_chunks() {
    std::unique_lock lock(mutex_);
    for (;;) {
        chunk_queued_.wait(lock, [this] { return written_ < queued_ || last_queued_; });
        if (written_ == queued_) return;
        const Queued chunk = queue_[written_ % ring_chunks];
        lock.unlock();
        const int error = write_all(fd_, chunk.bytes, chunk.length);
        lock.lock();
        if (error != 0) {
            write_error_ = error;
            chunk_written_.notify_one();
            return;
        }
        ++written_;
        chunk_written_.notify_one();
    }
}

void ChunkWriter::stop_writer() {
    if (!writer_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        last_queued_ = true;
    }
    chunk_queued_.notify_one();
    writer_.join();
}

void ChunkWriter::fail(int error) {
    stop_writer();
    if (reserved_) system::release_unused_space(fd_);
    report_.stop(system_failure(file_name_, "cannot write", error));
}

}  // namespace frame
