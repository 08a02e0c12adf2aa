#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "programs.hpp"
#include "tests/support/build_kinds.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/shell.hpp"

using testing_support::Folder;
using testing_support::quoted;
using testing_support::shell;

namespace {

const std::filesystem::path source_folder = SOURCE_FOLDER;

// The commands that are not there, separated by blanks; empty when all are.
std::string missing(const std::string& commands) {
    return shell("for command in " + commands + "; do command -v \"$command\" >/dev/null || printf '%s ' \"$command\"; done")
        .output;
}

// Why a test cannot make a release here, or empty when it can.
std::string no_release_here() {
    if (!missing("git").empty()) return "git is not installed";
    if (shell("git -C " + quoted(source_folder) + " rev-parse --verify --quiet HEAD^{commit}").exit_status != 0)
        return "the sources are not a git checkout with a commit";
    return "";
}

// The version of project() in the CMakeLists.txt of the checkout's commit.
std::string committed_version() {
    return shell("git -C " + quoted(source_folder) +
                 " show HEAD:CMakeLists.txt | sed -n 's/^project(listers VERSION \\([0-9.]*\\).*/\\1/p' | tr -d '\\n'")
        .output;
}

// Each program's name, from the build's list of programs.
std::vector<std::string> programs() {
    std::vector<std::string> names;
    std::ifstream list(PROGRAMS_LIST);
    for (std::string line; std::getline(list, line);) names.push_back(line.substr(0, line.find(' ')));
    return names;
}

// The output's last part, enough to show why a long build failed.
std::string tail(const std::string& output) { return output.size() > 6000 ? output.substr(output.size() - 6000) : output; }

// The release of the checkout's commit, made by packaging/release-tarball
// into a fresh folder: the tarball and the RPM build file beside it.
struct Release {
    Folder folder;
    testing_support::Shell made = shell(quoted(source_folder / "packaging/release-tarball") + " " + quoted(folder.path()));
    std::string version = committed_version();
    std::filesystem::path tarball = folder.path() / ("listers-" + version + ".tar.gz");
    std::filesystem::path rpm_recipe = folder.path() / "listers.spec";
};

// A stand-in for ctest in `tools`: it notes its arguments in tools/asked,
// writes the JUnit file it is asked for (in its test folder, or here) with
// one test that skipped itself, and exits with `status`, as a suite that
// failed (8) or passed (0).
void write_stand_in_ctest(const Folder& tools, int status) {
    tools.write("ctest", "#!/bin/sh\necho \"$*\" >" + quoted(tools.path() / "asked") +
                             "\nwhile [ $# -gt 0 ]; do\n"
                             "  case $1 in --test-dir) cd \"$2\" || exit 1; shift ;; --output-junit) junit=$2; shift ;; esac\n"
                             "  shift\ndone\n"
                             "printf '%s\\n' '<testcase name=\"Some.Test\" status=\"notrun\">' '<skipped message=\"\"/>' "
                             "'<system-out>some.cpp:1: Skipped' 'it needs a mount' '</system-out>' '</testcase>' >\"$junit\"\n"
                             "exit " + std::to_string(status) + "\n");
    std::filesystem::permissions(tools.path() / "ctest", std::filesystem::perms::owner_all);
}

// What a package build's test step did with the stand-in ctest in `tools`:
// it ran the suite less the tests that make packages, its log names the test
// that skipped itself with its reason, and it failed when the suite did.
void expect_the_suite_less_the_package_tests(const testing_support::Shell& ran, const Folder& tools, int suite_status) {
    EXPECT_EQ(ran.exit_status != 0, suite_status != 0) << ran.output;
    EXPECT_NE(ran.output.find("skipped test: Some.Test in package-build (it needs a mount)\n"), std::string::npos)
        << ran.output;
    EXPECT_NE(tools.read("asked").find("--label-exclude packages"), std::string::npos) << tools.read("asked");
}

// The tarball holds the commit's tracked files and nothing else, under one
// folder named for the version, each with git's mode; every member has the
// commit's time and the gzip header no name or time, so that a second
// tarball of the same commit is the same bytes, also made by a user whose
// git settings would change them (line ends made CR LF, other modes); its
// making leaves no temporary file.
TEST(SourcePackages, ReleaseTarballIsTheCommitsTrackedFilesAndTheSameBytesEveryTime) {
    if (const std::string why = no_release_here(); !why.empty()) GTEST_SKIP() << why;
    const Release release;
    ASSERT_EQ(release.made.exit_status, 0) << release.made.output;
    ASSERT_FALSE(release.version.empty());
    EXPECT_EQ(release.made.output, release.tarball.string() + "\n" + release.rpm_recipe.string() + "\n");
    const std::string bytes = Folder::read_file(release.tarball);
    ASSERT_GT(bytes.size(), 10u);
    EXPECT_EQ(bytes.substr(3, 5), std::string(5, '\0')) << "the gzip header holds a name or a time";

    const Folder settings;
    settings.write(".gitconfig", "[core]\n\tautocrlf = true\n[tar]\n\tumask = 0077\n");
    const Folder again;
    const auto made_again = shell("HOME=" + quoted(settings.path()) + " " +
                                  quoted(source_folder / "packaging/release-tarball") + " " + quoted(again.path()));
    ASSERT_EQ(made_again.exit_status, 0) << made_again.output;
    EXPECT_TRUE(Folder::read_file(again.path() / release.tarball.filename()) == bytes)
        << "a second tarball of the same commit differs";
    EXPECT_EQ(again.read("listers.spec"), Folder::read_file(release.rpm_recipe));

    const std::string top = "listers-" + release.version + "/";
    const auto members = shell("tar tzf " + quoted(release.tarball) + " | LC_ALL=C sort");
    ASSERT_EQ(members.exit_status, 0) << members.output;
    const auto outside = shell("tar tzf " + quoted(release.tarball) + " | grep -v '^" + top + "'");
    EXPECT_EQ(outside.output, "");
    const auto files = shell("tar tzf " + quoted(release.tarball) + " | grep -v '/$' | sed 's|^" + top +
                             "||' | LC_ALL=C sort");
    const auto tracked = shell("git -C " + quoted(source_folder) + " ls-tree -r --name-only HEAD | LC_ALL=C sort");
    EXPECT_EQ(files.output, tracked.output);

    // Each file's mode as git records it (100644 or 100755), for anyone:
    // readable, and executable where git's is.
    const auto modes = shell("tar tvzf " + quoted(release.tarball) + " | grep -v '^d' | awk '{print $1, $6}' | sed 's| " +
                             top + "| |' | LC_ALL=C sort -k2");
    const auto git_modes = shell("git -C " + quoted(source_folder) +
                                 " ls-tree -r HEAD | awk '{print ($1 == \"100755\" ? \"-rwxr-xr-x\" : \"-rw-r--r--\"), $4}'"
                                 " | LC_ALL=C sort -k2");
    EXPECT_EQ(modes.output, git_modes.output);
    // Its temporary unpacking goes away.
    const Folder temporary;
    const Folder third;
    const auto made = shell("TMPDIR=" + quoted(temporary.path()) + " " + quoted(source_folder / "packaging/release-tarball") +
                            " " + quoted(third.path()));
    EXPECT_EQ(made.exit_status, 0) << made.output;
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));

    const auto times = shell("TZ=UTC tar tvzf " + quoted(release.tarball) + " --full-time | awk '{print $4, $5}' | sort -u");
    const auto committed = shell("TZ=UTC git -C " + quoted(source_folder) +
                                 " log -1 --format=%cd --date=format-local:'%Y-%m-%d %H:%M:%S' HEAD");
    EXPECT_EQ(times.output, committed.output);
}

