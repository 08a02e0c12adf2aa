#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "programs.hpp"
#include "tests/support/build_kinds.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/listings.hpp"
#include "tests/support/reference_digests.hpp"

using testing_support::DigestRow;
using testing_support::program_named;

namespace {

std::vector<DigestRow> table_rows() {
    return testing_support::digest_rows(testing_support::Folder::read_file(LISTING_DIGESTS));
}

// The lengths of a row's lines, CR LF included, from its program's reference.
std::vector<std::size_t> line_lengths(const DigestRow& row) {
    std::vector<bool> seen;
    const testing_support::ReferenceLines lines = program_named(row.program)->reference_for(row.values);
    std::string text;
    for (bool more = true; more;) {
        more = lines(text);
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::size_t length = end + 1 - start;
            if (seen.size() <= length) seen.resize(length + 1);
            seen[length] = true;
        }
        text.erase(0, start);
    }
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length < seen.size(); ++length)
        if (seen[length]) lengths.push_back(length);
    return lengths;
}

// The rows that the Windows programs run: under Wine a start costs tens of
// milliseconds, which makes the whole table half a minute, so each program
// runs the largest listing of each length its lines have in the table. That
// is every length of line, and so every length of the generators' copies,
// in a tenth of the starts.
std::vector<DigestRow> largest_of_each_line_length(const std::vector<DigestRow>& rows) {
    std::vector<std::vector<std::size_t>> lengths(rows.size());
    testing_support::by_eight_threads(rows.size(), [&](std::size_t i) { lengths[i] = line_lengths(rows[i]); });
    std::map<std::pair<std::string, std::size_t>, std::size_t> largest;  // the row of each program's length
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (const std::size_t length : lengths[i]) {
            const auto [at, first] = largest.try_emplace({rows[i].program, length}, i);
            if (!first && rows[at->second].bytes < rows[i].bytes) at->second = i;
        }
    std::vector<bool> taken(rows.size());
    for (const auto& [length, row] : largest) taken[row] = true;
    std::vector<DigestRow> chosen;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (taken[i]) chosen.push_back(rows[i]);
    return chosen;
}

// Every program, run as a user would for every row of the table of at most
// 8 MiB, lists bytes of the row's size and digest. The listings pass through
// FIFOs, eight runs at a time, each in its own folder. The larger rows of the
// finite families are LargeListingDigests'.
TEST(ListingDigests, EveryListingOfAtMost8MiBOfTheTableHasItsSizeAndDigest) {
    std::vector<DigestRow> rows;
    for (const DigestRow& row : table_rows())
        if (row.bytes <= testing_support::most_digested_bytes) rows.push_back(row);
    ASSERT_FALSE(rows.empty());
    for (const DigestRow& row : rows) ASSERT_NE(program_named(row.program), nullptr) << row.program;
    if (testing_support::testing_windows_programs) rows = largest_of_each_line_length(rows);
    testing_support::expect_listings_as_in_rows(rows);
}

// The table holds a row for every listing of each program's DIGESTED values
// that is not empty (of a finite family every one, of any other those of at
// most 8 MiB), in order, each of the size the program's closed form gives,
// which is the size every run of the program writes. The digests of the
// largest take minutes to check: listers(7) says how.
TEST(ListingDigests, EveryListingOfTheDigestedValuesHasARowOfItsClosedFormsSize) {
    std::string expected;
    for (const testing_support::Program& program : tested::all)
        for (const std::vector<int>& values : testing_support::every_combination(program.digested)) {
            const std::uint64_t bytes = program.listing_size(values);
            if (bytes == 0 || bytes > testing_support::largest_digested_bytes(program)) continue;
            expected += std::string(program.name);
            for (const int value : values) expected += ' ' + std::to_string(value);
            expected += ": " + std::to_string(bytes) + '\n';
        }
    std::string table;
    for (const DigestRow& row : table_rows())
        table += row.program + ' ' + row.values + ": " + std::to_string(row.bytes) + '\n';
    testing_support::expect_same_listing(expected, table);
}

}  // namespace
