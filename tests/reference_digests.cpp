/*
 * Builds the table of listing sizes and digests from the programs' references, and parses such a
 * table back into rows. The work is split into walks, one for each combination of the values after
 * the first; worker threads fill each walk's rows independently. Once the threads are joined, the
 * rows are gathered program by program, sorted by value and written below the comment header. The
 * parser relies on that layout: it skips lines that begin with '#' and reports other lines that do
 * not fit as test failures.
 */
#include "tests/reference_digests.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <thread>

#include "programs.hpp"
#include "tests/sha256.hpp"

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
    // Points into tested::all; the table is gathered by comparing this address, not the name.
    const Program* program;
    std::vector<int> held;  // the values after the first
    std::vector<Row> rows = {};
};

// held[i - 1] belongs to digested[i], since the first parameter is left to walk_up. With held
// ranges 0 to 1 and 0 to 2 the order is (0,0), (0,1), (0,2), (1,0) and so on; when i reaches 0
// every held value has wrapped and the loop ends. A program with one parameter gets a single walk
// with nothing held.
std::vector<Walk> walks_of_every_program() {
    std::vector<Walk> walks;
    for (const Program& program : tested::all) {
        std::vector<int> held;
        for (auto range = program.digested.begin() + 1; range != program.digested.end(); ++range)
            held.push_back(range->lowest);
        // Every combination of the held values, the last one turning fastest.
        for (;;) {
            walks.push_back({&program, held});
            std::size_t i = held.size();
            while (i > 0 && held[i - 1] == program.digested[i].highest) {
                held[i - 1] = program.digested[i].lowest;
                --i;
            }
            if (i == 0) break;
            ++held[i - 1];
        }
    }
    return walks;
}

void walk_up(Walk& walk) {
    const Parameter& first = walk.program->digested.front();
    std::string listing;
    for (int value = first.lowest; value <= first.highest; ++value) {
        std::vector<int> values = {value};
        values.insert(values.end(), walk.held.begin(), walk.held.end());
        const ReferenceLines lines = walk.program->reference_lines(values);
        listing.clear();
        // Stops asking for lines as soon as the bound is passed, so an enormous listing is never
        // built whole. The call that returns false may still have appended the last lines.
        while (listing.size() <= most_digested_bytes && lines(listing)) {
        }
        if (listing.size() > most_digested_bytes) return;
        // An empty listing gets no row but does not end the walk, as a larger first value may give
        // lines.
        if (!listing.empty())
            walk.rows.push_back({values, sha256_hex(listing), listing.size()});
    }
}

std::string header() {
    std::string text =
        "# listings.sha256: the size and SHA-256 digest of every listing of the\n"
        "# listers of at most 8 MiB (" + std::to_string(most_digested_bytes) + " bytes) that is not empty, for the values\n";
    for (const Program& program : tested::all) {
        text += "#   ";
        text += program.name;
        const char* separator = " ";
        for (const Parameter& range : program.digested) {
            text += separator;
            text += range.name;
            text += ' ' + std::to_string(range.lowest);
            text += " to " + std::to_string(range.highest);
            separator = ", ";
        }
        text += "\n";
    }
    return text +
           "# One line a listing: its digest, its size in bytes, the program and the\n"
           "# values as its input file holds them. To check e.out of partitions for 3:\n"
           "#   grep ' partitions 3$' listings.sha256 | sed 's/ .*/  e.out/' | sha256sum -c\n"
           "# prints \"e.out: OK\" when e.out is that listing (on Windows,\n"
           "# certutil -hashfile e.out SHA256 shows its digest).\n";
}

}  // namespace

std::string reference_digest_table() {
    std::vector<Walk> walks = walks_of_every_program();
    // Hands each index to exactly one worker, so each walk is written by one thread and needs no
    // lock; the vector itself must not change size meanwhile.
    std::atomic<std::size_t> next_walk{0};
    // hardware_concurrency() may return 0, hence at least one worker.
    std::vector<std::thread> workers(std::max(1u, std::thread::hardware_concurrency()));
    for (std::thread& worker : workers)
        worker = std::thread([&] {
            for (std::size_t i; (i = next_walk++) < walks.size();) walk_up(walks[i]);
        });
    for (std::thread& worker : workers) worker.join();

    std::string table = header();
    for (const Program& program : tested::all) {
        std::vector<Row> rows;
        for (const Walk& walk : walks)
            if (walk.program == &program) rows.insert(rows.end(), walk.rows.begin(), walk.rows.end());
        // Within a walk only the first value moves, so rows arrive as (1,0), (2,0), (1,1) and must
        // become (1,0), (1,1), (2,0). The comparison is numeric: 2 comes before 10.
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.values < b.values; });
        for (const Row& row : rows) {
            table += row.digest;
            table += ' ' + std::to_string(row.bytes);
            table += ' ';
            table += program.name;
            for (const int value : row.values) table += ' ' + std::to_string(value);
            table += '\n';
        }
    }
    return table;
}

std::vector<DigestRow> digest_rows(const std::string& table) {
    std::vector<DigestRow> rows;
    std::istringstream lines(table);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Comment lines count too, so the number in a failure message is the line's place in the
        // table.
        ++number;
        if (line.starts_with('#')) continue;
        std::istringstream fields(line);
        DigestRow row;
        // get() takes the one blank after the program, so that values keeps the rest of the line
        // exactly, such as "5 3".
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
