/*
 * Runs each program under two umasks and compares the permission bits of the output file it
 * creates with the expected ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "programs.hpp"
#include "tests/support/build_kinds.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/running.hpp"

using testing_support::Folder;
using testing_support::Program;

namespace {

// A new output file gets the permissions every tool gives a file it makes:
// read and write for everyone, less the umask.
TEST(OutputFile, NewFileGetsReadAndWriteForAllLessTheUmask) {
    if (testing_support::testing_windows_programs) GTEST_SKIP() << "Windows files have no POSIX permissions";
    for (const unsigned umask : {0u, 027u}) {
        for (const Program& program : tested::all) {
            // Spells the umask in octal by hand: 027 is 23, so 23 / 8 and 23 % 8 give "027".
            SCOPED_TRACE(std::string(program.name) + " under umask 0" + std::to_string(umask / 8) +
                         std::to_string(umask % 8));
            // Fresh for each run, since a file that already exists would keep its old mode.
            const Folder folder;
            folder.write(program.input_file, program.example_input);
            testing_support::Conditions conditions;
            conditions.umask = umask;
            ASSERT_EQ(testing_support::run_program(program.path, folder, conditions).exit_status, 0);
            struct stat status {};
            ASSERT_EQ(::stat((folder.path() / program.output_file).c_str(), &status), 0);
            // The mask drops the file type bits; umask 027 must leave 0640.
            EXPECT_EQ(status.st_mode & 0777, 0666 & ~umask);
        }
    }
}

}  // namespace
