/*
 * Gets MD5 digests and random bytes from OpenSSL, and turns a failure return into
 * std::runtime_error.
 */
#include "crypto.h"

#include <climits>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace platform {

std::string md5Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) {
        // Only a broken OpenSSL set-up gets here; a wrong signature would be silent.
        throw std::runtime_error("md5 digest unavailable");
    }
    return lowerHex(digest, length);
}

void systemRandomBytes(unsigned char* out, std::size_t n) {
    while (n > 0) {
        // RAND_bytes takes its count as an int, so a larger request is filled in pieces of at most
        // INT_MAX bytes; n of 0 makes no call.
        int chunk = n > INT_MAX ? INT_MAX : static_cast<int>(n);
        if (RAND_bytes(out, chunk) != 1) throw std::runtime_error("secure random source failed");
        out += chunk;
        n -= static_cast<std::size_t>(chunk);
    }
}

}  // namespace platform
