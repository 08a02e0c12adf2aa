// Small file systems in memory, mounted with FUSE, for the tests that need
// a file system to behave in a way no disk's does. Both take no lock
// (ENOLCK), as some network file systems do.
//
//   memory_fs failing-close MOUNT_POINT
//       closing a file opened for writing whose name ends in ".out" fails
//       with EIO, as on some network file systems;
//   memory_fs streamed-output MOUNT_POINT STREAM
//       a file whose name ends in ".out" keeps none of its bytes: they go,
//       in the order of their offsets, to STREAM (a FIFO that the test
//       reads) once every byte before them has come, so that a listing of
//       any size written at any offsets is read in order without being
//       stored. A write over bytes already written, a cut into bytes gone,
//       or more than 1 GiB waiting for a gap ends the stream there. It
//       shows 1 TiB free.
//   memory_fs capped-files MOUNT_POINT BYTES
//       a file whose name ends in ".out" can be no larger than BYTES, as a
//       FAT drive's can be no larger than 4 GiB: a write that passes that
//       size writes what fits below it, one at it or past it fails with
//       EFBIG.
//
// Each mounts, then serves in the background until unmounted.
#define FUSE_USE_VERSION 31
#include <fuse3/fuse.h>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace {

bool closing_fails = false;
const char* stream_path = nullptr;
std::uint64_t largest_output = 0;  // 0 for no limit

std::mutex files_lock;
std::map<std::string, std::string> files;  // by path, "/folder/e.in"
std::set<std::string> folders = {"/"};

bool is_output(const std::string& path) { return path.size() > 4 && path.compare(path.size() - 4, 4, ".out") == 0; }

// An output file whose bytes go to the stream: those before `front` have
// gone; the others wait in `waiting` until every byte before them has come
// and they lie more than `held_back` bytes before the file's end, or the
// file is closed, so that a cut (Wine writes a byte to a file it empties,
// then cuts it) can still take them back.
struct StreamedOutput {
    int stream = -1;
    bool ended = false;
    std::uint64_t front = 0;
    std::uint64_t end = 0;
    std::uint64_t waiting_bytes = 0;
    std::map<std::uint64_t, std::string> waiting;
};
std::map<std::string, StreamedOutput> streamed;
int stream_fd = -1;  // opened as the file system starts, so that its reader finds a writer
constexpr std::uint64_t held_back = 64 << 10;

bool is_streamed(const std::string& path) { return stream_path != nullptr && is_output(path); }

void end_stream(StreamedOutput& output) {
    if (output.stream >= 0) ::close(output.stream);
    output.stream = -1;
    output.ended = true;
}

// Passes on the bytes that are ready, or all that are in order once the
// file is closed.
void pass_on(StreamedOutput& output, bool closed) {
    for (auto first = output.waiting.begin(); first != output.waiting.end() && first->first == output.front &&
                                              (closed || first->first + first->second.size() + held_back <= output.end);
         first = output.waiting.begin()) {
        const char* bytes = first->second.data();
        std::size_t length = first->second.size();
        output.front += length;
        output.waiting_bytes -= length;
        while (length > 0 && output.stream >= 0) {
            const ssize_t written = ::write(output.stream, bytes, length);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) end_stream(output);
            else bytes += written, length -= static_cast<std::size_t>(written);
        }
        output.waiting.erase(first);
    }
}

int write_streamed(const std::string& path, const char* bytes, std::size_t length, std::uint64_t offset) {
    StreamedOutput& output = streamed[path];
    if (!output.ended && output.stream < 0) output.stream = stream_fd;
    const std::uint64_t end = offset + length;
    output.end = std::max(output.end, end);
    if (output.ended) return static_cast<int>(length);
    const auto next = output.waiting.lower_bound(offset);
    const bool over_written =
        offset < output.front || (next != output.waiting.end() && next->first < end) ||
        (next != output.waiting.begin() && std::prev(next)->first + std::prev(next)->second.size() > offset);
    if (over_written || output.waiting_bytes + length > (std::uint64_t{1} << 30)) {
        end_stream(output);
        return static_cast<int>(length);
    }
    output.waiting.emplace(offset, std::string(bytes, length));
    output.waiting_bytes += length;
    pass_on(output, false);
    return static_cast<int>(length);
}

// A cut takes back the bytes past it that have not gone; one into bytes
// that have gone, or past the end, ends the stream.
void cut_streamed(StreamedOutput& output, std::uint64_t size) {
    if (size < output.front || size > output.end) return end_stream(output);
    while (!output.waiting.empty()) {
        auto last = std::prev(output.waiting.end());
        if (last->first + last->second.size() <= size) break;
        if (last->first < size) {
            output.waiting_bytes -= last->first + last->second.size() - size;
            last->second.resize(size - last->first);
            break;
        }
        output.waiting_bytes -= last->second.size();
        output.waiting.erase(last);
    }
    output.end = size;
}

int get_attributes(const char* path, struct stat* status, fuse_file_info*) {
    const std::lock_guard locked(files_lock);
    *status = {};
    if (folders.count(path) != 0) {
        status->st_mode = S_IFDIR | 0755;
        status->st_nlink = 2;
        return 0;
    }
    const auto file = files.find(path);
    if (file == files.end()) return -ENOENT;
    status->st_mode = S_IFREG | 0644;
    status->st_nlink = 1;
    status->st_size = static_cast<off_t>(is_streamed(path) ? streamed[path].end : file->second.size());
    return 0;
}

// Whether `path` stands directly in `folder`.
bool stands_in(const std::string& path, const std::string& folder) {
    const std::string start = folder == "/" ? "/" : folder + "/";
    return path.size() > start.size() && path.compare(0, start.size(), start) == 0 &&
           path.find('/', start.size()) == std::string::npos;
}

