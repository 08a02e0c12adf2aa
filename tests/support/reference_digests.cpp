/*
 * Makes the table of listing sizes and digests from the programs' references, reads such a table
 * back, and checks runs of the programs against its rows. To make rows, the combinations of
 * digested values become walks, which threads take largest first, hashing each reference listing
 * as it streams; the rows are then sorted back into the order of their values. To check rows,
 * eight threads run the programs and store what came out, and the calling thread compares it once
 * they have all joined. In both directions a shared atomic counter hands out the work, and each
 * thread writes only to the elements whose index it drew, so no lock is needed.
 */
#include "tests/support/reference_digests.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <sstream>
#include <string_view>
#include <thread>

#include "programs.hpp"
#include "tests/support/listings.hpp"
#include "tests/support/sha256.hpp"

namespace testing_support {

namespace {

struct Row {
    std::vector<int> values;
    std::string digest;
    std::uint64_t bytes;
};

// The listings of one program with every value but the first held, the
// first from `from` to `to`: it walks up until a listing passes the bound,
// past which, as a listing grows with it, every later one would too.
struct Walk {
    // Points at the caller's program, which must outlive the walk.
    const Program* program;
    int from;
    int to;
    std::vector<int> held;  // the values after the first
    std::vector<Row> rows = {};
};

// Every combination of the values after the first, each walked up from the
// first value's lowest. Where every listing is wanted, each listing is a
// walk of its own, so that the threads share out the largest.
std::vector<Walk> walks_of(const Program& program, std::uint64_t most_bytes) {
    // The program needs at least one digested value: front() and begin() + 1 both rely on it.
    const frame::Parameter& first = program.digested.front();
    // With a first value from 1 to 3 and two combinations of the others, this gives six walks
    // instead of two.
    const bool one_walk_a_listing = most_bytes == UINT64_MAX;
    std::vector<Walk> walks;
    for (const std::vector<int>& held : every_combination({program.digested.begin() + 1, program.digested.end()})) {
        if (one_walk_a_listing)
            for (int value = first.lowest; value <= first.highest; ++value)
                walks.push_back({&program, value, value, held});
        else
            walks.push_back({&program, first.lowest, first.highest, held});
    }
    return walks;
}

std::vector<int> values_of(const Walk& walk, int first) {
    std::vector<int> values = {first};
    values.insert(values.end(), walk.held.begin(), walk.held.end());
    return values;
}

void walk_up(Walk& walk, std::uint64_t most_bytes) {
    std::string text;
    for (int value = walk.from; value <= walk.to; ++value) {
        const std::vector<int> values = values_of(walk, value);
        const ReferenceLines lines = walk.program->reference_lines(values);
        Sha256 hash;
        std::uint64_t bytes = 0;
        for (bool more = true; more;) {
            text.clear();
            // The call that returns false may still have appended text, so the piece is counted
            // and hashed before the loop ends.
            more = lines(text);
            bytes += text.size();
            // Ends the whole walk, not just this listing: the unfinished hash is dropped and the
            // rows already made stay. A listing of exactly `most_bytes` is still kept.
            if (bytes > most_bytes) return;
            hash.add(text);
        }
        if (bytes > 0) walk.rows.push_back({values, hash.hex_digest(), bytes});
    }
}

// What one program's run gave for a row.
struct Listed {
    std::uint64_t bytes = 0;
    std::string digest;
    Outcome outcome = {};
    std::string trouble;  // what kept the run from being made, if anything did
};

Listed listed_for(const DigestRow& row) {
    Listed listed;
    Sha256 hash;
    try {
        // The name must be known, as the pointer is not tested here; expect_listings_as_in_rows
        // asserts it before any thread starts. The line break is added because digest_rows read
        // the values without one.
        listed.outcome = stream_listing(*program_named(row.program), row.values + "\n", [&](std::string_view piece) {
            hash.add(piece);
            listed.bytes += piece.size();
        });
    } catch (const std::exception& failure) {
        // An exception that left a thread's function would end the whole test program, so its text
        // is kept for the calling thread to report.
        listed.trouble = failure.what();
    }
    listed.digest = hash.hex_digest();
    return listed;
}

}  // namespace

std::uint64_t largest_digested_bytes(const Program& program) {
    return program.finite ? UINT64_MAX : most_digested_bytes;
}

std::string reference_digest_rows(const Program& program, std::uint64_t most_bytes) {
    std::vector<Walk> walks = walks_of(program, most_bytes);
    // The largest first: the listings grow with the first value, and the
    // last to start should be short.
    std::stable_sort(walks.begin(), walks.end(), [](const Walk& a, const Walk& b) {
        return a.program->listing_size(values_of(a, a.from)) > b.program->listing_size(values_of(b, b.from));
    });
    std::atomic<std::size_t> next_walk{0};
    // hardware_concurrency() may return 0 when the number is unknown; one worker then does all the
    // walks.
    std::vector<std::thread> workers(std::max(1u, std::thread::hardware_concurrency()));
    for (std::thread& worker : workers)
        worker = std::thread([&] {
            for (std::size_t i; (i = next_walk++) < walks.size();) walk_up(walks[i], most_bytes);
        });
    for (std::thread& worker : workers) worker.join();

    std::vector<Row> rows;
    for (const Walk& walk : walks) rows.insert(rows.end(), walk.rows.begin(), walk.rows.end());
    // Undoes the order by size: vectors compare element by element, so {2, 9} comes before {3, 1}.
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.values < b.values; });
    std::string text;
    for (const Row& row : rows) {
        text += row.digest;
        text += ' ' + std::to_string(row.bytes);
        text += ' ';
        text += program.name;
        for (const int value : row.values) text += ' ' + std::to_string(value);
        text += '\n';
    }
    return text;
}

