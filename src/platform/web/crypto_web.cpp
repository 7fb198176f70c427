// The browser has no OpenSSL: request signatures use our own MD5, and random bytes come from
// the page's crypto.getRandomValues.
#include "platform/crypto.h"
#include "platform/md5.h"

#include <emscripten.h>
#include <stdexcept>

namespace {

// 1 when the n bytes at out were filled, 0 when the page offers no secure source.
EM_JS(int, kelvarro_random_bytes, (unsigned char* out, int n), {
    if (typeof crypto === "undefined" || !crypto.getRandomValues) return 0;
    // getRandomValues fills at most 65536 bytes a call.
    for (var at = 0; at < n; at += 65536) {
        crypto.getRandomValues(HEAPU8.subarray(out + at, out + Math.min(n, at + 65536)));
    }
    return 1;
});

}  // namespace

namespace platform {

std::string md5Hex(std::string_view text) {
    return md5HexPortable(text);
}

void systemRandomBytes(unsigned char* out, std::size_t n) {
    constexpr std::size_t chunk = 1 << 20;
    while (n > 0) {
        std::size_t part = n < chunk ? n : chunk;
        if (!kelvarro_random_bytes(out, static_cast<int>(part))) {
            throw std::runtime_error("secure random source unavailable");
        }
        out += part;
        n -= part;
    }
}

}  // namespace platform