// The Debian package's own test (debian/tests/listings), run in the source
// as autopkgtest runs it, against the programs of this build and the table
// of digests that the build installs: with the table as built every
// example's listing passes; a row whose digest is off, or no row for an
// example, fails the test with a line that names the listing. A copy of the
// script reads the programs and the table from this build instead of
// /usr/bin and /usr/share/listers.
TEST(SourcePackages, DebianPackageTestChecksEachExampleAgainstTheTableOfDigests) {
    if (testing_support::testing_windows_programs || testing_support::testing_emulated_programs)
        GTEST_SKIP() << "the package's test runs the programs of this machine";
    const std::string built_table = Folder::read_file(std::filesystem::path(BUILD_FOLDER) / "data/listings.sha256");
    const auto& first = tested::all[0];
    const std::string row_end = std::string(" ") + first.name + " " + first.example_input;
    std::size_t row = built_table.find(row_end + "\n");
    while (row != std::string::npos && row > 0 && built_table[row - 1] != '\n') --row;
    ASSERT_NE(row, std::string::npos) << "no row for " << row_end;
    const std::size_t row_length = built_table.find('\n', row) + 1 - row;
    std::string digest_off = built_table;
    digest_off[row] = digest_off[row] == '0' ? '1' : '0';
    std::string row_gone = built_table;
    row_gone.erase(row, row_length);
    const std::string checked = std::to_string(std::size(tested::all)) + " listings checked, ";
    struct Case {
        const char* what;
        std::string table;
        int exit_status;
        std::string said;
    };
    const std::string listing = std::string(first.name) + " " + first.example_input + ": ";
    for (const Case& c : {Case{"the table as built", built_table, 0, checked + "0 failed\n"},
                          Case{"a row's digest off", digest_off, 1, listing + std::string(first.output_file) + " has digest and size"},
                          Case{"no row for an example", row_gone, 1, listing}}) {
        SCOPED_TRACE(c.what);
        const Folder installed;
        const Folder work;
        std::filesystem::create_directories(installed.path() / "bin");
        for (const auto& program : tested::all)
            std::filesystem::create_symlink(program.path, installed.path() / "bin" / program.name);
        installed.write("listings.sha256", c.table);
        const std::string script = std::regex_replace(
            std::regex_replace(Folder::read_file(source_folder / "debian/tests/listings"),
                               std::regex("/usr/share/listers/"), (installed.path() / "").string()),
            std::regex("/usr/bin/"), (installed.path() / "bin/").string());
        installed.write("listings", script);
        const auto ran = shell("cd " + quoted(source_folder) + " && AUTOPKGTEST_TMP=" + quoted(work.path()) + " sh " +
                               quoted(installed.path() / "listings"));
        EXPECT_EQ(ran.exit_status, c.exit_status) << ran.output;
        EXPECT_NE(ran.output.find(c.said), std::string::npos) << ran.output;
    }
}

