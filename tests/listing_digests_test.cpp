#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "programs.hpp"
#include "tests/support/build_kinds.hpp"
#include "tests/support/folder.hpp"
#include "tests/support/listings.hpp"
#include "tests/support/reference_digests.hpp"
#include "tests/support/running.hpp"
#include "tests/support/sha256.hpp"

using testing_support::DigestRow;

namespace {

const testing_support::Program* program_named(const std::string& name) {
    for (const auto& program : tested::all)
        if (program.name == name) return &program;
    return nullptr;
}

// work(i) for every i below `count`, by a fixed pool of eight threads.
template <typename Work>
void by_eight_threads(std::size_t count, const Work& work) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads(8);
    for (std::thread& thread : threads)
        thread = std::thread([&] {
            for (std::size_t i; (i = next++) < count;) work(i);
        });
    for (std::thread& thread : threads) thread.join();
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
    by_eight_threads(rows.size(), [&](std::size_t i) { lengths[i] = line_lengths(rows[i]); });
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

// What one program's run gave for a row.
struct Listed {
    std::uint64_t bytes = 0;
    std::string digest;
    testing_support::Outcome outcome = {};
    std::string trouble;  // what kept the run from being made, if anything did
};

Listed listed_for(const DigestRow& row) {
    Listed listed;
    testing_support::Sha256 hash;
    try {
        listed.outcome = testing_support::stream_listing(*program_named(row.program), row.values + "\n",
                                                         [&](std::string_view piece) {
                                                             hash.add(piece);
                                                             listed.bytes += piece.size();
                                                         });
    } catch (const std::exception& failure) {
        listed.trouble = failure.what();
    }
    listed.digest = hash.hex_digest();
    return listed;
}

// Every program, run as a user would for every row of the table, lists
// bytes of the row's size and digest. The listings pass through FIFOs, eight
// runs at a time, each in its own folder.
TEST(ListingDigests, EveryListingOfTheTableHasItsSizeAndDigest) {
    std::vector<DigestRow> rows = testing_support::digest_rows(testing_support::Folder::read_file(LISTING_DIGESTS));
    ASSERT_FALSE(rows.empty());
    for (const DigestRow& row : rows) ASSERT_NE(program_named(row.program), nullptr) << row.program;
    if (testing_support::testing_windows_programs) rows = largest_of_each_line_length(rows);
    std::vector<Listed> listed(rows.size());
    by_eight_threads(rows.size(), [&](std::size_t i) { listed[i] = listed_for(rows[i]); });

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DigestRow& row = rows[i];
        SCOPED_TRACE(row.program + " " + row.values);
        ASSERT_EQ(listed[i].trouble, "");
        EXPECT_EQ(listed[i].outcome.exit_status, 0) << listed[i].outcome.err;
        EXPECT_EQ(listed[i].outcome.err, "");
        EXPECT_EQ(listed[i].bytes, row.bytes);
        EXPECT_EQ(listed[i].digest, row.digest);
    }
}

}  // namespace
