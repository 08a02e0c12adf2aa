/*
 * Puts together shell command lines for CPack and CMake's tar mode, quoting the paths, and returns
 * what the shell gave.
 */
#include "tests/support/packages.hpp"

namespace testing_support {

Shell make_packages(const std::string& cpack, const std::filesystem::path& build_folder,
                    const std::filesystem::path& into, const std::string& generator) {
    return shell(cpack + (generator.empty() ? "" : " -G " + generator) + " --config " +
                 quoted(build_folder / "CPackConfig.cmake") + " -B " + quoted(into));
}

Shell archive_files(const std::string& cmake, const std::filesystem::path& archive) {
    // Folder entries end in a slash, which grep drops.
    return shell(cmake + " -E tar tf " + quoted(archive) + " | grep -v '/$' | LC_ALL=C sort");
}

}  // namespace testing_support
