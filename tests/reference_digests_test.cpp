#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "programs.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/listings.hpp"
#include "tests/support/reference_digests.hpp"

namespace {

// Each program's rows of the table are what its reference gives now: a
// change of a reference or of a program's DIGESTED values that left the
// table behind fails here.
TEST(ReferenceDigests, EachProgramsRowsAreWhatItsReferenceGives) {
    SCOPED_TRACE("the rows are remade by: cmake --build build --target reference_digests");
    for (const testing_support::Program& program : tested::all) {
        SCOPED_TRACE(program.name);
        testing_support::expect_same_listing(
            testing_support::reference_digest_rows(program),
            testing_support::Folder::read_file(std::filesystem::path(SOURCE_FOLDER) / program.name / "listings.sha256"));
    }
}

}  // namespace
