#pragma once
// Numbers from outside (script lines, parameter records, the options file, service answers)
// become ints only here: a cast of a double outside int's range is undefined behaviour.
#include "platform/value.h"

#include <climits>
#include <optional>

namespace platform {

/// The whole part of v (towards zero) when it lies in [lo, hi]; nothing for NaN, infinities and
/// values outside the range.
std::optional<int> checkedInt(double v, int lo = INT_MIN, int hi = INT_MAX);

/// The whole part of v, held to [lo, hi] (infinities go to the nearer end); NaN reads as
/// `ifNaN`, which is held to the range as well.
int clampedInt(double v, int lo, int hi, int ifNaN);

/// The number under key as an int held to int's range, or fallback when it is absent, no number
/// or NaN.
int wholeParam(const Params& p, const std::string& key, int fallback);

}  // namespace platform
