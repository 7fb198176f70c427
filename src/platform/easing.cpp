/*
 * Eased progress comes from a switch over closed formulas, and curve names are resolved by a
 * linear search of a constant table. Nothing is kept between calls, so the order of calls doesn't
 * matter.
 */
#include "easing.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBackOvershoot = 1.70158;
constexpr double kElasticPeriod = 0.3;

struct Named {
    std::string_view name;
    Easing easing;
};

// Names match exactly, case included; a curve without a row here can't be found by name.
constexpr Named kNames[] = {
    {"linear", Easing::Linear},   {"inQuart", Easing::InQuart}, {"outQuart", Easing::OutQuart},
    {"inBack", Easing::InBack},   {"outBack", Easing::OutBack}, {"inExpo", Easing::InExpo},
    {"outExpo", Easing::OutExpo}, {"outQuad", Easing::OutQuad}, {"outElastic", Easing::OutElastic},
};

}  // namespace

// The negated test for the lower end also sends NaN to 0.
double ease(Easing e, double t) {
    // The end points are exact for every curve, whatever rounding the formulas would give.
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    const double u = 1 - t;
    switch (e) {
    case Easing::Linear:
        return t;
    case Easing::InQuart:
        return t * t * t * t;
    case Easing::OutQuart:
        return 1 - u * u * u * u;
    case Easing::InBack:
        // Dips below zero first: t = 0.5 gives 0.25 * (1.35079 - 1.70158), about -0.088.
        return t * t * ((kBackOvershoot + 1) * t - kBackOvershoot);
    case Easing::OutBack:
        return 1 - u * u * ((kBackOvershoot + 1) * u - kBackOvershoot);
    case Easing::InExpo:
        return std::pow(2.0, 10 * (t - 1));
    case Easing::OutExpo:
        return 1 - std::pow(2.0, -10 * t);
    case Easing::OutQuad:
        return 1 - u * u;
    case Easing::OutElastic: {
        // A quarter period of shift makes the sine -1 at t = 0, so the curve starts at -1 + 1 = 0.
        const double s = kElasticPeriod / 4;
        return std::pow(2.0, -10 * t) * std::sin((t - s) * 2 * kPi / kElasticPeriod) + 1;
    }
    }
    // Reached only by a value outside the enumerators, which then behaves as linear.
    return t;
}

std::optional<Easing> easingFromName(std::string_view name) {
    auto it = std::find_if(std::begin(kNames), std::end(kNames),
                           [&](const Named& n) { return n.name == name; });
    if (it == std::end(kNames)) return std::nullopt;
    return it->easing;
}

}  // namespace platform
