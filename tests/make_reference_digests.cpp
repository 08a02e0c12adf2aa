// Writes the table of the listings' sizes and digests, as the references
// give them, to the file named by its one argument: data/listings.sha256 by
// the build's target reference_digests.
#include <fstream>
#include <iostream>

#include "tests/reference_digests.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_reference_digests TABLE\n";
        return 1;
    }
    std::ofstream table(argv[1], std::ios::binary | std::ios::trunc);
    table << testing_support::reference_digest_table();
    if (!table.flush()) {
        std::cerr << "make_reference_digests: " << argv[1] << ": cannot write\n";
        return 1;
    }
    return 0;
}