int read_folder(const char* folder, void* entries, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    const std::lock_guard locked(files_lock);
    fill(entries, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(entries, "..", nullptr, 0, fuse_fill_dir_flags{});
    for (const std::string& path : folders)
        if (stands_in(path, folder)) fill(entries, path.c_str() + path.rfind('/') + 1, nullptr, 0, fuse_fill_dir_flags{});
    for (const auto& [path, bytes] : files)
        if (stands_in(path, folder)) fill(entries, path.c_str() + path.rfind('/') + 1, nullptr, 0, fuse_fill_dir_flags{});
    return 0;
}

int make_folder(const char* path, mode_t) {
    const std::lock_guard locked(files_lock);
    return folders.insert(path).second ? 0 : -EEXIST;
}

int remove_folder(const char* path) {
    const std::lock_guard locked(files_lock);
    return folders.erase(path) == 1 ? 0 : -ENOENT;
}

// An open file's handle says whether it was opened for writing: flush is
// not told the open's flags.
void mark_writing(fuse_file_info* file) { file->fh = (file->flags & O_ACCMODE) != O_RDONLY ? 1 : 0; }

int create(const char* path, mode_t, fuse_file_info* file) {
    const std::lock_guard locked(files_lock);
    files.try_emplace(path);
    mark_writing(file);
    return 0;
}

int open_file(const char* path, fuse_file_info* file) {
    const std::lock_guard locked(files_lock);
    if (files.find(path) == files.end()) return -ENOENT;
    if (file->flags & O_TRUNC) files[path].clear();
    mark_writing(file);
    return 0;
}

int read_file(const char* path, char* bytes, std::size_t length, off_t offset, fuse_file_info*) {
    const std::lock_guard locked(files_lock);
    const std::string& file = files[path];
    if (static_cast<std::size_t>(offset) >= file.size()) return 0;
    const std::size_t part = std::min(length, file.size() - static_cast<std::size_t>(offset));
    std::memcpy(bytes, file.data() + offset, part);
    return static_cast<int>(part);
}

int write_file(const char* path, const char* bytes, std::size_t length, off_t offset, fuse_file_info*) {
    const std::lock_guard locked(files_lock);
    if (is_streamed(path)) return write_streamed(path, bytes, length, static_cast<std::uint64_t>(offset));
    if (largest_output > 0 && is_output(path)) {
        if (static_cast<std::uint64_t>(offset) >= largest_output) return -EFBIG;
        length = std::min<std::uint64_t>(length, largest_output - static_cast<std::uint64_t>(offset));
    }
    std::string& file = files[path];
    const std::size_t end = static_cast<std::size_t>(offset) + length;
    if (file.size() < end) file.resize(end);
    std::memcpy(file.data() + offset, bytes, length);
    return static_cast<int>(length);
}

int truncate_file(const char* path, off_t size, fuse_file_info*) {
    const std::lock_guard locked(files_lock);
    if (is_streamed(path)) {
        cut_streamed(streamed[path], static_cast<std::uint64_t>(size));
        return 0;
    }
    files[path].resize(static_cast<std::size_t>(size));
    return 0;
}

int flush(const char* path, fuse_file_info* file) { return closing_fails && file->fh == 1 && is_output(path) ? -EIO : 0; }

// The last close of a streamed output passes on its bytes in order and
// ends its stream, also with bytes still waiting for a gap: the reader then
// finds the listing short.
int release(const char* path, fuse_file_info* file) {
    const std::lock_guard locked(files_lock);
    if (file->fh == 1 && is_streamed(path)) {
        pass_on(streamed[path], true);
        end_stream(streamed[path]);
    }
    return 0;
}

int file_system_size(const char*, struct statvfs* size) {
    *size = {};
    size->f_bsize = size->f_frsize = 4096;
    size->f_blocks = size->f_bfree = size->f_bavail = std::uint64_t{1} << 28;
    size->f_files = size->f_ffree = size->f_favail = 1 << 20;
    size->f_namemax = 255;
    return 0;
}

int remove_file(const char* path) {
    const std::lock_guard locked(files_lock);
    return files.erase(path) == 1 ? 0 : -ENOENT;
}

// No lock is taken; giving one back, as every close does, succeeds.
int refuse_lock(const char*, fuse_file_info*, int, struct flock* lock) { return lock->l_type == F_UNLCK ? 0 : -ENOLCK; }

}  // namespace

int main(int argc, char** argv) {
    fuse_operations operations{};
    operations.getattr = get_attributes;
    operations.readdir = read_folder;
    operations.create = create;
    operations.open = open_file;
    operations.read = read_file;
    operations.write = write_file;
    operations.truncate = truncate_file;
    operations.flush = flush;
    operations.release = release;
    operations.statfs = file_system_size;
    operations.unlink = remove_file;
    operations.mkdir = make_folder;
    operations.rmdir = remove_folder;
    operations.lock = refuse_lock;
    const std::string mode = argc > 1 ? argv[1] : "";
    closing_fails = mode == "failing-close" && argc == 3;
    if (mode == "streamed-output" && argc == 4) stream_path = argv[3];
    if (mode == "capped-files" && argc == 4) largest_output = std::strtoull(argv[3], nullptr, 10);
    if (!closing_fails && stream_path == nullptr && largest_output == 0) return 2;
    // Its reader is there already: this does not wait.
    if (stream_path != nullptr && (stream_fd = ::open(stream_path, O_WRONLY | O_CLOEXEC)) < 0) return 2;
    // Mounted before it goes into the background, so that its caller can use
    // the mount as soon as it returns.
    char* arguments[] = {argv[0], argv[2], nullptr};
    return fuse_main(2, arguments, &operations, nullptr);
}
