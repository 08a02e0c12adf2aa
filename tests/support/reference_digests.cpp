/*
 * Makes digest rows from a program's reference, and reads such rows back out of a table's text. To
 * make them, the combinations of values are split into walks, one for each choice of the values
 * after the first. Threads take the walks from a shared counter and each walk gathers its own
 * rows; once the threads are joined, the rows are put together, sorted and written out.
 */
#include "tests/support/reference_digests.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <thread>

#include "tests/support/sha256.hpp"

namespace testing_support {

namespace {

struct Row {
    std::vector<int> values;
    std::string digest;
    std::uint64_t bytes;
};

// The listings of one program with every value but the first held: the first
// walks up until a listing passes the table's bound, past which, as a
// listing grows with it, every later one would too.
struct Walk {
    const Program* program;
    std::vector<int> held;  // the values after the first
    std::vector<Row> rows = {};
};

// Every combination of the values after the first, the last one turning
// fastest.
std::vector<Walk> walks_of(const Program& program) {
    std::vector<Walk> walks;
    std::vector<int> held;
    for (auto range = program.digested.begin() + 1; range != program.digested.end(); ++range)
        held.push_back(range->lowest);
    for (;;) {
        walks.push_back({&program, held});
        std::size_t i = held.size();
        // Counts like an odometer; held[i - 1] belongs to digested[i], as the first value is not
        // held. With ranges 1 to 2 and 0 to 1, (1, 1) resets its last value and becomes (2, 0);
        // after (2, 1) both reset, i reaches 0 and the loop ends.
        while (i > 0 && held[i - 1] == program.digested[i].highest) {
            held[i - 1] = program.digested[i].lowest;
            --i;
        }
        if (i == 0) break;
        ++held[i - 1];
    }
    return walks;
}

void walk_up(Walk& walk) {
    const frame::Parameter& first = walk.program->digested.front();
    std::string listing;
    for (int value = first.lowest; value <= first.highest; ++value) {
        std::vector<int> values = {value};
        values.insert(values.end(), walk.held.begin(), walk.held.end());
        const ReferenceLines lines = walk.program->reference_lines(values);
        listing.clear();
        // The call that returns false may still have appended text, so the size is tested again
        // below. A listing past the bound is not made to its end.
        while (listing.size() <= most_digested_bytes && lines(listing)) {
        }
        if (listing.size() > most_digested_bytes) return;
        if (!listing.empty())
            walk.rows.push_back({values, sha256_hex(listing), listing.size()});
    }
}

}  // namespace

std::string reference_digest_rows(const Program& program) {
    std::vector<Walk> walks = walks_of(program);
    std::atomic<std::size_t> next_walk{0};
    std::vector<std::thread> workers(std::max(1u, std::thread::hardware_concurrency()));
    for (std::thread& worker : workers)
        worker = std::thread([&] {
            // The atomic increment hands each index to one worker, so no two threads write the
            // same walk's rows and no lock is needed.
            for (std::size_t i; (i = next_walk++) < walks.size();) walk_up(walks[i]);
        });
    for (std::thread& worker : workers) worker.join();

    std::vector<Row> rows;
    for (const Walk& walk : walks) rows.insert(rows.end(), walk.rows.begin(), walk.rows.end());
    // The rows come grouped by the held values; sorting puts the first value foremost again,
    // comparing as numbers, so 9 comes before 10.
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
        // Takes exactly one blank after the program's name, so the values keep the rest of the
        // line as it stands.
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

}  // namespace testing_support
