#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/folder.hpp"
#include "tests/support/reference_digests.hpp"

using testing_support::DigestRow;

namespace {

// The largest listing whose digest a run of the suite checks: a few seconds
// of hashing. The rows past it, graysubsets 27 to 30 (5 to 46 GB), are
// checked by hand, as listers(7) shows.
constexpr std::uint64_t most_bytes_checked = std::uint64_t{4} << 30;

// The programs, run as users would, list the table's rows past 8 MiB, the
// finite families' longest listings, with their sizes and digests, up to a
// few GB: through FIFOs, none stored.
TEST(LargeListingDigests, TheRowsPast8MiBOfAFewGBAreTheProgramsListings) {
    std::vector<DigestRow> rows;
    for (const DigestRow& row :
         testing_support::digest_rows(testing_support::Folder::read_file(LISTING_DIGESTS)))
        if (row.bytes > testing_support::most_digested_bytes && row.bytes <= most_bytes_checked) rows.push_back(row);
    ASSERT_FALSE(rows.empty());
    testing_support::expect_listings_as_in_rows(rows);
}

}  // namespace
