#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "combinations/listing_ranges.hpp"
#include "combinations/listing_size.hpp"
#include "exact_arithmetic.hpp"
#include "graysubsets/listing_ranges.hpp"
#include "graysubsets/listing_size.hpp"
#include "reference_listings.hpp"
#include "subsets/listing_ranges.hpp"
#include "subsets/listing_size.hpp"

namespace {

// The ranges of a listing must cover its reference text exactly, in order:
// each starts on a line start where the text holds the line that the range
// says it starts with, and their sizes add up to the whole text and to
// listing_size. `first_text` gives what the range's first line begins with.
template <typename Ranges, typename FirstText>
void expect_ranges_cover(Ranges ranges, const std::string& listing, std::uint64_t listing_size,
                         FirstText first_text, std::size_t least_ranges) {
    ASSERT_EQ(listing_size, listing.size());
    std::uint64_t offset = 0;
    std::size_t count = 0;
    frame::ListingRange range;
    while (ranges.next(range)) {
        SCOPED_TRACE("range " + std::to_string(count) + " at byte " + std::to_string(offset));
        ASSERT_LE(offset + range.bytes, listing.size());
        if (range.bytes > 0) {
            ASSERT_TRUE(offset == 0 || listing.compare(offset - 2, 2, "\r\n") == 0);
            const std::string first = first_text(range);
            ASSERT_EQ(listing.compare(offset, first.size(), first), 0) << first;
        }
        offset += range.bytes;
        ++count;
    }
    EXPECT_EQ(offset, listing.size());
    EXPECT_GE(count, least_ranges);
}

std::string digits_of(const std::vector<int>& members) {
    std::string text;
    for (const int member : members) text += std::to_string(member);
    return text;
}

TEST(ListingRanges, SubsetRangesCoverTheListingInOrder) {
    for (const int n : {0, 1, 5, 16, 19}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const std::string listing = reference::side_by_side_lines(reference::subsets_in_lexicographic_order(n));
        const auto first_line = [](const frame::ListingRange& range) {
            const auto start = range.start<subsets::RangeStart>();
            std::vector<int> members;
            for (int i = 0; i <= start.last; ++i)
                if (start.members_as_bits & (1 << i)) members.push_back(i + 1);
            return digits_of(members) + "\r\n";
        };
        expect_ranges_cover(subsets::Ranges(n), listing, subsets::listing_size(n), first_line, n >= 19 ? 8 : 0);
    }
}

TEST(ListingRanges, GrayCodeRangesCoverTheListingInOrder) {
    for (const int n : {0, 1, 14, 15, 18}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const std::string listing = reference::blank_after_each_member_lines(reference::gray_codes(n));
        const auto first_line = [n](const frame::ListingRange& range) {
            const std::uint32_t counter = std::max<std::uint32_t>(1, std::uint32_t(range.start<std::int32_t>()) << graysubsets::group_bits(n));
            const std::uint32_t code = counter ^ (counter >> 1);
            std::string text;
            for (int i = 0; i < n; ++i)
                if (code & (1u << i)) text += std::to_string(i + 1) + " ";
            return text + "\r\n";
        };
        expect_ranges_cover(graysubsets::Ranges(n), listing, graysubsets::listing_size(n), first_line, n == 18 ? 8 : 0);
    }
}

TEST(ListingRanges, CombinationRangesCoverTheListingInOrder) {
    for (const auto& [n, k] : {std::pair{0, 0}, {3, 4}, {5, 3}, {60, 4}, {40, 5}, {2000, 2}, {30, 29}}) {
        SCOPED_TRACE(std::to_string(n) + " " + std::to_string(k));
        const std::string listing = reference::side_by_side_lines(reference::combinations(n, k));
        const auto prefix = [](const frame::ListingRange& range) {
            const auto start = range.start<combinations::RangeStart>();
            std::vector<int> members;
            for (int i = 0; i < start.length; ++i) members.push_back(start.members[i] + 1);
            return digits_of(members);
        };
        expect_ranges_cover(combinations::Ranges(n, k), listing, combinations::listing_size(n, k), prefix,
                            listing.size() > (4 << 20) ? 16 : 0);
    }
}

// Walks at most `most_ranges` of a listing's ranges: none is saturated or
// empty, and they add up exactly (without saturating) to at most the
// listing's size, or to all of it when every range was walked.
template <typename Ranges>
void expect_exact_ranges(Ranges ranges, std::uint64_t listing_size, std::size_t most_ranges) {
    exact::Number sum = 0;
    std::size_t count = 0;
    frame::ListingRange range;
    for (; count < most_ranges && ranges.next(range); ++count) {
        ASSERT_NE(range.bytes, frame::saturated_size) << "range " << count;
        ASSERT_GT(range.bytes, 0u) << "range " << count;
        sum += range.bytes;
    }
    if (count < most_ranges) {
        EXPECT_TRUE(sum == listing_size) << "the ranges add up to other than " << listing_size;
    } else {
        EXPECT_TRUE(sum <= listing_size) << "the first ranges add up to more than " << listing_size;
    }
}

// Every n up to 1000 with every k up to 200 whose listing's exact size fits
// 64 bits: the ranges of listings up to 64 MiB add up to it exactly, and the
// first ranges of larger ones are exact too (no offset there can saturate).
TEST(ListingRanges, CombinationRangesAddUpExactlyWhereverTheListingFits) {
    const auto digits = exact::digits_of_elements(1000);
    exact::PascalRows rows(201);
    for (int n = 0; n <= 1000 && !HasFailure(); ++n, rows.next()) {
        for (int k = 1; k <= std::min(n, 200) && !HasFailure(); ++k) {
            const exact::Number size = exact::add(exact::multiply(rows.before(k - 1), digits[static_cast<std::size_t>(n)]),
                                                  exact::multiply(rows.at(k), 2));
            if (size > UINT64_MAX) continue;
            SCOPED_TRACE(std::to_string(n) + " " + std::to_string(k));
            expect_exact_ranges(combinations::Ranges(n, k), static_cast<std::uint64_t>(size),
                                size <= (64 << 20) ? SIZE_MAX : 200);
        }
    }
}

TEST(ListingRanges, SubsetAndGrayCodeRangesAddUpExactlyForEveryN) {
    for (int n = 1; n <= 20; ++n) {
        SCOPED_TRACE("subsets " + std::to_string(n));
        expect_exact_ranges(subsets::Ranges(n), subsets::listing_size(n), SIZE_MAX);
    }
    for (int n = 1; n <= 30; ++n) {
        SCOPED_TRACE("graysubsets " + std::to_string(n));
        expect_exact_ranges(graysubsets::Ranges(n), graysubsets::listing_size(n), SIZE_MAX);
    }
}

}  // namespace
