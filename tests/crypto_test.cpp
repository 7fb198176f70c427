#include "platform/crypto.h"
#include "platform/md5.h"

#include <gtest/gtest.h>
#include <string>

namespace crypto_test {

using platform::md5Hex;
using platform::md5HexPortable;
using platform::percentEncode;

// Both digests: OpenSSL's on the desktop, our own where there is no OpenSSL (the browser).
TEST(Md5Hex, MatchesKnownDigests) {
    struct Case {
        std::string text, digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        // Longer than one 64-byte block.
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // A signature: raw name with umlaut and blank, score, salt; the UTF-8 bytes are hashed.
        {"J\xc3\xb6rg & Co12345k3lv4rr", "26500e41aa04d243d27e1789df2129de"},
        {"615k3lv4rr", "fe6c594b1b9f3f4c51e5bf9702c541c6"},
        // An embedded NUL is part of the text, not its end.
        {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(md5Hex(c.text), c.digest) << c.text;
        EXPECT_EQ(md5HexPortable(c.text), c.digest) << c.text;
    }
}

// Every length across the padding's edges (55, 56, 63, 64 bytes and their next block) and every
// byte value, so a slip in the tail or in the bit length cannot hide behind the known texts.
TEST(Md5Hex, PortableDigestAgreesWithOpenSsl) {
    std::string text;
    for (int length = 0; length <= 300; ++length) {
        EXPECT_EQ(md5HexPortable(text), md5Hex(text)) << "length " << length;
        text += static_cast<char>((length * 167 + 13) & 0xff);
    }
    std::string big(1 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 >> 3);
    EXPECT_EQ(md5HexPortable(big), md5Hex(big));
}

TEST(PercentEncode, KeepsOnlyUnreservedCharacters) {
    struct Case {
        std::string text, encoded;
    };
    const Case cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"John Doe", "John%20Doe"},
        {"a&b=c?d/e#f", "a%26b%3Dc%3Fd%2Fe%23f"},
        {"100%", "100%25"},
        {"+,;:@!$'()*[]", "%2B%2C%3B%3A%40%21%24%27%28%29%2A%5B%5D"},
        {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        // UTF-8 bytes one by one, uppercase hex.
        {"J\xc3\xb6rg", "J%C3%B6rg"},
        {"Stra\xc3\x9f"
         "e",
         "Stra%C3%9Fe"},
        {"\xe2\x82\xac", "%E2%82%AC"},
        {"\xf0\x9f\x98\x80", "%F0%9F%98%80"},
        // Control characters and the byte values at the ends.
        {"\t\n", "%09%0A"},
        {std::string("\0\x7f\xff", 3), "%00%7F%FF"},
    };
    for (const auto& c : cases) EXPECT_EQ(percentEncode(c.text), c.encoded) << c.text;
}

// Passwords come from here: the system's draws never repeat, and a seeded run (the headless
// driver) repeats its own draws and no other seed's.
TEST(SecureRandom, SystemDrawsDifferAndSeededDrawsRepeatWithTheirSeed) {
    unsigned char a[16] = {}, b[16] = {};
    platform::systemRandomBytes(a, sizeof a);
    platform::systemRandomBytes(b, sizeof b);
    EXPECT_NE(platform::lowerHex(a, sizeof a), platform::lowerHex(b, sizeof b));
    EXPECT_NE(platform::lowerHex(a, sizeof a), std::string(32, '0'));

    auto draws = [](std::uint32_t seed) {
        platform::seedSecretsForRepeatableRuns(seed);
        return platform::secureRandomHex(16) + " " + platform::secureRandomHex(16);
    };
    const std::string first = draws(7);
    EXPECT_EQ(first.size(), 65u);
    EXPECT_NE(first.substr(0, 32), first.substr(33));
    EXPECT_EQ(draws(7), first);
    EXPECT_NE(draws(8), first);
}

}  // namespace crypto_test
