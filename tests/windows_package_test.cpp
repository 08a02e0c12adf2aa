#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "program_runner.hpp"

using testing_support::quoted;
using testing_support::shell;

namespace {

TEST(WindowsPackage, ZipHoldsTheProgramsTheReadmeAndThePagesAsText) {
    const testing_support::Folder packages;
    const auto cpack = testing_support::make_packages(CPACK_PROGRAM, WINDOWS_BUILD_FOLDER, packages.path());
    ASSERT_EQ(cpack.exit_status, 0) << cpack.output;
    const auto zip = packages.path() / "listers-1.0.0-win64.zip";
    ASSERT_TRUE(std::filesystem::is_regular_file(zip)) << cpack.output;

    const auto files = testing_support::archive_files(CMAKE_PROGRAM, zip);
    ASSERT_EQ(files.exit_status, 0) << files.output;
    EXPECT_EQ(files.output,
              "listers-1.0.0-win64/LICENSE\n"
              "listers-1.0.0-win64/README.txt\n"
              "listers-1.0.0-win64/bin/combinations.exe\n"
              "listers-1.0.0-win64/bin/graysubsets.exe\n"
              "listers-1.0.0-win64/bin/partitions.exe\n"
              "listers-1.0.0-win64/bin/subsets.exe\n"
              "listers-1.0.0-win64/doc/combinations.txt\n"
              "listers-1.0.0-win64/doc/graysubsets.txt\n"
              "listers-1.0.0-win64/doc/listers.txt\n"
              "listers-1.0.0-win64/doc/partitions.txt\n"
              "listers-1.0.0-win64/doc/subsets.txt\n");

    // Text that `type` in cmd.exe shows as it is: CR LF line ends, and
    // nothing but ASCII in the pages.
    ASSERT_EQ(shell(std::string(CMAKE_PROGRAM) + " -E chdir " + quoted(packages.path()) + " " + CMAKE_PROGRAM +
                    " -E tar xf " + quoted(zip))
                  .exit_status,
              0);
    const auto unpacked = packages.path() / "listers-1.0.0-win64";
    const std::string readme = testing_support::Folder::read_file(unpacked / "README.txt");
    ASSERT_FALSE(readme.empty());
    for (std::size_t at = readme.find('\n'); at != std::string::npos; at = readme.find('\n', at + 1))
        ASSERT_TRUE(at > 0 && readme[at - 1] == '\r') << "a bare LF at byte " << at;
    for (const auto& page : std::filesystem::directory_iterator(unpacked / "doc")) {
        SCOPED_TRACE(page.path().filename().string());
        const std::string text = testing_support::Folder::read_file(page.path());
        EXPECT_EQ(std::count_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7f; }),
                  0);
    }
}

}  // namespace
