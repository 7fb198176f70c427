#pragma once
// What the browser toolchain's libc++ 13 lacks of C++20, for the forms the game uses. The web
// build includes this header ahead of every C++ source; everywhere else it adds nothing.
// Note: libc++ 13 has no ranges algorithms either; add a shim here before the game uses one.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <type_traits>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000

namespace std {

// Fixed notation with a given precision, as printf's "%.*f" (the C locale is the only one).
inline to_chars_result to_chars(char* first, char* last, double value, chars_format format,
                                int precision) {
    if (format != chars_format::fixed) return {last, errc::invalid_argument};
    int n = std::snprintf(nullptr, 0, "%.*f", precision, value);
    if (n < 0 || n > last - first) return {last, errc::value_too_large};
    std::string text(static_cast<size_t>(n), '\0');
    std::snprintf(text.data(), text.size() + 1, "%.*f", precision, value);
    for (char c : text) *first++ = c;
    return {first, errc()};
}

// Plain decimals ("-12.5"): what strtod reads of them, without its exponents, hex or blanks.
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format format = chars_format::general) {
    const char* p = first;
    if (p != last && *p == '-') ++p;
    const char* digits = p;
    while (p != last && *p >= '0' && *p <= '9') ++p;
    bool whole = p != digits;
    if (p != last && *p == '.') {
        const char* fraction = ++p;
        while (p != last && *p >= '0' && *p <= '9') ++p;
        if (!whole && p == fraction) return {first, errc::invalid_argument};
    } else if (!whole) {
        return {first, errc::invalid_argument};
    }
    if (format != chars_format::fixed && format != chars_format::general)
        return {first, errc::invalid_argument};
    std::string text(first, p);
    char* end = nullptr;
    double parsed = std::strtod(text.c_str(), &end);
    if (parsed == HUGE_VAL || parsed == -HUGE_VAL) return {p, errc::result_out_of_range};
    value = parsed;
    return {p, errc()};
}

template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}

}  // namespace std

#endif
