#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/support/sha256.hpp"

using testing_support::Sha256;
using testing_support::sha256_hex;

namespace {

// The test vectors of FIPS 180-2: the lengths around the padding's edge (0,
// 3 and 56 bytes, which takes a second block for the length) and many blocks.
TEST(Sha256, GivesTheStandardDigests) {
    const std::pair<std::string, const char*> vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}};
    for (const auto& [message, digest] : vectors) {
        SCOPED_TRACE(std::to_string(message.size()) + " bytes");
        EXPECT_EQ(sha256_hex(message), digest);
    }
}

// A stream cut into pieces of every length from 1 to 130, which end inside
// a block, at its end and past it, gives the digest of the whole.
TEST(Sha256, GivesTheSameDigestHoweverTheBytesAreCut) {
    std::string message;
    for (int i = 0; message.size() < 20'000; ++i) message += std::to_string(i * 7919) + ' ';
    const std::string whole = sha256_hex(message);
    for (std::size_t piece = 1; piece <= 130; ++piece) {
        Sha256 hash;
        for (std::size_t at = 0; at < message.size(); at += piece) hash.add(std::string_view(message).substr(at, piece));
        EXPECT_EQ(hash.hex_digest(), whole) << "in pieces of " << piece;
    }
}

}  // namespace
