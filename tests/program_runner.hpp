#pragma once

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed afterwards.
class Folder {
public:
    Folder();
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool holds(const std::string& name) const;

private:
    std::filesystem::path path_;
};

struct Outcome {
    int exit_status;  // 128 + signal number when a signal ended the program
    std::string out;  // what it wrote on stdout
    std::string err;  // what it wrote on stderr
    long peak_kib;    // largest resident set size
};

// A signal sent to the program some time after it started.
struct Interruption {
    int signal;
    std::chrono::milliseconds after;
};

// Runs the program with `folder` as its current folder and no arguments.
Outcome run_program(const std::string& program, const Folder& folder,
                    std::optional<Interruption> interruption = std::nullopt);

// Runs the program in a fresh folder whose input file holds `input`; expects
// a good run (exit 0, silent) and returns the output file.
std::string listing_of(const std::string& program, const char* input_file, const char* output_file,
                       const std::string& input);

// The texts as listing lines, each ended by CR LF.
std::string lines(std::initializer_list<const char*> texts);

}  // namespace testing_support
