#include "platform/random.h"

#include <utility>

namespace platform {

int uniformInt(std::mt19937& engine, int lo, int hi) {
    if (hi < lo) std::swap(lo, hi);
    constexpr std::uint64_t kOutputs = std::uint64_t{1} << 32;  // mt19937 gives 32 bits a draw
    const std::uint64_t range =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - static_cast<std::int64_t>(lo)) +
        1;
    // Outputs at or above the last whole multiple of range would favour the low values.
    const std::uint64_t limit = kOutputs - kOutputs % range;
    std::uint64_t x;
    do {
        x = engine();
    } while (x >= limit);
    return static_cast<int>(static_cast<std::int64_t>(lo) + static_cast<std::int64_t>(x % range));
}

}  // namespace platform
