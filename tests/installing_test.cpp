#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "programs.hpp"
#include "tests/support/build_kinds.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/listings.hpp"
#include "tests/support/packages.hpp"
#include "tests/support/running.hpp"
#include "tests/support/shell.hpp"

using testing_support::Folder;
using testing_support::quoted;
using testing_support::run_program;
using testing_support::Shell;
using testing_support::shell;

namespace {

// Each program's page, and the page of what they share.
std::vector<std::string> pages() {
    std::vector<std::string> all = {"man7/listers.7.gz"};
    for (const auto& program : tested::all) all.push_back(std::string("man1/") + program.name + ".1.gz");
    return all;
}

TEST(Installing, StagingInstallHoldsTheProgramsAndTheirPages) {
    const Folder stage;
    const Shell install = shell(quoted(CMAKE_PROGRAM) + " --install " + quoted(BUILD_FOLDER) + " --prefix " +
                                quoted(stage.path()));
    ASSERT_EQ(install.exit_status, 0) << install.output;

    for (const auto& program : tested::all) {
        SCOPED_TRACE(program.name);
        const auto installed = stage.path() / "bin" / program.name;
        EXPECT_TRUE(std::filesystem::is_regular_file(installed));
        EXPECT_NE(std::filesystem::status(installed).permissions() & std::filesystem::perms::owner_exec,
                  std::filesystem::perms::none);
    }
    const Folder work;
    work.write("e.in", "2");
    EXPECT_EQ(run_program((stage.path() / "bin" / "partitions").string(), work).exit_status, 0);
    EXPECT_EQ(work.read("e.out"), "12  \r\n1 2 \r\n");

    // The table of the listings' digests, as it is in the source.
    EXPECT_EQ(Folder::read_file(stage.path() / "share/listers/listings.sha256"),
              Folder::read_file(std::filesystem::path(BUILD_FOLDER) / "data/listings.sha256"));

    for (const std::string& page : pages()) {
        SCOPED_TRACE(page);
        const auto installed = stage.path() / "share" / "man" / page;
        ASSERT_TRUE(std::filesystem::is_regular_file(installed));
        const Shell groff = shell("zcat " + quoted(installed) + " | groff -ww -man -z");
        EXPECT_EQ(groff.exit_status, 0);
        EXPECT_EQ(groff.output, "");
        const Shell man = shell("man --warnings -l " + quoted(installed) + " > /dev/null");
        EXPECT_EQ(man.exit_status, 0);
        EXPECT_EQ(man.output, "");
        const Shell lint = shell("zcat " + quoted(installed) + " | mandoc -Tlint -Wwarning");
        EXPECT_EQ(lint.exit_status, 0);
        EXPECT_EQ(lint.output, "");
    }
}

TEST(Installing, DebianPackageHoldsTheProgramsAndTheirPages) {
    const Folder packages;
    const Shell cpack = testing_support::make_packages(CPACK_PROGRAM, BUILD_FOLDER, packages.path());
    ASSERT_EQ(cpack.exit_status, 0) << cpack.output;

    std::filesystem::path package;
    for (const auto& entry : std::filesystem::directory_iterator(packages.path()))
        if (entry.path().extension() == ".deb") package = entry.path();
    ASSERT_FALSE(package.empty());
    const Shell contents = shell("dpkg-deb -c " + quoted(package));
    ASSERT_EQ(contents.exit_status, 0) << contents.output;
    for (const auto& program : tested::all)
        EXPECT_NE(contents.output.find(std::string("./usr/bin/") + program.name + "\n"), std::string::npos)
            << program.name;
    for (const std::string& page : pages())
        EXPECT_NE(contents.output.find("./usr/share/man/" + page + "\n"), std::string::npos) << page;
    EXPECT_EQ(contents.output.find("test"), std::string::npos) << contents.output;
    EXPECT_NE(contents.output.find("./usr/share/doc/listers/copyright\n"), std::string::npos);
    EXPECT_NE(contents.output.find("./usr/share/doc/listers/changelog.gz\n"), std::string::npos);
    EXPECT_NE(contents.output.find("./usr/share/listers/listings.sha256\n"), std::string::npos);

    // Debian's own checker finds no error and no warning.
    const Shell lintian = shell("lintian --fail-on error,warning " + quoted(package) +
                                " | grep -v 'running with root privileges'");
    EXPECT_EQ(lintian.output.find("E: "), std::string::npos) << lintian.output;
    EXPECT_EQ(lintian.output.find("W: "), std::string::npos) << lintian.output;

    // It needs the C library alone, the C++ runtime being linked in, and
    // installs where glibc is 2.34 (RHEL 9): the package asks for no newer
    // one, and the programs use no newer symbol.
    const Shell depends = shell("dpkg-deb -f " + quoted(package) + " Depends");
    if (!testing_support::sanitized) {
        EXPECT_EQ(depends.output, "libc6 (>= 2.34)\n");
    }
    const Shell newest = shell("dpkg-deb -x " + quoted(package) + " " + quoted(packages.path() / "root") +
                               " && objdump -T " + quoted(packages.path() / "root/usr/bin") +
                               "/* | grep -o 'GLIBC_[0-9.]*' | sort -uV | tail -n 1");
    EXPECT_EQ(newest.output, "GLIBC_2.34\n");
}

// The RPM package holds what the Debian one does: the programs, their pages,
// the table of the listings' digests, the copyright and the changelog, and
// needs the C library alone. rpmlint, set as the RPM distributions see
// packages, finds no error and no warning. Installed into a root of its own,
// each program runs from there, and removing it leaves nothing behind.
TEST(Installing, RpmPackageInstallsRunsAndGoesAwayCleanly) {
    if (shell("command -v rpmbuild && command -v rpmlint").exit_status != 0)
        GTEST_SKIP() << "rpm (its rpmbuild) or rpmlint is not installed";
    if (::geteuid() != 0) GTEST_SKIP() << "installing into a root of its own takes root: run the suite as root to run this test";
    const Folder packages;
    const Shell cpack = testing_support::make_packages(CPACK_PROGRAM, BUILD_FOLDER, packages.path(), "RPM");
    ASSERT_EQ(cpack.exit_status, 0) << cpack.output;
    std::filesystem::path package;
    for (const auto& entry : std::filesystem::directory_iterator(packages.path()))
        if (entry.path().extension() == ".rpm") package = entry.path();
    ASSERT_FALSE(package.empty());

    std::vector<std::string> expected = {"/usr/share/doc/listers", "/usr/share/doc/listers/changelog.gz",
                                         "/usr/share/doc/listers/copyright", "/usr/share/listers",
                                         "/usr/share/listers/listings.sha256"};
    for (const auto& program : tested::all) expected.push_back(std::string("/usr/bin/") + program.name);
    for (const std::string& page : pages()) expected.push_back("/usr/share/man/" + page);
    std::sort(expected.begin(), expected.end());
    std::string listed;
    for (const std::string& file : expected) listed += file + "\n";
    // Besides the links of the programs' build ids, which rpmbuild adds.
    const Shell files = shell("rpm -qpl " + quoted(package) + " | grep -v '^/usr/lib/.build-id' | LC_ALL=C sort");
    EXPECT_EQ(files.output, listed);
    // Nothing but the C library's parts (clang links libm too).
    const Shell needs = shell("rpm -qpR " + quoted(package) +
                              " | grep -v -E '^(libc[.]so[.]6|libm[.]so[.]6|ld-linux-x86-64[.]so[.]2|rtld|rpmlib)\\('");
    if (!testing_support::sanitized) {
        EXPECT_EQ(needs.output, "");
    }

    const Shell lint = shell("rpmlint -c " + quoted(std::filesystem::path(SOURCE_FOLDER) / "packaging/rpmlint.toml") +
                             " " + quoted(package));
    EXPECT_NE(lint.output.find(" 0 errors, 0 warnings"), std::string::npos) << lint.output;

    const Folder root;
    const Shell installed = shell("rpm --root " + quoted(root.path()) + " --initdb && rpm -i --nodeps --root " +
                                  quoted(root.path()) + " " + quoted(package));
    ASSERT_EQ(installed.exit_status, 0) << installed.output;
    for (const auto& program : tested::all) {
        SCOPED_TRACE(program.name);
        const Folder work;
        work.write(program.input_file, program.example_input);
        EXPECT_EQ(run_program((root.path() / "usr/bin" / program.name).string(), work).exit_status, 0);
        testing_support::expect_same_listing(testing_support::whole(program.reference_for(program.example_input)),
                                             work.read(program.output_file));
    }
    // Nothing but rpm's own database, wherever this rpm keeps it.
    const Shell removed = shell("rpm -e --root " + quoted(root.path()) + " listers && cd " + quoted(root.path()) +
                                " && find . ! -type d ! -path \".$(rpm --eval %_dbpath)/*\" -print");
    EXPECT_EQ(removed.exit_status, 0);
    EXPECT_EQ(removed.output, "");
}

}  // namespace
