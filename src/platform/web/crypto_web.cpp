// The browser has no OpenSSL: request signatures use our own MD5.
#include "platform/crypto.h"
#include "platform/md5.h"

namespace platform {

std::string md5Hex(std::string_view text) {
    return md5HexPortable(text);
}

}  // namespace platform
