/*
 * Writes bytes as hex, escapes text for queries and makes random hex strings for secrets.
 * secureRandomHex draws from one process-wide generator once seedSecretsForRepeatableRuns has
 * filled it, and from systemRandomBytes until then; both paths end in lowerHex.
 */
#include "crypto.h"

#include <mutex>
#include <optional>
#include <random>
#include <vector>

namespace platform {

namespace {

constexpr char kLowerHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string lowerHex(const unsigned char* bytes, std::size_t n) {
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out += kLowerHex[bytes[i] >> 4];
        out += kLowerHex[bytes[i] & 0x0f];
    }
    return out;
}

std::string percentEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // The cast keeps bytes above 0x7f from turning negative, so c >> 4 stays within the 16
        // digits: byte 0xC3 becomes %C3.
        auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += kUpperHex[c >> 4];
            out += kUpperHex[c & 0x0f];
        }
    }
    return out;
}

namespace {

std::mutex g_seededMutex;
std::optional<std::mt19937_64> g_seeded;

}  // namespace

std::string secureRandomHex(std::size_t n) {
    std::vector<unsigned char> bytes(n);
    {
        std::lock_guard lock(g_seededMutex);
        if (g_seeded) {
            // Each byte is the top 8 bits of one 64-bit draw, taken under the lock because drawing
            // changes the generator.
            for (auto& b : bytes) b = static_cast<unsigned char>((*g_seeded)() >> 56);
            return lowerHex(bytes.data(), n);
        }
    }
    systemRandomBytes(bytes.data(), n);
    return lowerHex(bytes.data(), n);
}

void seedSecretsForRepeatableRuns(std::uint32_t seed) {
    std::lock_guard lock(g_seededMutex);
    // Seeding again restarts the sequence.
    g_seeded.emplace(seed);
}

}  // namespace platform
