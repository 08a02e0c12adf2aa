#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// SHA-256 (FIPS 180-4) of a stream of bytes, for the table of the listings'
// digests: the tests depend on nothing beyond the standard library and
// GoogleTest, so the hash is made here.
namespace testing_support {

class Sha256 {
public:
    // The bytes come in pieces of any size, the same digest however cut.
    void add(std::string_view bytes);
    // The digest of all the bytes added, as 64 lower-case hexadecimal digits,
    // as sha256sum shows it. Ends this hash: nothing may be added after.
    std::string hex_digest();

private:
    // Hashes whole 64-byte blocks into the state.
    void compress(const unsigned char* blocks, std::size_t count);

    std::array<std::uint32_t, 8> state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<unsigned char, 64> pending_{};  // the bytes of a block not yet whole
    std::size_t pending_length_ = 0;
    std::uint64_t length_ = 0;  // bytes added in all
};

// The SHA-256 of these bytes, in hexadecimal.
std::string sha256_hex(std::string_view bytes);

}  // namespace testing_support
