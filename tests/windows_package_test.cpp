#include <gtest/gtest.h>

#include <filesystem>

#include "program_runner.hpp"

using testing_support::quoted;
using testing_support::shell;

namespace {

TEST(WindowsPackage, ZipHoldsTheProgramsTheReadmeAndThePagesAsText) {
    const testing_support::Folder packages;
    const auto cpack = shell(std::string(CPACK_PROGRAM) + " --config " +
                             quoted(std::filesystem::path(WINDOWS_BUILD_FOLDER) / "CPackConfig.cmake") + " -B " +
                             quoted(packages.path()));
    ASSERT_EQ(cpack.exit_status, 0) << cpack.output;
    const auto zip = packages.path() / "listers-1.0.0-win64.zip";
    ASSERT_TRUE(std::filesystem::is_regular_file(zip)) << cpack.output;

    const auto files = shell(std::string(CMAKE_PROGRAM) + " -E tar tf " + quoted(zip) + " | grep -v '/$' | LC_ALL=C sort");
    ASSERT_EQ(files.exit_status, 0) << files.output;
    EXPECT_EQ(files.output,
              "listers-1.0.0-win64/README.md\n"
              "listers-1.0.0-win64/bin/combinations.exe\n"
              "listers-1.0.0-win64/bin/graysubsets.exe\n"
              "listers-1.0.0-win64/bin/partitions.exe\n"
              "listers-1.0.0-win64/bin/subsets.exe\n"
              "listers-1.0.0-win64/doc/combinations.txt\n"
              "listers-1.0.0-win64/doc/graysubsets.txt\n"
              "listers-1.0.0-win64/doc/listers.txt\n"
              "listers-1.0.0-win64/doc/partitions.txt\n"
              "listers-1.0.0-win64/doc/subsets.txt\n");
}

}  // namespace
