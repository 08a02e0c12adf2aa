#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

#include "programs.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/listings.hpp"
#include "tests/support/reference_digests.hpp"

namespace {

using testing_support::most_digested_bytes;

// The lines of a program's rows whose size is at most most_digested_bytes.
std::string rows_of_at_most_8_mib(const std::string& rows) {
    std::istringstream lines(rows);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        std::string digest;
        std::uint64_t bytes = 0;
        if (std::istringstream(line) >> digest >> bytes && bytes > most_digested_bytes) continue;
        kept += line + '\n';
    }
    return kept;
}

// Each program's rows of the table of at most 8 MiB are what its reference
// gives now: a change of a reference or of a program's DIGESTED values that
// left the table behind fails here. The larger rows of the finite families
// take the references minutes; ListingDigests checks their sizes, and the
// digests of those the programs list in seconds.
TEST(ReferenceDigests, EachProgramsRowsOfAtMost8MiBAreWhatItsReferenceGives) {
    SCOPED_TRACE("the rows are remade by: cmake --build build --target reference_digests");
    for (const testing_support::Program& program : tested::all) {
        SCOPED_TRACE(program.name);
        const std::string rows =
            testing_support::Folder::read_file(std::filesystem::path(SOURCE_FOLDER) / program.name / "listings.sha256");
        testing_support::expect_same_listing(testing_support::reference_digest_rows(program, most_digested_bytes),
                                             rows_of_at_most_8_mib(rows));
    }
}

}  // namespace
