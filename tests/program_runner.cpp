#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace {

std::filesystem::path make_temporary_folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "listers-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::string read_whole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

Folder::Folder() : path_(make_temporary_folder()) {}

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

bool Folder::holds(const std::string& name) const {
    return std::filesystem::exists(std::filesystem::symlink_status(path_ / name));
}

Outcome run_program(const std::string& program, const Folder& folder, std::optional<Interruption> interruption) {
    // The console goes to files outside the program's folder, so that the
    // folder holds only what the program made.
    const Folder console;
    const auto out_file = console.path() / "stdout";
    const auto err_file = console.path() / "stderr";

    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // A program gone wrong must neither hang the suite nor fill the disk.
        const rlimit cpu_seconds{60, 60};
        const rlimit file_bytes{200 << 20, 200 << 20};
        ::setrlimit(RLIMIT_CPU, &cpu_seconds);
        ::setrlimit(RLIMIT_FSIZE, &file_bytes);
        const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0 ||
            ::chdir(folder.path().c_str()) != 0)
            ::_exit(127);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (interruption) {
        std::this_thread::sleep_for(interruption->after);
        ::kill(child, interruption->signal);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) throw std::runtime_error("wait4 failed");
    const int exit_status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return {exit_status, read_whole(out_file), read_whole(err_file), usage.ru_maxrss};
}

std::string listing_of(const std::string& program, const char* input_file, const char* output_file,
                       const std::string& input) {
    const Folder folder;
    folder.write(input_file, input);
    const Outcome outcome = run_program(program, folder);
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    return folder.read(output_file);
}

std::string lines(std::initializer_list<const char*> texts) {
    std::string listing;
    for (const char* text : texts) listing += std::string(text) + "\r\n";
    return listing;
}

}  // namespace testing_support
