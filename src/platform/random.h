#pragma once
// Whole numbers drawn evenly from a range, the same on every standard library: the standard's
// distributions leave their algorithm to the library, its engines do not.
#include <cstdint>
#include <random>

namespace platform {

/// A whole number drawn evenly from [lo, hi] (swapped when hi < lo): the engine's 32-bit output
/// reduced by rejection, so no value is favoured.
int uniformInt(std::mt19937& engine, int lo, int hi);

}  // namespace platform
