#include "tests/support/listings.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <sys/syscall.h>
#include <vector>

#include "tests/support/build_kinds.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/places.hpp"

namespace testing_support {

namespace {

// A program started in a fresh folder whose input file holds `input` and
// whose output file is a FIFO that this process reads.
struct StreamedRun {
    Folder folder;
    Started started;
    int listing;  // the FIFO's reading end
    bool written; // whether bytes came before the program ended
    int input = -1;  // where the input is held back, its FIFO's writing end
};

// How many bytes a pipe takes before a write into it waits for its reader.
std::uint64_t pipe_capacity() {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
    const int capacity = ::fcntl(ends[0], F_GETPIPE_SZ);
    ::close(ends[0]);
    ::close(ends[1]);
    return capacity > 0 ? static_cast<std::uint64_t>(capacity) : 4096;
}

// Starts the program and waits for its first bytes, or its end; with the
// input held back, for the program to wait for it with its output open, or
// its end. The output FIFO is opened without waiting for a writer, since a
// run may end without ever opening its output, and close-on-exec, so that
// programs that other threads start leave it to its program; once bytes
// came, the reads wait as usual.
std::unique_ptr<StreamedRun> start_streamed(const Program& program, const std::string& input,
                                            const Conditions& conditions, bool input_held_back = false) {
    auto run = std::make_unique<StreamedRun>();
    const auto input_file = run->folder.path() / program.input_file;
    if (!input_held_back) {
        run->folder.write(program.input_file, input);
    } else {
        // Opened for writing and reading, so that the program's open of it
        // does not wait.
        if (::mkfifo(input_file.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        run->input = ::open(input_file.c_str(), O_RDWR | O_CLOEXEC);
        if (run->input < 0) throw std::runtime_error("cannot open the input FIFO");
    }
    const auto fifo = run->folder.path() / program.output_file;
    if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    run->started = start_program(program.path, run->folder, conditions);
    run->listing = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (run->listing < 0) throw std::runtime_error("cannot open the FIFO");
    pollfd written{run->listing, POLLIN, 0};
    if (input_held_back) {
        reached_while_running(
            run->started.pid, [&] { return reading_with_output_open(run->started.pid, fifo); },
            "did not wait for its input with its output open");
    } else {
        reached_while_running(
            run->started.pid, [&] { return ::poll(&written, 1, 10) > 0; }, "wrote no byte into its output FIFO");
    }
    ::fcntl(run->listing, F_SETFL, ::fcntl(run->listing, F_GETFL) & ~O_NONBLOCK);
    run->written = (written.revents & POLLIN) != 0;
    return run;
}

// Gives a held-back input to its program: the FIFO ends after it.
void give_input(StreamedRun& run, const std::string& input) {
    if (run.input < 0) return;
    if (::write(run.input, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        throw std::runtime_error("cannot write the input FIFO");
    ::close(run.input);
    run.input = -1;
}

StreamedComparison compare_streamed_once(const Program& program, const std::string& input,
                                         const ReferenceLines& reference, const StreamOptions& options) {
    // A listing that the pipe takes whole is written without waiting for
    // the reader: its run is held at its input instead.
    const bool held_at_input = (options.while_held || options.reader_goes_away) &&
                               size_of(program.reference_for(input)) <= pipe_capacity();
    const auto run = start_streamed(program, input, options.conditions, held_at_input);
    const Started& started = run->started;
    const int listing = run->listing;
    StreamedComparison comparison;
    // Bytes in the FIFO: the program has its output file open and is past
    // its first writes; or it waits for its input with its output open.
    if (options.while_held && (run->written || held_at_input)) options.while_held(started.pid);
    if (held_at_input && options.reader_goes_away) {
        ::close(listing);
        give_input(*run, input);
        comparison.outcome = wait_for(started);
        return comparison;
    }
    give_input(*run, input);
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
    // At most three starts, and another only when no byte matched and the launcher gave up.
    for (int start = 1;; ++start) {
        StreamedComparison comparison = compare_streamed_once(program, input, reference, options);
        if (comparison.bytes > 0 || !launcher_gave_up(comparison.outcome) || start == 3) return comparison;
    }
}

// Hands the listing to `take` in pieces that may end anywhere in a line. Each view points into a
// buffer that the next read overwrites, so `take` must copy what it keeps. The exit status is left
// for the caller to check.
Outcome stream_listing(const Program& program, const std::string& input,
                       const std::function<void(std::string_view piece)>& take) {
    for (int start = 1;; ++start) {
        const auto run = start_streamed(program, input, {});
        // As much as a FIFO holds: a fresh larger buffer for each run would
        // cost its pages' faults, which every start's fork makes again.
        char piece[1 << 16];
        std::uint64_t bytes = 0;
        for (;;) {
            const ssize_t got = ::read(run->listing, piece, sizeof piece);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw std::runtime_error("cannot read the FIFO");
            if (got == 0) break;
            take({piece, static_cast<std::size_t>(got)});
            bytes += static_cast<std::uint64_t>(got);
        }
        ::close(run->listing);
        Outcome outcome = wait_for(run->started);
        // A start is repeated only if it gave no bytes, so `take` never gets the same part twice.
        if (bytes > 0 || !launcher_gave_up(outcome) || start == 3) return outcome;
    }
}

// The checks do not stop the test: after a failed run, whatever the file holds is still returned.
std::string listing_of(const Program& program, const std::string& input) {
    const Folder folder(threaded_place());
    folder.write(program.input_file, input);
    const Outcome outcome = run_program(program.path, folder);
    EXPECT_EQ(outcome.exit_status, 0) << program.name << " " << input << ": " << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    return folder.read(program.output_file);
}

// The length of the common beginning, at most the shorter text's size: "1 2" and "1 3" give 2.
std::size_t bytes_in_a_row(const std::string& listing, const std::string& file) {
    return static_cast<std::size_t>(std::mismatch(listing.begin(), listing.end(), file.begin(), file.end()).first -
                                    listing.begin());
}

std::string refusal_of(const Program& program, const std::string& input) {
    const Folder folder;
    folder.write(program.input_file, input);
    const Outcome outcome = run_program(program.path, folder);
    EXPECT_EQ(outcome.exit_status, 1) << program.name << " " << input;
    // The output file has to exist and be empty, since reading a missing one is itself a failure.
    EXPECT_EQ(folder.read(program.output_file), "");
    return outcome.err;
}

std::string listing_without_input(const Program& program) {
    const Folder folder;
    EXPECT_EQ(run_program(program.path, folder).exit_status, 1) << program.name;
    return folder.read(program.output_file);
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

// For a file cut off at any byte. An empty file passes, being the beginning of every listing.
void expect_listing_prefix(const ReferenceLines& reference, const std::string& file) {
    std::string expected;
    while (expected.size() < file.size() && reference(expected)) {
    }
    if (expected.size() < file.size()) {
        ADD_FAILURE() << "the file holds " << file.size() << " bytes, the whole listing " << expected.size();
        return;
    }
    // The reference may overshoot the cut: two lines of 6 bytes against a file of 10 are trimmed
    // to 10.
    expected.resize(file.size());
    expect_same_listing(expected, file);
}

// Ends each text, the last too, with CR LF: "12  " and "1 2 " give "12  \r\n1 2 \r\n".
std::string crlf_lines(std::initializer_list<const char*> texts) {
    std::string listing;
    for (const char* text : texts) listing += std::string(text) + "\r\n";
    return listing;
}

bool reading_with_output_open(int pid, const std::filesystem::path& output) {
    const std::filesystem::path process = "/proc/" + std::to_string(pid);
    std::ifstream syscall(process / "syscall");
    long number = -1;
    // A Windows program under Wine waits for its input in a wait of Wine's
    // own, not in a read: there its output open, while its input has not
    // come, is the sign.
    if (!testing_windows_programs && (!(syscall >> number) || number != SYS_read)) return false;
    std::error_code gone;
    for (std::filesystem::directory_iterator fd(process / "fd", gone), end; !gone && fd != end; fd.increment(gone)) {
        std::error_code closed;
        if (std::filesystem::read_symlink(fd->path(), closed) == output && !closed) return true;
    }
    return false;
}

}  // namespace testing_support