std::vector<DigestRow> digest_rows(const std::string& table) {
    std::vector<DigestRow> rows;
    std::istringstream lines(table);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (line.starts_with('#')) continue;
        std::istringstream fields(line);
        DigestRow row;
        // get() takes the single blank after the name and getline the rest, so "... 120 name 3 4"
        // leaves "3 4" in `values`. A line that ends at the name fails here.
        const bool read = fields >> row.digest >> row.bytes >> row.program && fields.get() == ' ' &&
                          std::getline(fields, row.values);
        const bool hexadecimal = row.digest.find_first_not_of("0123456789abcdef") == std::string::npos;
        if (!read || row.digest.size() != 64 || !hexadecimal) {
            ADD_FAILURE() << "line " << number << " of the table is not a row: " << line;
            continue;
        }
        rows.push_back(row);
    }
    return rows;
}

// Counts like an odometer: ranges 1 to 2 and 5 to 6 give {1,5}, {1,6}, {2,5}, {2,6}. No ranges
// give one empty combination, so a program with a single digested value still gets its walk. A
// place turns over when it equals its highest, so each range needs lowest <= highest.
std::vector<std::vector<int>> every_combination(const std::vector<frame::Parameter>& ranges) {
    std::vector<std::vector<int>> combinations;
    std::vector<int> values;
    for (const frame::Parameter& range : ranges) values.push_back(range.lowest);
    for (;;) {
        combinations.push_back(values);
        std::size_t i = values.size();
        while (i > 0 && values[i - 1] == ranges[i - 1].highest) {
            values[i - 1] = ranges[i - 1].lowest;
            --i;
        }
        if (i == 0) return combinations;
        ++values[i - 1];
    }
}

const Program* program_named(const std::string& name) {
    for (const Program& program : tested::all)
        if (program.name == name) return &program;
    return nullptr;
}

void by_eight_threads(std::size_t count, const std::function<void(std::size_t i)>& work) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads(8);
    for (std::thread& thread : threads)
        thread = std::thread([&] {
            // `work` runs on several threads at once, in no fixed order of completion, and must
            // not let an exception out.
            for (std::size_t i; (i = next++) < count;) work(i);
        });
    for (std::thread& thread : threads) thread.join();
}

void expect_listings_as_in_rows(const std::vector<DigestRow>& rows) {
    for (const DigestRow& row : rows) ASSERT_NE(program_named(row.program), nullptr) << row.program;
    // Sized before the threads start, so that no element moves while they write.
    std::vector<Listed> listed(rows.size());
    by_eight_threads(rows.size(), [&](std::size_t i) { listed[i] = listed_for(rows[i]); });

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DigestRow& row = rows[i];
        SCOPED_TRACE(row.program + " " + row.values);
        // A run that could not be made ends the check here; the expectations below let the later
        // rows be compared too.
        ASSERT_EQ(listed[i].trouble, "");
        EXPECT_EQ(listed[i].outcome.exit_status, 0) << listed[i].outcome.err;
        EXPECT_EQ(listed[i].outcome.err, "");
        EXPECT_EQ(listed[i].bytes, row.bytes);
        EXPECT_EQ(listed[i].digest, row.digest);
    }
}

}  // namespace testing_support
