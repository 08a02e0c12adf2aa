#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "programs.hpp"
#include "tests/reference_digests.hpp"
#include "tests/sha256.hpp"

using testing_support::DigestRow;

namespace {

const testing_support::Program* program_named(const std::string& name) {
    for (const auto& program : tested::all)
        if (program.name == name) return &program;
    return nullptr;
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
    const testing_support::Program* program = program_named(row.program);
    if (program == nullptr) {
        listed.trouble = "no program is named so";
        return listed;
    }
    testing_support::Sha256 hash;
    try {
        listed.outcome = testing_support::stream_listing(*program, row.values + "\n", [&](std::string_view piece) {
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
    const std::vector<DigestRow> rows = testing_support::digest_rows(testing_support::Folder::read_file(LISTING_DIGESTS));
    ASSERT_FALSE(rows.empty());
    std::vector<Listed> listed(rows.size());
    std::atomic<std::size_t> next_row{0};
    std::vector<std::thread> runners(8);
    for (std::thread& runner : runners)
        runner = std::thread([&] {
            for (std::size_t i; (i = next_row++) < rows.size();) listed[i] = listed_for(rows[i]);
        });
    for (std::thread& runner : runners) runner.join();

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
