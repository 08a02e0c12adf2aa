#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "programs.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/packages.hpp"
#include "tests/support/running.hpp"
#include "tests/support/shell.hpp"

using testing_support::quoted;
using testing_support::shell;

namespace {

// The archive for any Linux distribution on its processor: the programs,
// their pages, the table of the listings' digests, the README and the
// licence; the programs are executables of that processor and need no
// shared library, so they run even with nothing in their environment (under
// the emulator, for another processor).
TEST(StaticArchive, HoldsProgramsThatNeedNoSharedLibrary) {
    const testing_support::Folder packages;
    const auto cpack = testing_support::make_packages(CPACK_PROGRAM, STATIC_BUILD_FOLDER, packages.path());
    ASSERT_EQ(cpack.exit_status, 0) << cpack.output;
    const std::string name = std::string("listers-1.0.0-linux-") + STATIC_PROCESSOR;
    const auto archive = packages.path() / (name + ".tar.gz");
    ASSERT_TRUE(std::filesystem::is_regular_file(archive)) << cpack.output;

    const auto files = testing_support::archive_files(CMAKE_PROGRAM, archive);
    ASSERT_EQ(files.exit_status, 0) << files.output;
    std::set<std::string> expected = {"LICENSE", "README.md", "share/man/man7/listers.7.gz",
                                      "share/listers/listings.sha256"};
    for (const auto& program : tested::all) {
        expected.insert(std::string("bin/") + program.name);
        expected.insert(std::string("share/man/man1/") + program.name + ".1.gz");
    }
    std::string listed;
    for (const std::string& file : expected) listed += name + "/" + file + "\n";
    EXPECT_EQ(files.output, listed);

    ASSERT_EQ(shell("tar xzf " + quoted(archive) + " -C " + quoted(packages.path())).exit_status, 0);
    const auto bin = packages.path() / name / "bin";
    // What file(1) calls each processor.
    const std::map<std::string, std::string> machines = {
        {"x86_64", "x86-64"}, {"aarch64", "ARM aarch64"}, {"riscv64", "UCB RISC-V"}, {"s390x", "IBM S/390"}};
    const std::string machine = machines.at(STATIC_PROCESSOR);
    for (const auto& program : tested::all) {
        SCOPED_TRACE(program.name);
        const auto kind = shell("file -b " + quoted(bin / program.name));
        EXPECT_NE(kind.output.find("statically linked"), std::string::npos) << kind.output;
        EXPECT_NE(kind.output.find(machine), std::string::npos) << kind.output;
    }
    const testing_support::Folder work;
    work.write("e.in", "2");
    const auto run =
        shell("cd " + quoted(work.path()) + " && env -i " + testing_support::command_for(bin / "partitions"));
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(work.read("e.out"), "12  \r\n1 2 \r\n");
}

}  // namespace