// debian/copyright, where every package takes its copyright from, says
// what LICENSE says: the same holder and year, and the licence's text.
TEST(SourcePackages, DebianCopyrightHoldsTheLicence) {
    const auto holder = [](const std::string& command) { return shell(command).output; };
    EXPECT_EQ(holder("sed -n 's/^Copyright: //p' " + quoted(source_folder / "debian/copyright")),
              holder("sed -n 's/^Copyright (c) //p' " + quoted(source_folder / "LICENSE")));
    const auto licence = shell("sed -n '/^Permission/,$p' " + quoted(source_folder / "LICENSE"));
    const auto copyright = shell("sed -n '/^License: Expat$/,$p' " + quoted(source_folder / "debian/copyright") +
                                 " | sed -n '/^ /p' | sed -e 's/^ //' -e 's/^[.]$//'");
    ASSERT_NE(licence.output, "");
    EXPECT_EQ(copyright.output, licence.output);
}

// The Debian source package builds from the unpacked tarball with the
// tarball as its orig tarball, its Build-Depends are met here, and lintian
// finds nothing in the source and binary packages, not even at its
// pedantic and informational levels (what it is told to pass over, it is
// told why in debian/). The package holds every program and its page.
TEST(SourcePackages, DebianSourcePackageBuildsFromTheTarballAndLintianFindsNothing) {
    if (const std::string why = no_release_here(); !why.empty()) GTEST_SKIP() << why;
    if (const std::string absent = missing("dpkg-buildpackage dpkg-checkbuilddeps dh lintian"); !absent.empty())
        GTEST_SKIP() << "not installed: " << absent;
    const Release release;
    ASSERT_EQ(release.made.exit_status, 0) << release.made.output;
    const auto unpacked = release.folder.path() / ("listers-" + release.version);
    const auto prepared = shell("cd " + quoted(release.folder.path()) + " && tar xzf " + quoted(release.tarball) +
                                " && ln -s " + quoted(release.tarball.filename()) + " listers_" + release.version +
                                ".orig.tar.gz");
    ASSERT_EQ(prepared.exit_status, 0) << prepared.output;

    const auto met = shell("cd " + quoted(unpacked) + " && dpkg-checkbuilddeps");
    EXPECT_EQ(met.exit_status, 0) << met.output;
    EXPECT_EQ(met.output, "");

    // The tests do not run in this build: the suite runs in the release build.
    const auto built = shell("cd " + quoted(unpacked) + " && DEB_BUILD_OPTIONS='nocheck parallel=" +
                             std::to_string(std::max(1u, std::thread::hardware_concurrency())) +
                             "' dpkg-buildpackage -us -uc -Pnocheck");
    ASSERT_EQ(built.exit_status, 0) << tail(built.output);

    const std::string architecture = shell("dpkg --print-architecture | tr -d '\\n'").output;
    const auto version = shell("dpkg-parsechangelog -l " + quoted(unpacked / "debian/changelog") + " -S Version | tr -d '\\n'");
    EXPECT_EQ(version.output.rfind(release.version + "-", 0), 0u) << version.output;
    const auto changes = release.folder.path() / ("listers_" + version.output + "_" + architecture + ".changes");
    const auto package = release.folder.path() / ("listers_" + version.output + "_" + architecture + ".deb");
    ASSERT_TRUE(std::filesystem::exists(changes)) << changes;
    ASSERT_TRUE(std::filesystem::exists(package)) << package;

    const auto lintian = shell("lintian --pedantic -I --fail-on error,warning,info,pedantic " + quoted(changes) +
                               " | grep -v 'running with root privileges'");
    EXPECT_EQ(lintian.output, "");

    const auto contents = shell("dpkg-deb -c " + quoted(package) + " | awk '{print $6}'");
    ASSERT_EQ(contents.exit_status, 0) << contents.output;
    for (const std::string& program : programs()) {
        EXPECT_NE(contents.output.find("./usr/bin/" + program + "\n"), std::string::npos) << program;
        EXPECT_NE(contents.output.find("./usr/share/man/man1/" + program + ".1.gz\n"), std::string::npos) << program;
    }
    for (const std::string file : {"./usr/share/man/man7/listers.7.gz\n", "./usr/share/doc/listers/copyright\n",
                                   "./usr/share/doc/listers/changelog.Debian.gz\n"})
        EXPECT_NE(contents.output.find(file), std::string::npos) << file;
}

