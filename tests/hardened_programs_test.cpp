#include <gtest/gtest.h>

#include <string>

#include "programs.hpp"
#include "tests/support/build_kinds.hpp"
#include "tests/support/shell.hpp"

namespace {

// The programs are built as the system's packages are, hardened: their
// relocations bound at the start and then made read-only (BIND_NOW and
// GNU_RELRO; a fully static program has none to bind, its relocations read-
// only all the same), a stack protector in the functions that hold arrays,
// and the C library's checked calls. Read from each program's ELF headers
// and symbols.
TEST(HardenedPrograms, BindAtStartBehindReadOnlyRelocationsWithStackProtectorAndCheckedCalls) {
    if (testing_support::testing_windows_programs) GTEST_SKIP() << "Windows programs are PE images, linked in whole";
    if (testing_support::shell("command -v readelf").exit_status != 0) GTEST_SKIP() << "readelf (binutils) is not installed";
    for (const auto& program : tested::all) {
        SCOPED_TRACE(program.name);
        const std::string file = testing_support::quoted(program.path);
        const std::string dynamic = testing_support::shell("readelf -dW " + file).output;
        const std::string segments = testing_support::shell("readelf -lW " + file).output;
        const std::string symbols = testing_support::shell("readelf -sW " + file).output;
        if (dynamic.find("There is no dynamic section") == std::string::npos) {
            EXPECT_NE(dynamic.find("BIND_NOW"), std::string::npos) << dynamic;
        }
        EXPECT_NE(segments.find("GNU_RELRO"), std::string::npos) << segments;
        EXPECT_NE(symbols.find("__stack_chk_fail"), std::string::npos);
        EXPECT_NE(symbols.find("_chk"), std::string::npos);
    }
}

}  // namespace
