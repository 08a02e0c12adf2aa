#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "program_runner.hpp"

namespace {

std::string output_of(const std::string& command, int& exit_status) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    std::string output;
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, got);
    const int status = ::pclose(pipe);
    exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

TEST(WindowsPackage, ZipHoldsTheProgramsTheReadmeAndThePagesAsText) {
    const testing_support::Folder packages;
    int status = 0;
    const std::string cpack = output_of(std::string(CPACK_PROGRAM) + " --config '" + WINDOWS_BUILD_FOLDER +
                                            "/CPackConfig.cmake' -B '" + packages.path().string() + "'",
                                        status);
    ASSERT_EQ(status, 0) << cpack;
    const auto zip = packages.path() / "listers-1.0.0-win64.zip";
    ASSERT_TRUE(std::filesystem::is_regular_file(zip)) << cpack;

    std::string listing = output_of(std::string(CMAKE_PROGRAM) + " -E tar tf '" + zip.string() + "'", status);
    ASSERT_EQ(status, 0) << listing;
    const std::string expected =
        "listers-1.0.0-win64/README.md\n"
        "listers-1.0.0-win64/bin/combinations.exe\n"
        "listers-1.0.0-win64/bin/graysubsets.exe\n"
        "listers-1.0.0-win64/bin/partitions.exe\n"
        "listers-1.0.0-win64/bin/subsets.exe\n"
        "listers-1.0.0-win64/doc/combinations.txt\n"
        "listers-1.0.0-win64/doc/graysubsets.txt\n"
        "listers-1.0.0-win64/doc/listers.txt\n"
        "listers-1.0.0-win64/doc/partitions.txt\n"
        "listers-1.0.0-win64/doc/subsets.txt\n";
    std::string sorted = output_of("printf '%s' '" + listing + "' | grep -v '/$' | LC_ALL=C sort", status);
    EXPECT_EQ(sorted, expected);
}

}  // namespace
