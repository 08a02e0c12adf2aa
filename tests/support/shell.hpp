#pragma once

#include <filesystem>
#include <string>

// Command lines run through the shell, for the tests of tools around the
// programs (packages, archives, strace, mounts).
namespace testing_support {

struct Shell {
    int exit_status;
    std::string output;  // stdout and stderr together
};

// Runs a command line through the shell.
Shell shell(const std::string& command);

// The path in single quotes, for a command line.
std::string quoted(const std::filesystem::path& path);

}  // namespace testing_support
