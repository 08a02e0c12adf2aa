#include <gtest/gtest.h>

#include "partitions/listing_size.hpp"
#include "partitions/reference_listing.hpp"

namespace {

// Every n the program lists for: the closed form is the reference listing's
// length.
TEST(PartitionSizes, EqualTheLengthOfTheReferenceListing) {
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(partitions::listing_size(n), partitions::reference_listing(n).size()) << n;
}

}  // namespace
