#pragma once
// What the browser toolchain's libc++ 13 lacks of C++20, for the forms the game uses. The web
// build includes this header ahead of every C++ source and so adds them to std; elsewhere they
// stay in namespace cxxshim, where the native tests hold them against the real library.
// libc++ 13 has no ranges algorithms either: add a shim here before the game uses one.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <type_traits>

namespace cxxshim {

// Fixed notation with a given precision, as printf's "%.*f" (the C locale is the only one).
inline std::to_chars_result to_chars(char* first, char* last, double value,
                                     std::chars_format format, int precision) {
    if (format != std::chars_format::fixed) return {last, std::errc::invalid_argument};
    int n = std::snprintf(nullptr, 0, "%.*f", precision, value);
    if (n < 0 || n > last - first) return {last, std::errc::value_too_large};
    std::string text(static_cast<std::size_t>(n), '\0');
    std::snprintf(text.data(), text.size() + 1, "%.*f", precision, value);
    for (char c : text) *first++ = c;
    return {first, std::errc()};
}

// The shortest text that reads back as the same value, in fixed or scientific notation,
// whichever is shorter (fixed on a tie), as the standard's plain overload.
inline std::to_chars_result to_chars(char* first, char* last, double value) {
    char text[400];  // room for the largest double in fixed notation
    if (!std::isfinite(value)) {
        std::snprintf(text, sizeof text, "%s%s", std::signbit(value) ? "-" : "",
                      std::isnan(value) ? "nan" : "inf");
    } else {
        char scientific[32];
        int digits = 0;  // after the first, in scientific notation
        for (; digits < 17; ++digits) {
            std::snprintf(scientific, sizeof scientific, "%.*e", digits, value);
            if (std::strtod(scientific, nullptr) == value) break;
        }
        int exponent = std::atoi(std::strchr(scientific, 'e') + 1);
        std::snprintf(text, sizeof text, "%.*f", digits > exponent ? digits - exponent : 0, value);
        if (std::strlen(scientific) < std::strlen(text))
            std::snprintf(text, sizeof text, "%s", scientific);
    }
    std::size_t n = std::strlen(text);
    if (static_cast<std::ptrdiff_t>(n) > last - first) return {last, std::errc::value_too_large};
    for (std::size_t i = 0; i < n; ++i) *first++ = text[i];
    return {first, std::errc()};
}

// Decimals ("-12.5", "7", ".5", with "e-3" in general notation): what strtod reads of them,
// without the hex, infinities, plus signs and leading blanks that from_chars refuses.
inline std::from_chars_result from_chars(const char* first, const char* last, double& value,
                                         std::chars_format format = std::chars_format::general) {
    if (format != std::chars_format::fixed && format != std::chars_format::general)
        return {first, std::errc::invalid_argument};
    const char* p = first;
    bool negative = p != last && *p == '-';
    if (negative) ++p;
    auto startsWith = [&](const char* word) {  // ignoring case, as strtod does
        std::size_t n = std::strlen(word);
        if (static_cast<std::size_t>(last - p) < n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if ((p[i] | 0x20) != word[i]) return false;
        return true;
    };
    if (startsWith("inf")) {
        p += startsWith("infinity") ? 8 : 3;
        value = negative ? -HUGE_VAL : HUGE_VAL;
        return {p, std::errc()};
    }
    if (startsWith("nan")) {
        p += 3;
        const char* q = p;
        if (q != last && *q == '(') {
            while (++q != last && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_')) {
            }
            if (q != last && *q == ')') p = q + 1;
        }
        value = std::copysign(std::nan(""), negative ? -1.0 : 1.0);
        return {p, std::errc()};
    }
    const char* digits = p;
    while (p != last && *p >= '0' && *p <= '9') ++p;
    bool whole = p != digits;
    if (p != last && *p == '.') {
        const char* fraction = ++p;
        while (p != last && *p >= '0' && *p <= '9') ++p;
        if (!whole && p == fraction) return {first, std::errc::invalid_argument};
    } else if (!whole) {
        return {first, std::errc::invalid_argument};
    }
    if (format == std::chars_format::general && p != last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q != last && (*q == '-' || *q == '+')) ++q;
        const char* exponent = q;
        while (q != last && *q >= '0' && *q <= '9') ++q;
        if (q != exponent) p = q;
    }
    std::string text(first, p);
    double parsed = std::strtod(text.c_str(), nullptr);
    if (std::isinf(parsed)) return {p, std::errc::result_out_of_range};
    value = parsed;
    return {p, std::errc()};
}

template <class To, class From>
requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
         std::is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}

}  // namespace cxxshim

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000
namespace std {
using cxxshim::bit_cast;
using cxxshim::from_chars;
using cxxshim::to_chars;
}  // namespace std
#endif
