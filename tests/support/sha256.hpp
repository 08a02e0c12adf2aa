#pragma once

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

// SHA-256 of a stream of bytes, for the table of the listings' digests that
// users check with sha256sum: libcrypto's, which every distribution ships
// and keeps.
namespace testing_support {

class Sha256 {
public:
    Sha256() : context_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1)
            throw std::runtime_error("libcrypto cannot start a SHA-256");
    }

    // The bytes come in pieces of any size, the same digest however cut.
    void add(std::string_view bytes) {
        if (EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1)
            throw std::runtime_error("libcrypto cannot hash");
    }

    // The digest of all the bytes added, as 64 lower-case hexadecimal digits,
    // as sha256sum shows it. Ends this hash: nothing may be added after.
    std::string hex_digest() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(context_.get(), digest, &length) != 1)
            throw std::runtime_error("libcrypto cannot end a SHA-256");
        static constexpr char digits[] = "0123456789abcdef";
        std::string hex;
        for (unsigned int i = 0; i < length; ++i) {
            hex += digits[digest[i] >> 4];
            hex += digits[digest[i] & 15];
        }
        return hex;
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
};

// The SHA-256 of these bytes, in hexadecimal.
inline std::string sha256_hex(std::string_view bytes) {
    Sha256 hash;
    hash.add(bytes);
    return hash.hex_digest();
}

}  // namespace testing_support
