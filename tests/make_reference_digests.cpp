// Writes each program's rows of the table of the listings' sizes and
// digests, as its reference gives them, to <program>/listings.sha256 in the
// source folder named by its one argument: by the build's target
// reference_digests. The finite families' listings come to about 88 GB,
// hashed by every core.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "programs.hpp"
#include "tests/support/reference_digests.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_reference_digests SOURCE_FOLDER\n";
        return 1;
    }
    for (const testing_support::Program& program : tested::all) {
        const std::filesystem::path rows = std::filesystem::path(argv[1]) / program.name / "listings.sha256";
        std::ofstream file(rows, std::ios::binary | std::ios::trunc);
        file << testing_support::reference_digest_rows(program, testing_support::largest_digested_bytes(program));
        if (!file.flush()) {
            std::cerr << "make_reference_digests: " << rows.string() << ": cannot write\n";
            return 1;
        }
    }
    return 0;
}