// The RPM build file builds the source and the binary RPM from the tarball,
// and rpmlint, set as the RPM distributions see packages, finds no error and
// no warning in the build file, the source RPM and the RPM. The RPM holds every
// program, its page, the licence and the README.
TEST(SourcePackages, RpmBuildsFromTheTarballAndRpmlintFindsNothing) {
    if (const std::string why = no_release_here(); !why.empty()) GTEST_SKIP() << why;
    if (const std::string absent = missing("rpmbuild rpmlint"); !absent.empty())
        GTEST_SKIP() << "not installed: " << absent;
    const Release release;
    ASSERT_EQ(release.made.exit_status, 0) << release.made.output;
    const auto top = release.folder.path() / "rpmbuild";
    // --nodeps: on Debian, rpm's database knows none of the machine's
    // packages, so BuildRequires cannot be checked. The tests do not run
    // in this build: the suite runs in the release build.
    const auto built = shell("rpmbuild -ba --nodeps --without check --define " + quoted(std::filesystem::path("_topdir " + top.string())) +
                             " --define " + quoted(std::filesystem::path("_sourcedir " + release.folder.path().string())) + " " +
                             quoted(release.rpm_recipe));
    ASSERT_EQ(built.exit_status, 0) << tail(built.output);

    const std::string architecture = shell("rpm --eval %_arch | tr -d '\\n'").output;
    const std::string name_version = "listers-" + release.version + "-";
    const auto source_package = shell("ls " + quoted(top / "SRPMS") + "/" + name_version + "*.src.rpm | tr -d '\\n'");
    const auto package =
        shell("ls " + quoted(top / "RPMS" / architecture) + "/" + name_version + "*." + architecture + ".rpm | tr -d '\\n'");
    ASSERT_EQ(source_package.exit_status, 0) << source_package.output;
    ASSERT_EQ(package.exit_status, 0) << package.output;

    const auto lint = shell("rpmlint -c " + quoted(source_folder / "packaging/rpmlint.toml") + " " +
                            quoted(release.rpm_recipe) + " " + quoted(std::filesystem::path(source_package.output)) + " " +
                            quoted(std::filesystem::path(package.output)));
    EXPECT_NE(lint.output.find(" 0 errors, 0 warnings"), std::string::npos) << lint.output;

    const auto files = shell("rpm -qpl " + quoted(std::filesystem::path(package.output)));
    ASSERT_EQ(files.exit_status, 0) << files.output;
    for (const std::string& program : programs()) {
        EXPECT_NE(files.output.find("/usr/bin/" + program + "\n"), std::string::npos) << program;
        EXPECT_NE(files.output.find("/man1/" + program + ".1.gz\n"), std::string::npos) << program;
    }
    EXPECT_NE(files.output.find("/man7/listers.7.gz\n"), std::string::npos) << files.output;
    EXPECT_NE(files.output.find("/LICENSE\n"), std::string::npos) << files.output;
    EXPECT_NE(files.output.find("/README.md\n"), std::string::npos) << files.output;
}

