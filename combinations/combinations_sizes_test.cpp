#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "combinations/listing_ranges.hpp"
#include "combinations/listing_size.hpp"
#include "combinations/reference_listing.hpp"
#include "programs.hpp"
#include "tests/support/exact_arithmetic.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/range_checks.hpp"
#include "tests/support/reference_lines.hpp"
#include "tests/support/running.hpp"

namespace {

// Rows of Pascal's triangle, C(n, 0 ... width - 1), one row after another.
class PascalRows {
public:
    explicit PascalRows(int width) : row_(static_cast<std::size_t>(width), 0), before_(row_) { row_[0] = 1; }

    int n() const { return n_; }
    // C(n, k) and C(n - 1, k) of the current row; 0 for k outside the row.
    exact::Number at(int k) const {
        return k < 0 || k >= static_cast<int>(row_.size()) ? 0 : row_[static_cast<std::size_t>(k)];
    }
    exact::Number before(int k) const {
        return k < 0 || k >= static_cast<int>(before_.size()) ? 0 : before_[static_cast<std::size_t>(k)];
    }

    void next() {
        before_ = row_;
        for (std::size_t k = row_.size() - 1; k > 0; --k) row_[k] = exact::add(row_[k], row_[k - 1]);
        ++n_;
    }

private:
    int n_ = 0;
    std::vector<exact::Number> row_;
    std::vector<exact::Number> before_;
};

// The closed form against the reference listings' lengths.
TEST(CombinationSizes, EqualTheLengthOfTheReferenceListing) {
    for (const auto& [n, k] : {std::pair{0, 0}, {-5, 0}, {-5, 2}, {3, 4}, {1, 1}, {9, 2}, {12, 6}, {15, 15},
                               {120, 2}, {1001, 1}, {30, 3}, {10000, 1}}) {
        SCOPED_TRACE(std::to_string(n) + " " + std::to_string(k));
        EXPECT_EQ(combinations::listing_size(n, k), testing_support::whole(combinations::combination_lines(n, k)).size());
    }
}

// Sizes of files the program has written, and sizes past 64 bits.
TEST(CombinationSizes, LargeSizesAreExactOrSaturated) {
    EXPECT_EQ(combinations::listing_size(60, 6), 655'836'566u);
    EXPECT_EQ(combinations::listing_size(2000, 2), 17'777'107u);
    // C(67, 33) just fits 64 bits, C(68, 34) does not.
    EXPECT_EQ(combinations::binomial(67, 33), 14'226'520'737'620'288'370u);
    EXPECT_EQ(combinations::binomial(68, 34), frame::saturated_size);
    EXPECT_EQ(combinations::listing_size(68, 34), frame::saturated_size);
    EXPECT_EQ(combinations::listing_size(32767, 200), frame::saturated_size);
    // 1 to 32767 have 9 + 180 + 2700 + 36000 + 113840 = 152729 digits; each
    // stands in 32766 pairs, and 536821761 lines end with CR LF.
    EXPECT_EQ(combinations::listing_size(32767, 2), 32766ull * 152729 + 2ull * 536821761);
}

// (n, k) pairs up to (32767, 200), drawn the same way on every run, sorted by n.
std::vector<std::pair<int, int>> random_pairs(std::size_t count) {
    std::mt19937 random(20261223);
    std::uniform_int_distribution<int> any_n(1, 32767);
    std::uniform_int_distribution<int> any_k(0, 200);
    std::vector<std::pair<int, int>> pairs(count);
    for (auto& pair : pairs) pair = {any_n(random), any_k(random)};
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// Every n up to 1000 with every k up to 200, and 3000 pairs up to (32767,
// 200): C(n, k) and the listing's size are the exact values, or saturated
// exactly where those pass 64 bits. k near n is where a product of the
// middle steps once passed 64 bits although the result was small.
TEST(CombinationSizes, AreExactWhereverTheyFit) {
    const auto digits = exact::digits_of_elements(32767);
    const auto picks = random_pairs(3000);
    PascalRows rows(201);
    std::size_t next_pick = 0;
    for (int n = 0; n <= 32767 && !HasFailure(); ++n, rows.next()) {
        const auto check = [&](int k) {
            const exact::Number lines = rows.at(k);
            const exact::Number size =
                k == 0 ? 2 : exact::add(exact::multiply(rows.before(k - 1), digits[static_cast<std::size_t>(n)]),
                                        exact::multiply(lines, 2));
            EXPECT_EQ(combinations::binomial(n, k), exact::as_size(lines)) << n << " " << k;
            EXPECT_EQ(combinations::listing_size(n, k), exact::as_size(size)) << n << " " << k;
        };
        if (n <= 1000)
            for (int k = 0; k <= 200 && !HasFailure(); ++k) check(k);
        for (; next_pick < picks.size() && picks[next_pick].first == n; ++next_pick) check(picks[next_pick].second);
    }
    if (!HasFailure()) {
        EXPECT_EQ(next_pick, picks.size());
    }
}

// The formula against the file a program really writes.
TEST(CombinationSizes, EqualTheSizeOfTheFileWritten) {
    const testing_support::Folder folder;
    folder.write("b.in", "300 3");
    ASSERT_EQ(testing_support::run_program(tested::combinations.path, folder).exit_status, 0);
    EXPECT_EQ(std::filesystem::file_size(folder.path() / "b.out"), combinations::listing_size(300, 3));
}

TEST(CombinationRanges, CoverTheListingInOrder) {
    for (const auto& [n, k] : {std::pair{0, 0}, {3, 4}, {5, 3}, {60, 4}, {40, 5}, {2000, 2}, {30, 29}}) {
        SCOPED_TRACE(std::to_string(n) + " " + std::to_string(k));
        const std::string listing = testing_support::whole(combinations::combination_lines(n, k));
        const auto prefix = [](const combinations::Ranges::Range& range) {
            const combinations::RangeStart& start = range.start;
            std::vector<int> members;
            for (int i = 0; i < start.length; ++i) members.push_back(start.members[i] + 1);
            const std::string line = testing_support::side_by_side_line(members);
            return line.substr(0, line.size() - 2);
        };
        range_checks::expect_ranges_cover(combinations::Ranges(n, k), listing, combinations::listing_size(n, k), prefix,
                            listing.size() > (4 << 20) ? 16 : 0);
    }
}

// Every n up to 1000 with every k up to 200 whose listing's exact size fits
// 64 bits: the ranges of listings up to 64 MiB add up to it exactly, and the
// first ranges of larger ones are exact too (no offset there can saturate).
TEST(CombinationRanges, AddUpExactlyWhereverTheListingFits) {
    const auto digits = exact::digits_of_elements(1000);
    PascalRows rows(201);
    for (int n = 0; n <= 1000 && !HasFailure(); ++n, rows.next()) {
        for (int k = 1; k <= std::min(n, 200) && !HasFailure(); ++k) {
            const exact::Number size = exact::add(exact::multiply(rows.before(k - 1), digits[static_cast<std::size_t>(n)]),
                                                  exact::multiply(rows.at(k), 2));
            if (size > UINT64_MAX) continue;
            SCOPED_TRACE(std::to_string(n) + " " + std::to_string(k));
            range_checks::expect_exact_ranges(combinations::Ranges(n, k), static_cast<std::uint64_t>(size),
                                size <= (64 << 20) ? SIZE_MAX : 200);
        }
    }
}

}  // namespace
