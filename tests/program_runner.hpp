#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/reference_lines.hpp"

namespace testing_support {

// A fresh folder under the system's temporary folder (or under `parent`),
// removed afterwards.
class Folder {
public:
    explicit Folder(const std::filesystem::path& parent = std::filesystem::temp_directory_path());
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const std::string& bytes) const;
    // The whole file; a failure of the test, and empty, when it cannot be read.
    std::string read(const std::string& name) const;
    // The whole of any file, likewise.
    static std::string read_file(const std::filesystem::path& file);
    bool holds(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// How a program ended: by exiting with a status, or by a signal, never both.
struct Outcome {
    int exit_status;  // -1 when a signal ended the program
    int signal;       // the signal that ended it; 0 when it exited
    std::string out;  // what it wrote on stdout
    std::string err;  // what it wrote on stderr
    long peak_kib;    // largest resident set size
};

// A signal sent to the program some time after it started.
struct Interruption {
    int signal;
    std::chrono::microseconds after;
};

// What the program meets besides its folder.
struct Conditions {
    std::optional<Interruption> interruption;
    // The largest file the program may write (RLIMIT_FSIZE); by default a
    // limit that keeps a program gone wrong from filling the disk.
    std::optional<std::uint64_t> file_size_limit;
    // The most memory the program may map (RLIMIT_AS).
    std::optional<std::uint64_t> address_space_limit;
    // The most stack the program may use (RLIMIT_STACK).
    std::optional<std::uint64_t> stack_limit;
    // Signals that the program starts with ignored, as a background job of
    // a shell starts with SIGINT and SIGQUIT ignored, or nohup with SIGHUP.
    std::vector<int> ignored_signals;
    // The cores the program may run on (its affinity); all by default.
    std::vector<int> cores;
    // Started with stdin, stdout and stderr closed.
    bool standard_streams_closed = false;
    // Started with stderr a pipe whose reader has gone.
    bool stderr_reader_gone = false;
    // Called with the program's process id once it is started, before it is
    // waited for.
    std::function<void(int pid)> while_running = {};
};

// True when the programs under test are the Windows ones, run through a
// launcher: the few tests that cannot apply there skip themselves.
constexpr bool testing_windows_programs =
#ifdef TESTING_WINDOWS_PROGRAMS
    true;
#else
    false;
#endif

// True in the builds under AddressSanitizer or ThreadSanitizer, whose
// programs map far more memory than any limit a test sets.
constexpr bool sanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

// True when the programs under test are those of another processor, run
// under emulation: the few tests that the emulator cannot pass on skip.
constexpr bool testing_emulated_programs =
#ifdef TESTING_EMULATED_PROGRAMS
    true;
#else
    false;
#endif

// The command line that starts the program under test: through its launcher,
// where the programs need one.
std::string command_for(const std::filesystem::path& program);

// Runs the program with `folder` as its current folder and no arguments.
Outcome run_program(const std::string& program, const Folder& folder, const Conditions& conditions = {});

// One number that a program reads, with the values it lists for.
struct Parameter {
    const char* name;
    int lowest;
    int highest;
};

// A program under test, as its record in the list gives it (programs.hpp).
struct Program {
    const char* name;
    const char* path;
    const char* input_file;
    const char* output_file;
    std::vector<Parameter> parameters;
    const char* example_input;  // a small listing
    const char* large_input;    // a listing of several MiB
    const char* long_input;     // one of about 60 MB, which threads write into a file it fits; "" for none
    std::vector<std::string> largest_inputs;  // at the far edges of the ranges
    // The values whose listings of at most 8 MiB the table of digests
    // holds, each parameter's lowest and highest, in the parameters' order.
    std::vector<Parameter> digested;
    // The listing for these values (one for each parameter, in order), made
    // by the program's reference.
    ReferenceLines (*reference_lines)(const std::vector<int>& values);

    // The reference listing for an input of plain decimal numbers; a number
    // missing is 0, as for the program.
    ReferenceLines reference_for(const std::string& input) const;
    // The file the program writes when its input holds no number: the
    // listing of the first values, 0, or nothing when those are out of range.
    std::string listing_without_numbers() const;
};

// Runs the program in a fresh folder (in threaded_place()) whose input file
// holds `input`; expects a good run (exit 0, silent) and returns the output
// file.
std::string listing_of(const Program& program, const std::string& input);

// Expects two listings to be the same bytes; where they differ, says at
// which byte and line, and shows a little of both there.
void expect_same_listing(const std::string& expected, const std::string& actual);

// Expects `file` to hold the first bytes of the reference listing, as many
// as it has.
void expect_listing_prefix(const std::function<bool(std::string&)>& reference, const std::string& file);

// The texts as listing lines, each ended by CR LF.
std::string lines(std::initializer_list<const char*> texts);

struct Shell {
    int exit_status;
    std::string output;  // stdout and stderr together
};

// A folder where several threads write a listing that fits its file: the
// temporary folder, or the build folder where the temporary one is on tmpfs,
// which takes one thread's writes as fast as several and so gets one.
std::filesystem::path threaded_place();

// A folder on ext4, the one file system where room is reserved ahead of the
// writes: the temporary folder, or else the build folder; none when neither
// is on ext4.
std::optional<std::filesystem::path> ext4_place();

// Why a test that needs ext4 skips, and what would make it run.
std::string no_ext4_here();

// The signals that end a run and that people or the system send, where the
// system (and the emulator, where there is one) has them.
std::vector<int> stop_signals();

// Stops a started program with SIGSTOP as soon as its output file has
// bytes; true once it is stopped, false when it had ended before. Its end is
// looked at without reaping it: run_program does that. For `while_running`.
bool stopped_once_written(int pid, const std::filesystem::path& output);

// Blocks the file holds past its size, rounded up to whole blocks: room that
// was reserved and not given back. Where the file system does not list a
// file's extents, its block count stands in (negative for a file with holes).
long long blocks_past_the_end(const std::filesystem::path& file);

// Runs a command line through the shell.
Shell shell(const std::string& command);

// The path in single quotes, for a command line.
std::string quoted(const std::filesystem::path& path);

// Makes the packages of a build folder with `cpack`, into the folder `into`:
// those its build makes by default, or those of `generator` (RPM).
Shell make_packages(const std::string& cpack, const std::filesystem::path& build_folder,
                    const std::filesystem::path& into, const std::string& generator = "");

// The files an archive (a ZIP or a tar.gz) holds, one a line in byte order,
// without its folders; listed by `cmake -E tar`.
Shell archive_files(const std::string& cmake, const std::filesystem::path& archive);

struct StreamOptions {
    std::uint64_t most_bytes = UINT64_MAX;
    // After `most_bytes`, the reader goes away and lets the closed FIFO end
    // the program, rather than killing it.
    bool reader_goes_away = false;
    Conditions conditions = {};
    // Called with the program's process id once its first bytes are in the
    // FIFO and before anything is read, so that the program is held at its
    // first full pipe.
    std::function<void(int pid)> while_held = {};
};

struct StreamedComparison {
    std::string difference;   // empty when every byte compared was the same
    std::uint64_t bytes = 0;  // how many bytes were compared
    Outcome outcome;
};

// Runs the program in a fresh folder with its output file a FIFO that this
// process reads, and compares what comes through with the reference piece by
// piece, so that a listing of any size is compared without being stored.
// Stops at the first difference, or after `most_bytes`; the program is then
// ended by the closed FIFO.
StreamedComparison compare_streamed(const Program& program, const std::string& input, const ReferenceLines& reference,
                                    const StreamOptions& options = {});

// Runs the program in a fresh folder whose input file holds `input` and whose
// output file is a FIFO that this process reads, and hands what comes
// through to `take` piece by piece, so that a listing of any size passes
// without being stored; returns how the program ended. Several threads may
// each run one at a time.
Outcome stream_listing(const Program& program, const std::string& input,
                       const std::function<void(std::string_view piece)>& take);

}  // namespace testing_support
