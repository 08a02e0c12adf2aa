#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/vfs.h>
#endif

#if __has_include(<linux/fiemap.h>)
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace testing_support {

namespace {

std::filesystem::path make_temporary_folder(const std::filesystem::path& parent) {
    std::string pattern = (parent / "listers-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// A file that cannot be read is a failure of the test where it stands, not an
// exception, which would lose the cases' traces of a table.
std::string read_whole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << file.string();
        return {};
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

Folder::Folder(const std::filesystem::path& parent) : path_(make_temporary_folder(parent)) {}

Folder::~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void Folder::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) throw std::runtime_error("cannot write " + name);
}

std::string Folder::read(const std::string& name) const { return read_whole(path_ / name); }

std::string Folder::read_file(const std::filesystem::path& file) { return read_whole(file); }

bool Folder::holds(const std::string& name) const {
    return std::filesystem::exists(std::filesystem::symlink_status(path_ / name));
}

namespace {

// A started program, with its console in files of their own.
struct Started {
    pid_t pid;
    std::unique_ptr<Folder> console;
};

Started start_program(const std::string& program, const Folder& folder, const Conditions& conditions) {
    // The console goes to files outside the program's folder, so that the
    // folder holds only what the program made.
    auto console = std::make_unique<Folder>();
    const auto out_file = console->path() / "stdout";
    const auto err_file = console->path() / "stderr";

    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // A program gone wrong must neither hang the suite nor fill the disk.
        const rlimit cpu_seconds{60, 60};
        const rlim_t most_bytes = conditions.file_size_limit ? *conditions.file_size_limit : 200 << 20;
        const rlimit file_bytes{most_bytes, most_bytes};
        // Nor leave a core behind when a test ends it by SIGQUIT.
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CPU, &cpu_seconds);
        ::setrlimit(RLIMIT_FSIZE, &file_bytes);
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (conditions.address_space_limit) {
            const rlimit address_space{*conditions.address_space_limit, *conditions.address_space_limit};
            ::setrlimit(RLIMIT_AS, &address_space);
        }
        if (conditions.stack_limit) {
            const rlimit stack{*conditions.stack_limit, *conditions.stack_limit};
            ::setrlimit(RLIMIT_STACK, &stack);
        }
        // SIGPIPE at its default, as a shell starts a program, whatever this
        // process inherited.
        ::signal(SIGPIPE, SIG_DFL);
        for (const int signal : conditions.ignored_signals) ::signal(signal, SIG_IGN);
#ifdef __linux__
        if (!conditions.cores.empty()) {
            cpu_set_t cores;
            CPU_ZERO(&cores);
            for (const int core : conditions.cores) CPU_SET(core, &cores);
            if (::sched_setaffinity(0, sizeof cores, &cores) != 0) ::_exit(127);
        }
#endif
        if (::chdir(folder.path().c_str()) != 0) ::_exit(127);
        if (conditions.standard_streams_closed) {
            ::close(STDIN_FILENO);
            ::close(STDOUT_FILENO);
            ::close(STDERR_FILENO);
        } else {
            const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = -1;
            int pipe_ends[2];
            if (!conditions.stderr_reader_gone) err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            else if (::pipe(pipe_ends) == 0 && ::close(pipe_ends[0]) == 0) err = pipe_ends[1];
            if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(127);
            ::close(out);
            ::close(err);
        }
        const std::string launcher = PROGRAM_LAUNCHER;
        if (testing_windows_programs) {
            // Wine: a scratch prefix of the build, and none of its own messages.
            ::setenv("WINEPREFIX", LAUNCHER_PREFIX, 1);
            ::setenv("WINEDEBUG", "-all", 1);
        }
        if (launcher.empty()) ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        else ::execl(launcher.c_str(), launcher.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return {child, std::move(console)};
}

std::string read_if_there(const std::filesystem::path& file) {
    return std::filesystem::exists(file) ? read_whole(file) : std::string();
}

Outcome wait_for(const Started& started) {
    int status = 0;
    rusage usage{};
    if (::wait4(started.pid, &status, 0, &usage) != started.pid) throw std::runtime_error("wait4 failed");
    const int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    std::string err = read_if_there(started.console->path() / "stderr");
    // A Windows program ends its console lines with CR LF, as the console
    // there does; the tests compare the text.
    if (testing_windows_programs)
        for (std::size_t at; (at = err.find("\r\n")) != std::string::npos;) err.erase(at, 1);
    // The emulator tells of a signal that ended the program in a line of its
    // own, which the program did not write.
    if (testing_emulated_programs && err.rfind("qemu: uncaught target signal", 0) == 0) err.erase(0, err.find('\n') + 1);
    return {exit_status, signal, read_if_there(started.console->path() / "stdout"), err, usage.ru_maxrss};
}

// Wine, with many programs starting at once, now and then ends with status 1
// before it starts the program: nothing written, no message, which no run of
// these programs leaves (each failure says what went wrong). Such a start is
// tried again, twice at most.
bool wine_gave_up(const Outcome& outcome) {
    return testing_windows_programs && outcome.exit_status == 1 && outcome.err.empty() && outcome.out.empty();
}

}  // namespace

Outcome run_program(const std::string& program, const Folder& folder, const Conditions& conditions) {
    for (int start = 1;; ++start) {
        const Started started = start_program(program, folder, conditions);
        if (conditions.while_running) conditions.while_running(started.pid);
        if (conditions.interruption) {
            std::this_thread::sleep_for(conditions.interruption->after);
            ::kill(started.pid, conditions.interruption->signal);
        }
        Outcome outcome = wait_for(started);
        if (!wine_gave_up(outcome) || start == 3) return outcome;
    }
}

namespace {

StreamedComparison compare_streamed_once(const Program& program, const std::string& input,
                                         const ReferenceLines& reference, const StreamOptions& options) {
    const Folder folder;
    folder.write(program.input_file, input);
    const auto fifo = folder.path() / program.output_file;
    if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    const Started started = start_program(program.path, folder, options.conditions);

    StreamedComparison comparison;
    // Opened without waiting for a writer: a run may end without ever opening
    // its output. Its first bytes, or its end, are waited for; then the reads
    // wait as usual.
    const int listing = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (listing < 0) throw std::runtime_error("cannot open the FIFO");
    pollfd written{listing, POLLIN, 0};
    for (;;) {
        siginfo_t ended{};
        if (::poll(&written, 1, 10) > 0) break;
        if (::waitid(P_PID, static_cast<id_t>(started.pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            ended.si_pid == started.pid)
            break;
    }
    ::fcntl(listing, F_SETFL, ::fcntl(listing, F_GETFL) & ~O_NONBLOCK);
    // Bytes in the FIFO: the program has its output file open and is past
    // its first writes.
    if (options.while_held && (written.revents & POLLIN) != 0) options.while_held(started.pid);
    const std::uint64_t most_bytes = options.most_bytes;
    std::string expected;
    std::size_t expected_from = 0;  // bytes of `expected` already compared
    bool reference_ended = false;
    const auto expect_at_least = [&](std::size_t bytes) {
        while (!reference_ended && expected.size() - expected_from < bytes) reference_ended = !reference(expected);
        return std::min(bytes, expected.size() - expected_from);
    };
    const auto shown = [](const char* bytes, std::size_t length) {
        std::string text = "\"";
        text.append(bytes, std::min<std::size_t>(length, 40));
        return text += '"';
    };
    std::vector<char> piece(1 << 20);
    while (comparison.bytes < most_bytes) {
        const ssize_t got = ::read(listing, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw std::runtime_error("cannot read the FIFO");
        if (got == 0) {
            if (expect_at_least(1) > 0)
                comparison.difference = "the listing ends at byte " + std::to_string(comparison.bytes) +
                                        ", the reference goes on with " +
                                        shown(expected.data() + expected_from, expected.size() - expected_from);
            break;
        }
        if (expected_from > piece.size()) {
            expected.erase(0, expected_from);
            expected_from = 0;
        }
        const std::size_t wanted = std::min<std::uint64_t>(static_cast<std::size_t>(got), most_bytes - comparison.bytes);
        const std::size_t available = expect_at_least(wanted);
        const char* listed = piece.data();
        std::size_t same = available;
        if (std::memcmp(listed, expected.data() + expected_from, available) != 0)
            same = static_cast<std::size_t>(
                std::mismatch(listed, listed + available, expected.data() + expected_from).first - listed);
        if (same < available)
            comparison.difference = "first difference at byte " + std::to_string(comparison.bytes + same) +
                                    ": the listing has " + shown(listed + same, wanted - same) +
                                    ", the reference " +
                                    shown(expected.data() + expected_from + same, available - same);
        else if (available < wanted)
            comparison.difference = "the reference ends at byte " + std::to_string(comparison.bytes + same) +
                                    ", the listing goes on with " + shown(listed + same, wanted - same);
        comparison.bytes += same;
        expected_from += same;
        if (!comparison.difference.empty()) break;
    }
    ::close(listing);
    // A program cut off early is ended here, unless the closed FIFO is to
    // end it: only where the system has SIGPIPE.
    const bool cut_off = !comparison.difference.empty() || comparison.bytes >= most_bytes;
    if (cut_off && !options.reader_goes_away) ::kill(started.pid, SIGKILL);
    comparison.outcome = wait_for(started);
    return comparison;
}

}  // namespace

StreamedComparison compare_streamed(const Program& program, const std::string& input, const ReferenceLines& reference,
                                    const StreamOptions& options) {
    for (int start = 1;; ++start) {
        StreamedComparison comparison = compare_streamed_once(program, input, reference, options);
        if (comparison.bytes > 0 || !wine_gave_up(comparison.outcome) || start == 3) return comparison;
    }
}

Outcome stream_listing(const Program& program, const std::string& input,
                       const std::function<void(std::string_view piece)>& take) {
    for (int start = 1;; ++start) {
        const Folder folder;
        folder.write(program.input_file, input);
        const auto fifo = folder.path() / program.output_file;
        if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        const Started started = start_program(program.path, folder, {});
        // Not held by the programs that other threads start, so that they
        // leave this FIFO's end to its program. Opened without waiting for
        // a writer, since a run may end without opening its output; its
        // first bytes, or its end, are waited for, then the reads wait.
        const int listing = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (listing < 0) throw std::runtime_error("cannot open the FIFO");
        pollfd written{listing, POLLIN, 0};
        for (;;) {
            siginfo_t ended{};
            if (::poll(&written, 1, 10) > 0) break;
            if (::waitid(P_PID, static_cast<id_t>(started.pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                ended.si_pid == started.pid)
                break;
        }
        ::fcntl(listing, F_SETFL, ::fcntl(listing, F_GETFL) & ~O_NONBLOCK);
        // As much as a FIFO holds: a fresh larger buffer for each run would
        // cost its pages' faults, which every start's fork makes again.
        char piece[1 << 16];
        std::uint64_t bytes = 0;
        for (;;) {
            const ssize_t got = ::read(listing, piece, sizeof piece);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw std::runtime_error("cannot read the FIFO");
            if (got == 0) break;
            take({piece, static_cast<std::size_t>(got)});
            bytes += static_cast<std::uint64_t>(got);
        }
        ::close(listing);
        Outcome outcome = wait_for(started);
        if (bytes > 0 || !wine_gave_up(outcome) || start == 3) return outcome;
    }
}

ReferenceLines Program::reference_for(const std::string& input) const {
    std::istringstream numbers(input);
    std::vector<int> values(parameters.size(), 0);
    for (int& value : values) numbers >> value;
    return reference_lines(values);
}

std::string Program::listing_without_numbers() const {
    for (const Parameter& parameter : parameters)
        if (parameter.lowest > 0 || parameter.highest < 0) return "";
    return whole(reference_lines(std::vector<int>(parameters.size(), 0)));
}

std::string listing_of(const Program& program, const std::string& input) {
    const Folder folder(threaded_place());
    folder.write(program.input_file, input);
    const Outcome outcome = run_program(program.path, folder);
    EXPECT_EQ(outcome.exit_status, 0) << program.name << " " << input << ": " << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    return folder.read(program.output_file);
}

bool stopped_once_written(int pid, const std::filesystem::path& output) {
    for (;;) {
        siginfo_t ended{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid)
            return false;
        std::error_code missing;
        const auto size = std::filesystem::file_size(output, missing);
        if (!missing && size > 0) break;
    }
    ::kill(pid, SIGSTOP);
    siginfo_t state{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &state, WSTOPPED | WEXITED | WNOWAIT) == 0 &&
           state.si_code == CLD_STOPPED;
}

namespace {

constexpr long ext4_magic = 0xEF53;
constexpr long tmpfs_magic = 0x01021994;

// The magic number of the file system that holds `place`; 0 where none is told.
long file_system_magic(const std::filesystem::path& place) {
#ifdef __linux__
    struct statfs file_system {};
    return ::statfs(place.c_str(), &file_system) == 0 ? static_cast<long>(file_system.f_type) : 0;
#else
    (void)place;
    return 0;
#endif
}

}  // namespace

std::filesystem::path threaded_place() {
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    return file_system_magic(temporary) == tmpfs_magic ? std::filesystem::path(BUILD_FOLDER) : temporary;
}

std::optional<std::filesystem::path> ext4_place() {
    for (const std::filesystem::path& place : {std::filesystem::temp_directory_path(), std::filesystem::path(BUILD_FOLDER)})
        if (file_system_magic(place) == ext4_magic) return place;
    return std::nullopt;
}

std::string no_ext4_here() {
    return "room is reserved only on ext4, and neither the temporary folder (" +
           std::filesystem::temp_directory_path().string() + ") nor the build folder (" BUILD_FOLDER
           ") is on it: set TMPDIR to a folder on ext4 to run this test";
}

std::vector<int> stop_signals() {
    std::vector<int> signals = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
#ifdef SIGRTMIN
    // The emulator keeps real-time signals of its own and moves the
    // program's elsewhere.
    if (!testing_emulated_programs) {
        signals.push_back(SIGRTMIN);
        signals.push_back(SIGRTMAX);
    }
#endif
    return signals;
}

long long blocks_past_the_end(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return -1;
    const long long block = status.st_blksize;
    const long long rounded_size = (status.st_size + block - 1) / block * block;
#if __has_include(<linux/fiemap.h>)
    // The file's extents, where the file system lists them: its block count
    // also holds the blocks of its extent tree, which are no reserved room.
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd >= 0) {
        constexpr unsigned most_extents = 512;
        std::vector<char> request(sizeof(fiemap) + most_extents * sizeof(fiemap_extent));
        auto* map = reinterpret_cast<fiemap*>(request.data());
        map->fm_length = FIEMAP_MAX_OFFSET;
        map->fm_extent_count = most_extents;
        const bool listed = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0 && map->fm_mapped_extents < most_extents;
        ::close(fd);
        if (listed) {
            long long past = 0;
            for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
                const auto start = static_cast<long long>(map->fm_extents[i].fe_logical);
                const auto end = start + static_cast<long long>(map->fm_extents[i].fe_length);
                if (end > rounded_size) past += end - std::max(start, rounded_size);
            }
            return past / block;
        }
    }
#endif
    return (static_cast<long long>(status.st_blocks) * 512 - rounded_size) / block;
}

Shell shell(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, "popen failed"};
    std::string output;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, got);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string command_for(const std::filesystem::path& program) {
    const std::string launcher = PROGRAM_LAUNCHER;
    return launcher.empty() ? quoted(program) : quoted(std::filesystem::path(launcher)) + " " + quoted(program);
}

std::string quoted(const std::filesystem::path& path) {
    std::string text = "'";
    text += path.string();
    text += '\'';
    return text;
}

Shell make_packages(const std::string& cpack, const std::filesystem::path& build_folder,
                    const std::filesystem::path& into, const std::string& generator) {
    return shell(cpack + (generator.empty() ? "" : " -G " + generator) + " --config " +
                 quoted(build_folder / "CPackConfig.cmake") + " -B " + quoted(into));
}

Shell archive_files(const std::string& cmake, const std::filesystem::path& archive) {
    return shell(cmake + " -E tar tf " + quoted(archive) + " | grep -v '/$' | LC_ALL=C sort");
}

void expect_same_listing(const std::string& expected, const std::string& actual) {
    if (expected == actual) return;
    const auto [at, ignored] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    const auto offset = static_cast<std::size_t>(at - expected.begin());
    const auto line = std::count(expected.begin(), at, '\n') + 1;
    const auto piece = [offset](const std::string& listing) {
        return '"' + listing.substr(offset, 40) + (listing.size() > offset + 40 ? "...\"" : "\"");
    };
    ADD_FAILURE() << "the listings differ from byte " << offset << " (line " << line << ") on: expected "
                  << piece(expected) << " (" << expected.size() << " bytes), got " << piece(actual) << " ("
                  << actual.size() << " bytes)";
}

void expect_listing_prefix(const std::function<bool(std::string&)>& reference, const std::string& file) {
    std::string expected;
    while (expected.size() < file.size() && reference(expected)) {
    }
    if (expected.size() < file.size()) {
        ADD_FAILURE() << "the file holds " << file.size() << " bytes, the whole listing " << expected.size();
        return;
    }
    expected.resize(file.size());
    expect_same_listing(expected, file);
}

std::string lines(std::initializer_list<const char*> texts) {
    std::string listing;
    for (const char* text : texts) listing += std::string(text) + "\r\n";
    return listing;
}

}  // namespace testing_support