// The RPM build file's changelog is debian/changelog's, entry by entry, as
// rpm reads it: each entry's date, author and version in RPM's heading, its
// items as "- " lines with their continuations. What dpkg-parsechangelog
// reads from debian/changelog is the expected text.
TEST(SourcePackages, RpmChangelogIsTheDebianChangelog) {
    if (const std::string why = no_release_here(); !why.empty()) GTEST_SKIP() << why;
    if (const std::string absent = missing("rpm dpkg-parsechangelog"); !absent.empty())
        GTEST_SKIP() << "not installed: " << absent;
    const Release release;
    ASSERT_EQ(release.made.exit_status, 0) << release.made.output;
    const auto entries = shell("dpkg-parsechangelog --all --format rfc822 -l " + quoted(source_folder / "debian/changelog"));
    ASSERT_EQ(entries.exit_status, 0) << entries.output;
    std::string expected;
    std::istringstream lines(entries.output + "\n");
    std::map<std::string, std::string> fields;
    std::string field;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) {
            if (fields.empty()) continue;
            // "Tue, 22 Dec 2026 12:00:00 +0000" as "Tue Dec 22 2026".
            std::istringstream date(fields["Date"]);
            std::string weekday, day, month, year;
            date >> weekday >> day >> month >> year;
            expected += "* " + weekday.substr(0, 3) + " " + month + " " + day + " " + year + " " + fields["Maintainer"] +
                        " - " + fields["Version"] + "\n";
            std::istringstream changes(fields["Changes"]);
            for (std::string change; std::getline(changes, change);) {
                if (change.starts_with("   * ")) expected += "- " + change.substr(5) + "\n";
                else if (change.starts_with("     ")) expected += "  " + change.substr(5) + "\n";
            }
            expected += "\n";
            fields.clear();
        } else if (line.starts_with(" ")) {
            fields[field] += "\n" + line;
        } else {
            const std::size_t colon = line.find(':');
            field = line.substr(0, colon);
            fields[field] = line.substr(colon + 2 <= line.size() ? colon + 2 : line.size());
        }
    }
    ASSERT_FALSE(expected.empty()) << entries.output;
    const auto changelog = shell("rpm -q --changelog --specfile " + quoted(release.rpm_recipe));
    ASSERT_EQ(changelog.exit_status, 0) << changelog.output;
    EXPECT_EQ(changelog.output, expected);
}

