#include "crypto.h"

#include <openssl/evp.h>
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

}  // namespace platform
