#pragma once
// Passwords are kept as a random salt and SHA-256 of salt and password, never in clear. The
// game's password is 32 random hexadecimal digits (128 bits), so a fast hash is enough; a slow
// key-derivation function would only cost every upload time.
#include <string>
#include <string_view>

namespace scores {

struct StoredPassword {
    std::string salt;  // 32 hexadecimal digits
    std::string hash;  // 64 hexadecimal digits
};

StoredPassword storePassword(std::string_view password);
bool checkPassword(const StoredPassword& stored, std::string_view password);

/// Compares two texts in time that depends only on their lengths.
bool sameText(std::string_view a, std::string_view b);

}  // namespace scores
