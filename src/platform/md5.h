#pragma once
// MD5 in plain C++, for builds without OpenSSL (the browser build).
#include <string>
#include <string_view>

namespace platform {

/// The MD5 digest (RFC 1321) of the text's bytes as 32 lowercase hexadecimal digits; the same
/// result as md5Hex, which uses OpenSSL where it is present.
std::string md5HexPortable(std::string_view text);

}  // namespace platform
