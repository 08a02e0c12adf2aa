#include "tests/support/sha256.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace testing_support {

namespace {

// The first 32 bits of the fractional parts of the cube roots of the first
// 64 primes.
constexpr std::uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

std::uint32_t big_endian_word(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
           std::uint32_t{bytes[3]};
}

// One round, with the eight working words passed in the order of this
// round: the caller turns the order by one each round instead of moving the
// words, so that eight rounds in a row leave every word where it started.
inline void hash_round(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t& d, std::uint32_t e,
                       std::uint32_t f, std::uint32_t g, std::uint32_t& h, std::uint32_t constant_and_word) {
    const std::uint32_t big_sigma1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
    const std::uint32_t choice = g ^ (e & (f ^ g));
    const std::uint32_t big_sigma0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
    const std::uint32_t majority = (a & b) | (c & (a | b));
    const std::uint32_t first = h + big_sigma1 + choice + constant_and_word;
    d += first;
    h = first + big_sigma0 + majority;
}

}  // namespace

void Sha256::compress(const unsigned char* blocks, std::size_t count) {
    for (; count > 0; --count, blocks += 64) {
        // The message schedule, kept as its last 16 words: rounds 0 to 15
        // take the block's words, every later round the next word made
        // from them in place.
        std::uint32_t words[16];
        for (int i = 0; i < 16; ++i) words[i] = big_endian_word(blocks + 4 * i);
        const auto block_word = [&words](int i) { return words[i]; };
        const auto next_word = [&words](int i) {
            const std::uint32_t w15 = words[(i - 15) & 15];
            const std::uint32_t w2 = words[(i - 2) & 15];
            const std::uint32_t sigma0 = std::rotr(w15, 7) ^ std::rotr(w15, 18) ^ (w15 >> 3);
            const std::uint32_t sigma1 = std::rotr(w2, 17) ^ std::rotr(w2, 19) ^ (w2 >> 10);
            return words[i & 15] += sigma0 + words[(i - 7) & 15] + sigma1;
        };
        std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
        std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
        // Rounds i to i + 7, each turning the words' order by one.
        const auto eight_rounds = [&](int i, const auto& word) {
            hash_round(a, b, c, d, e, f, g, h, round_constants[i] + word(i));
            hash_round(h, a, b, c, d, e, f, g, round_constants[i + 1] + word(i + 1));
            hash_round(g, h, a, b, c, d, e, f, round_constants[i + 2] + word(i + 2));
            hash_round(f, g, h, a, b, c, d, e, round_constants[i + 3] + word(i + 3));
            hash_round(e, f, g, h, a, b, c, d, round_constants[i + 4] + word(i + 4));
            hash_round(d, e, f, g, h, a, b, c, round_constants[i + 5] + word(i + 5));
            hash_round(c, d, e, f, g, h, a, b, round_constants[i + 6] + word(i + 6));
            hash_round(b, c, d, e, f, g, h, a, round_constants[i + 7] + word(i + 7));
        };
        for (int i = 0; i < 16; i += 8) eight_rounds(i, block_word);
        for (int i = 16; i < 64; i += 8) eight_rounds(i, next_word);
        state_[0] += a;
        state_[1] += b;
        state_[2] += c;
        state_[3] += d;
        state_[4] += e;
        state_[5] += f;
        state_[6] += g;
        state_[7] += h;
    }
}

void Sha256::add(std::string_view bytes) {
    const auto* next = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    length_ += left;
    if (pending_length_ > 0) {
        const std::size_t taken = std::min(left, pending_.size() - pending_length_);
        std::memcpy(pending_.data() + pending_length_, next, taken);
        pending_length_ += taken;
        next += taken;
        left -= taken;
        if (pending_length_ < pending_.size()) return;
        compress(pending_.data(), 1);
        pending_length_ = 0;
    }
    compress(next, left / 64);
    pending_length_ = left % 64;
    std::memcpy(pending_.data(), next + left - pending_length_, pending_length_);
}

std::string Sha256::hex_digest() {
    // The bytes, a 1 bit, zeros up to 8 bytes short of a whole block, and
    // the length in bits as a big-endian 64-bit number.
    const std::uint64_t bits = length_ * 8;
    unsigned char padding[72] = {0x80};
    const std::size_t zeros_to = pending_length_ < 56 ? 56 : 120;
    const std::size_t padded = zeros_to - pending_length_;
    for (int i = 0; i < 8; ++i) padding[padded + static_cast<std::size_t>(i)] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    add({reinterpret_cast<const char*>(padding), padded + 8});

    static constexpr char hex_digits[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint32_t word : state_)
        for (int shift = 28; shift >= 0; shift -= 4) hex += hex_digits[(word >> shift) & 0xf];
    return hex;
}

std::string sha256_hex(std::string_view bytes) {
    Sha256 hash;
    hash.add(bytes);
    return hash.hex_digest();
}

}  // namespace testing_support