// The RPM changelog of a debian/changelog of two entries, newest first,
// each its heading and items, a blank line between them; and one whose
// entry has no closing line (its author and date) is refused with a message
// that names it. Written by packaging/write-rpm-recipe.cmake from a release
// of these debian/ files and a template of the changelog alone.
TEST(SourcePackages, RpmChangelogHoldsEveryEntryAndRefusesOneNotClosed) {
    const std::string control = "Source: listers\nMaintainer: A <a@example.org>\nSection: utils\n"
                                "Homepage: https://example.org\n\nPackage: listers\nDescription: lists\n text\n";
    const std::string copyright = "Format: x\n\nFiles: *\nCopyright: A\nLicense: Expat\n";
    const std::string two_entries =
        "listers (1.0.1-2) unstable; urgency=medium\n\n  * Second,\n    continued.\n  * Third.\n\n"
        " -- A <a@example.org>  Wed, 23 Dec 2026 12:00:00 +0000\n\n"
        "listers (1.0.0-1) unstable; urgency=medium\n\n  * First.\n\n"
        " -- A <a@example.org>  Tue, 22 Dec 2026 12:00:00 +0000\n";
    const std::string not_closed = "listers (1.0.1-2) unstable; urgency=medium\n\n  * Second.\n";
    struct Case {
        const char* what;
        std::string changelog;
        int exit_status;
        std::string written;  // the changelog written, or a line of what cmake said
    };
    for (const Case& c : {Case{"two entries", two_entries, 0,
                               "* Wed Dec 23 2026 A <a@example.org> - 1.0.1-2\n- Second,\n  continued.\n- Third.\n\n"
                               "* Tue Dec 22 2026 A <a@example.org> - 1.0.0-1\n- First.\n"},
                          Case{"an entry without its closing line", not_closed, 1,
                               "changelog: the entry of 1.0.1-2 has no closing line"}}) {
        SCOPED_TRACE(c.what);
        const Folder release;
        std::filesystem::create_directories(release.path() / "debian");
        std::filesystem::create_directories(release.path() / "packaging");
        release.write("CMakeLists.txt", "\nproject(listers VERSION 1.0.1)\n");
        release.write("debian/control", control);
        release.write("debian/copyright", copyright);
        release.write("debian/changelog", c.changelog);
        release.write("packaging/rpm-build-file.in", "@CHANGELOG@\n");
        const auto made = shell(quoted(std::filesystem::path(CMAKE_PROGRAM)) + " -D SOURCE=" + quoted(release.path()) +
                                " -D OUTPUT=" + quoted(release.path() / "listers.spec") + " -P " +
                                quoted(source_folder / "packaging/write-rpm-recipe.cmake"));
        EXPECT_EQ(made.exit_status, c.exit_status) << made.output;
        if (c.exit_status == 0) {
            EXPECT_EQ(release.read("listers.spec"), c.written);
        } else {
            // CMake wraps its messages at blanks.
            const std::string said = std::regex_replace(made.output, std::regex("\\s+"), " ");
            EXPECT_NE(said.find(c.written), std::string::npos) << made.output;
        }
    }
}

// The RPM build's check, its %check section as rpm reads the RPM build file,
// run as rpmbuild runs it (sh -e) in a folder of the release, with a
// stand-in ctest that writes its results where the real one would (the
// JUnit file in its test folder, one test skipped): the suite runs in the
// build folder less the tests that make packages, the log names each test
// that skipped itself with its reason, and the check fails when the suite
// does.
TEST(SourcePackages, RpmCheckRunsTheSuiteLessThePackageTestsAndNamesTheSkippedOnes) {
    if (const std::string why = no_release_here(); !why.empty()) GTEST_SKIP() << why;
    if (const std::string absent = missing("rpmspec"); !absent.empty()) GTEST_SKIP() << "not installed: " << absent;
    const Release release;
    ASSERT_EQ(release.made.exit_status, 0) << release.made.output;
    const auto parsed = shell("rpmspec -P " + quoted(release.rpm_recipe) + " 2>/dev/null");
    ASSERT_EQ(parsed.exit_status, 0) << parsed.output;
    const std::size_t from = parsed.output.find("\n%check\n");
    const std::size_t to = parsed.output.find("\n%files", from);
    ASSERT_NE(from, std::string::npos) << parsed.output;
    ASSERT_NE(to, std::string::npos) << parsed.output;
    const std::string check = parsed.output.substr(from + 8, to - from - 8);
    for (const int suite_status : {0, 8}) {
        SCOPED_TRACE("the suite's status " + std::to_string(suite_status));
        const Folder built;
        const Folder tools;
        std::filesystem::create_directories(built.path() / "build");
        std::filesystem::create_directories(built.path() / "tests");
        std::filesystem::copy_file(source_folder / "tests/skipped-tests", built.path() / "tests/skipped-tests");
        built.write("check", check);
        write_stand_in_ctest(tools, suite_status);
        const auto ran = shell("cd " + quoted(built.path()) + " && PATH=" + quoted(tools.path()) + ":\"$PATH\" sh -e check");
        expect_the_suite_less_the_package_tests(ran, tools, suite_status);
    }
}

