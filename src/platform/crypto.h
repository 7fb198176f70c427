#pragma once
// Request signatures, digests written out, query escaping for the score service, and the
// system's secure random source.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

/// The bytes as two lowercase hexadecimal digits each, high nibble first.
std::string lowerHex(const unsigned char* bytes, std::size_t n);

/// The MD5 digest of the text's bytes as 32 lowercase hexadecimal digits.
std::string md5Hex(std::string_view text);

/// Percent-encodes every byte except the unreserved characters A-Z a-z 0-9 - . _ ~, with
/// uppercase hex digits; UTF-8 text is escaped byte by byte.
std::string percentEncode(std::string_view text);

/// Fills the n bytes from the system's secure random source (OpenSSL's, or the browser's
/// crypto.getRandomValues). Throws std::runtime_error when the source fails: these bytes become
/// secrets, so there is no weaker fallback.
void systemRandomBytes(unsigned char* out, std::size_t n);

/// n random bytes for a secret, as 2n lowercase hexadecimal digits: from the system's source,
/// or from the seeded draw once the headless backend has asked for one.
std::string secureRandomHex(std::size_t n);

/// Makes later secrets of this process a seeded draw, so a headless run repeats with its seed.
/// Only the headless backend calls it; a game or service that ships never does.
void seedSecretsForRepeatableRuns(std::uint32_t seed);

}  // namespace platform
