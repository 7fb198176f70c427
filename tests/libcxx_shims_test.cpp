// The browser build's stand-ins for what its older libc++ lacks, held against the real library.
#include "platform/web/libcxx_shims.h"

#include <bit>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace libcxx_shims_test {

namespace {

// Runs one writer over a fresh buffer and returns its text, or "error" when it fails, so two
// libraries can be compared with a single string equality. to_chars writes no terminating null, so
// the text is cut at the returned end pointer. 400 characters are ample: the longest text here is
// -DBL_MAX to two places, a sign, 309 digits, a point and 2 digits, 313 in all.
template <class Fn> std::string written(Fn write) {
    char buffer[400];
    auto [end, ec] = write(buffer, buffer + sizeof buffer);
    return ec == std::errc() ? std::string(buffer, end) : "error";
}

// Chosen for the edges of number formatting: both zeros, sizes around the switch to exponent form,
// the smallest subnormal 5e-324, and 9007199254740993, which is 2^53 + 1 and so is stored as
// ...992. At zero places 0.5, 1.5 and 2.5 are exact ties, and -0.4 tests whether the sign outlives
// rounding to zero.
const std::vector<double> kValues = {0,
                                     -0.0,
                                     1,
                                     -1,
                                     7,
                                     0.5,
                                     0.1,
                                     1.0 / 3,
                                     2.0 / 3,
                                     12345,
                                     -987654321,
                                     100,
                                     1e15,
                                     1e16,
                                     1e17,
                                     1e20,
                                     1e21,
                                     1e22,
                                     123456789012345678.0,
                                     1e-5,
                                     1e-7,
                                     0.000123,
                                     3.14159e10,
                                     5e-324,
                                     DBL_MIN,
                                     DBL_MAX,
                                     -DBL_MAX,
                                     9007199254740993.0,
                                     0.4,
                                     -0.4,
                                     2.5,
                                     1.5,
                                     299792458,
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity()};

TEST(LibcxxShims, ToCharsWritesWhatTheStandardLibraryWrites) {
    for (double v : kValues) {
        // Without a format argument to_chars picks the shortest text that reads back as the same
        // double, in whichever of the plain and exponent forms is shorter.
        EXPECT_EQ(written([&](char* f, char* l) { return cxxshim::to_chars(f, l, v); }),
                  written([&](char* f, char* l) { return std::to_chars(f, l, v); }))
            << v;
        for (int precision : {0, 2}) {
            auto fixed = std::chars_format::fixed;
            EXPECT_EQ(
                written(
                    [&](char* f, char* l) { return cxxshim::to_chars(f, l, v, fixed, precision); }),
                written([&](char* f, char* l) { return std::to_chars(f, l, v, fixed, precision); }))
                << v << " to " << precision << " places";
        }
    }
    // "12345" takes five characters and three are on offer. Both overloads must report that
    // instead of handing back a cut-off number.
    char small[3];
    EXPECT_EQ(cxxshim::to_chars(small, small + 3, 12345.0).ec, std::errc::value_too_large);
    EXPECT_EQ(cxxshim::to_chars(small, small + 3, 12345.0, std::chars_format::fixed, 0).ec,
              std::errc::value_too_large);
}

TEST(LibcxxShims, FromCharsReadsWhatTheStandardLibraryReads) {
    // Each text probes where reading stops: "12abc" ends before the a, "1e" before the e as no
    // exponent follows, "0x10" after its 0. A leading space or plus sign is refused. "1e400" is
    // out of range in the general format, but in the fixed one it reads as 1 with "e400" left
    // over.
    const std::vector<std::string> texts = {"12",
                                            "-12.5",
                                            ".5",
                                            "5.",
                                            "0",
                                            "-0",
                                            "007",
                                            "12abc",
                                            "1e5",
                                            "1E-3x",
                                            "1e",
                                            "1e+",
                                            "-",
                                            ".",
                                            "",
                                            " 1",
                                            "+1",
                                            "inf",
                                            "-INFINITY",
                                            "infinit",
                                            "nan",
                                            "-nan(12)",
                                            "nan(",
                                            "0x10",
                                            "1e400",
                                            "-1e400",
                                            "3.14159265358979323846",
                                            "123456789012345678901234567890"};
    for (auto format : {std::chars_format::fixed, std::chars_format::general}) {
        for (const auto& t : texts) {
            // from_chars leaves its output alone when it fails. Starting both from -42 shows a
            // shim that writes a value along with an error.
            double ours = -42, theirs = -42;
            auto a = cxxshim::from_chars(t.data(), t.data() + t.size(), ours, format);
            auto b = std::from_chars(t.data(), t.data() + t.size(), theirs, format);
            EXPECT_EQ(a.ec, b.ec) << "'" << t << "'";
            // Offsets from the start of the text tell how much was consumed, which callers rely on
            // to go on reading.
            EXPECT_EQ(a.ptr - t.data(), b.ptr - t.data()) << "'" << t << "'";
            // Comparing bits instead of values tells -0 from 0, and lets two NaNs count as equal,
            // which == would not.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(ours), std::bit_cast<std::uint64_t>(theirs))
                << "'" << t << "'";
        }
    }
}

TEST(LibcxxShims, BitCastKeepsTheBits) {
    // 1.0f has sign 0, a biased exponent of 127 and an empty mantissa: 127 << 23 is 0x3f800000.
    EXPECT_EQ(cxxshim::bit_cast<std::uint32_t>(1.0f), 0x3f800000u);
    EXPECT_EQ(cxxshim::bit_cast<float>(0xc0490fdbu), -3.14159274f);
    // Checked at compile time, since the shim has to work in constant expressions as std::bit_cast
    // does. Negative zero is the sign bit alone.
    static_assert(cxxshim::bit_cast<std::uint64_t>(-0.0) == 0x8000000000000000ull);
}

}  // namespace

}  // namespace libcxx_shims_test
