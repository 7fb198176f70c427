/*
 * Drops the fraction and checks or clamps the range while the number is still a double, casting
 * last.
 */
#include "platform/numbers.h"

#include <algorithm>
#include <cmath>

namespace platform {

std::optional<int> checkedInt(double v, int lo, int hi) {
    if (std::isnan(v)) return std::nullopt;
    // Truncating first lets -0.5 pass a lower bound of 0.
    const double whole = std::trunc(v);
    // Compared as doubles, which hold every int exactly; only then is the cast defined.
    if (whole < static_cast<double>(lo) || whole > static_cast<double>(hi)) return std::nullopt;
    return static_cast<int>(whole);
}

// Needs lo <= hi, as std::clamp does. With the range 0 to 10, 12.7 gives 10 and -3 gives 0.
int clampedInt(double v, int lo, int hi, int ifNaN) {
    if (std::isnan(v)) return std::clamp(ifNaN, lo, hi);
    const double whole =
        std::clamp(std::trunc(v), static_cast<double>(lo), static_cast<double>(hi));
    return static_cast<int>(whole);
}

int wholeParam(const Params& p, const std::string& key, int fallback) {
    const Value& v = get(p, key);
    return v.isNumber() ? clampedInt(v.number(), INT_MIN, INT_MAX, fallback) : fallback;
}

}  // namespace platform