// The Debian build's test step, debian/rules' override_dh_auto_test as make
// runs it in a copy of the source with its build folder, with the same
// stand-in ctest: the suite runs in the build folder less the tests that
// make packages, the log names each test that skipped itself with its
// reason, and the step, and so the package's build, fails when the suite
// does.
TEST(SourcePackages, DebianTestStepRunsTheSuiteLessThePackageTestsAndNamesTheSkippedOnes) {
    if (const std::string absent = missing("make dpkg-architecture"); !absent.empty())
        GTEST_SKIP() << "not installed: " << absent;
    const std::string host = shell("dpkg-architecture -qDEB_HOST_GNU_TYPE | tr -d '\\n'").output;
    for (const int suite_status : {0, 8}) {
        SCOPED_TRACE("the suite's status " + std::to_string(suite_status));
        const Folder source;
        const Folder tools;
        std::filesystem::create_directories(source.path() / "debian");
        std::filesystem::create_directories(source.path() / "tests");
        std::filesystem::create_directories(source.path() / ("obj-" + host));
        std::filesystem::copy_file(source_folder / "debian/rules", source.path() / "debian/rules");
        std::filesystem::copy_file(source_folder / "tests/skipped-tests", source.path() / "tests/skipped-tests");
        write_stand_in_ctest(tools, suite_status);
        const auto ran = shell("cd " + quoted(source.path()) + " && PATH=" + quoted(tools.path()) +
                               ":\"$PATH\" make -s -f debian/rules override_dh_auto_test");
        expect_the_suite_less_the_package_tests(ran, tools, suite_status);
    }
}

// packaging/release-tarball makes no release of what is not one: a name that
// is no commit, or a commit whose CMakeLists.txt gives no version (a scratch
// repository holding the script): one line says why, the status is 1, and
// the folder it was to write into is not made.
TEST(SourcePackages, ReleaseTarballOfNoReleaseSaysWhyAndWritesNothing) {
    if (const std::string why = no_release_here(); !why.empty()) GTEST_SKIP() << why;
    const Folder scratch;
    std::filesystem::create_directories(scratch.path() / "packaging");
    std::filesystem::copy_file(source_folder / "packaging/release-tarball", scratch.path() / "packaging/release-tarball");
    scratch.write("CMakeLists.txt", "project(other VERSION 1.0)\n");
    const auto committed = shell("cd " + quoted(scratch.path()) + " && git init -q && git add -A && "
                                 "git -c user.name=t -c user.email=t@localhost commit -qm t");
    ASSERT_EQ(committed.exit_status, 0) << committed.output;
    struct Refused {
        std::filesystem::path checkout;
        std::string commit;
        std::string message;
    };
    const std::vector<Refused> cases = {
        {source_folder, "no-such-commit",
         "release-tarball: no-such-commit is not a commit of the git checkout " + source_folder.string() + "\n"},
        {scratch.path(), "HEAD", "release-tarball: the CMakeLists.txt of HEAD has no project(listers VERSION ...)\n"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.commit);
        const Folder into;
        const auto made = shell(quoted(c.checkout / "packaging/release-tarball") + " " + quoted(into.path() / "release") +
                                " " + c.commit);
        EXPECT_EQ(made.exit_status, 1);
        EXPECT_EQ(made.output, c.message);
        EXPECT_FALSE(std::filesystem::exists(into.path() / "release"));
    }
}

}  // namespace
