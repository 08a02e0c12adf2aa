// A small file system in memory, mounted with FUSE, that behaves as some
// network file systems do: closing a file opened for writing whose name ends
// in ".out" fails with EIO, and it takes no lock (ENOLCK). The test of a
// failed close runs a program in it.
//
//   failing_close_fs MOUNT_POINT      mounts it, then serves in the background until unmounted
#define FUSE_USE_VERSION 31
#include <fuse3/fuse.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace {

std::mutex files_lock;
std::map<std::string, std::string> files;  // by path, "/folder/e.in"
std::set<std::string> folders = {"/"};

bool is_output(const std::string& path) { return path.size() > 4 && path.compare(path.size() - 4, 4, ".out") == 0; }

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
    status->st_size = static_cast<off_t>(file->second.size());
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
    std::string& file = files[path];
    const std::size_t end = static_cast<std::size_t>(offset) + length;
    if (file.size() < end) file.resize(end);
    std::memcpy(file.data() + offset, bytes, length);
    return static_cast<int>(length);
}

int truncate_file(const char* path, off_t size, fuse_file_info*) {
    const std::lock_guard locked(files_lock);
    files[path].resize(static_cast<std::size_t>(size));
    return 0;
}

int flush(const char* path, fuse_file_info* file) { return file->fh == 1 && is_output(path) ? -EIO : 0; }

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
    operations.unlink = remove_file;
    operations.mkdir = make_folder;
    operations.rmdir = remove_folder;
    operations.lock = refuse_lock;
    if (argc != 2) return 2;
    // Mounted before it goes into the background, so that its caller can use
    // the mount as soon as it returns.
    char* arguments[] = {argv[0], argv[1], nullptr};
    return fuse_main(2, arguments, &operations, nullptr);
}
