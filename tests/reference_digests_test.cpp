#include <gtest/gtest.h>

#include "programs.hpp"
#include "tests/reference_digests.hpp"

namespace {

// The committed table is what the references give now: a change of a
// reference or of a program's DIGESTED values that left the table behind
// fails here.
TEST(ReferenceDigests, TableIsWhatTheReferencesGive) {
    SCOPED_TRACE("data/listings.sha256 is remade by: cmake --build build --target reference_digests");
    testing_support::expect_same_listing(testing_support::reference_digest_table(),
                                         testing_support::Folder::read_file(LISTING_DIGESTS));
}

}  // namespace
