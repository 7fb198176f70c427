/*
 * Turns a password into a random salt and a digest, and checks a password later by hashing it
 * under the stored salt and comparing digests. The salt's hexadecimal text, not its raw bytes,
 * goes into the hash, so storing and checking must both use that form.
 */
#include "password.h"

#include "platform/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace scores {

namespace {

std::string sha256Hex(std::string_view salt, std::string_view password) {
    std::string input;
    input.reserve(salt.size() + password.size());
    input.append(salt).append(password);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("sha256 unavailable");
    }
    return platform::lowerHex(digest, length);
}

}  // namespace

StoredPassword storePassword(std::string_view password) {
    unsigned char salt[16];
    if (RAND_bytes(salt, sizeof salt) != 1) throw std::runtime_error("no random bytes");
    StoredPassword stored{.salt = platform::lowerHex(salt, sizeof salt)};
    stored.hash = sha256Hex(stored.salt, password);
    return stored;
}

bool checkPassword(const StoredPassword& stored, std::string_view password) {
    return sameText(sha256Hex(stored.salt, password), stored.hash);
}

bool sameText(std::string_view a, std::string_view b) {
    // Sizes come first: CRYPTO_memcmp reads the same count of bytes from both texts.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace scores
