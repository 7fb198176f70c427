#pragma once
// Request signatures and query escaping for the score service.
#include <string>
#include <string_view>

namespace platform {

/// The MD5 digest of the text's bytes as 32 lowercase hexadecimal digits.
std::string md5Hex(std::string_view text);

/// Percent-encodes every byte except the unreserved characters A-Z a-z 0-9 - . _ ~, with
/// uppercase hex digits; UTF-8 text is escaped byte by byte.
std::string percentEncode(std::string_view text);

}  // namespace platform
