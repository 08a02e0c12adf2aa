/*
 * Runs command lines through popen for their output and exit status, and quotes paths for them.
 */
#include "tests/support/shell.hpp"

#include <cstdio>
#include <sys/wait.h>

namespace testing_support {

Shell shell(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, "popen failed"};
    std::string output;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, got);
    // Read to the end first: pclose closes the pipe, and a command still writing would get
    // SIGPIPE.
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string quoted(const std::filesystem::path& path) {
    std::string text = "'";
    text += path.string();
    text += '\'';
    return text;
}

}  // namespace testing_support
