#pragma once
// Easing curves as pure functions of their name.
#include <optional>
#include <string_view>

namespace platform {

enum class Easing {
    Linear,
    InQuart,
    OutQuart,
    InBack,
    OutBack,
    InExpo,
    OutExpo,
    OutQuad,
    OutElastic
};

/// Progress at time t in [0, 1]: 0 at t = 0 and exactly 1 at t = 1 for every curve (the back and
/// elastic curves overshoot in between). t outside [0, 1] is clamped.
double ease(Easing e, double t);

/// "linear", "inQuart", "outQuart", "inBack", "outBack", "inExpo", "outExpo", "outQuad",
/// "outElastic".
std::optional<Easing> easingFromName(std::string_view name);

}  // namespace platform
