#pragma once

#include <filesystem>
#include <string>

#include "tests/support/shell.hpp"

// The packages a build makes, and what they hold.
namespace testing_support {

// Makes the packages of a build folder with `cpack`, into the folder `into`:
// those its build makes by default, or those of `generator` (RPM).
Shell make_packages(const std::string& cpack, const std::filesystem::path& build_folder,
                    const std::filesystem::path& into, const std::string& generator = "");

// The files an archive (a ZIP or a tar.gz) holds, one a line in byte order,
// without its folders; listed by `cmake -E tar`.
Shell archive_files(const std::string& cmake, const std::filesystem::path& archive);

}  // namespace testing_support
