/*
 * Runs CPack on the Windows build folder and checks the resulting zip twice: first its list of
 * names against one built from the tested programs, then the unpacked text files byte by byte.
 * Each stage needs the one before it, so a failed command or a missing zip ends the test there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "programs.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/packages.hpp"
#include "tests/support/shell.hpp"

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
    // The set keeps names in byte order, so LICENSE and README.txt come before bin/ and doc/,
    // whatever the order of the programs.
    std::set<std::string> expected = {"LICENSE", "README.txt", "doc/listers.txt", "doc/listings.sha256"};
    for (const auto& program : tested::all) {
        expected.insert(std::string("bin/") + program.name + ".exe");
        expected.insert(std::string("doc/") + program.name + ".txt");
    }
    std::string listed;
    for (const std::string& file : expected) listed += "listers-1.0.0-win64/" + file + "\n";
    // Comparing the whole text makes an extra file fail just as a missing one does.
    EXPECT_EQ(files.output, listed);

    // Text that `type` in cmd.exe shows as it is: CR LF line ends, and
    // nothing but ASCII in the README and the pages.
    ASSERT_EQ(shell(std::string(CMAKE_PROGRAM) + " -E chdir " + quoted(packages.path()) + " " + CMAKE_PROGRAM +
                    " -E tar xf " + quoted(zip))
                  .exit_status,
              0);
    const auto unpacked = packages.path() / "listers-1.0.0-win64";
    // A failed ASSERT leaves only this lambda, and the test goes on. In "a\r\nb\n" the LF at byte
    // 2 passes and the one at byte 4 fails; at > 0 guards a text that starts with LF.
    const auto expect_crlf_lines = [](const std::string& text) {
        ASSERT_FALSE(text.empty());
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "a bare LF at byte " << at;
    };
    const std::string readme = testing_support::Folder::read_file(unpacked / "README.txt");
    expect_crlf_lines(readme);
    // The table of the listings' digests is the source's, in such lines.
    std::string table = testing_support::Folder::read_file(unpacked / "doc/listings.sha256");
    {
        SCOPED_TRACE("doc/listings.sha256");
        expect_crlf_lines(table);
    }
    std::erase(table, '\r');
    EXPECT_EQ(table, testing_support::Folder::read_file(LISTING_DIGESTS));
    // Gives the offset of the first such byte, or the text's size if there is none. Without the
    // cast, a signed char holding 0xC3 would be -61 and pass as ASCII.
    const auto first_beyond_ascii = [](const std::string& text) {
        return std::find_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7f; }) -
               text.begin();
    };
    EXPECT_EQ(first_beyond_ascii(readme), static_cast<std::ptrdiff_t>(readme.size())) << "in README.txt";
    for (const auto& page : std::filesystem::directory_iterator(unpacked / "doc")) {
        SCOPED_TRACE(page.path().filename().string());
        const std::string text = testing_support::Folder::read_file(page.path());
        EXPECT_EQ(first_beyond_ascii(text), static_cast<std::ptrdiff_t>(text.size()));
    }
}

}  // namespace
