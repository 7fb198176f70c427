#pragma once
// Request signatures, digests written out and query escaping for the score service.
#include <cstddef>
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

}  // namespace platform
