/*
 * Pins the curves of platform::ease and the lookup easingFromName against one table, kCurves. Some
 * tests walk the table, others sample single curves at fine steps. A new row is therefore checked
 * for its ends, its middle value, its name and, when marked monotone, its direction. The monotone
 * flag has to be false for a curve that leaves the range 0 to 1.
 */
#include "platform/easing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace easing_test {

using namespace platform;

namespace {

struct Curve {
    // Serves as the failure label and as the exact key for easingFromName; its "in" or "out"
    // prefix also picks the check in the lag and lead test.
    const char* name;
    Easing easing;
    double atHalf;  // the standard curve's value at t = 0.5
    bool monotone;
};

// inBack: 0.25 * (2.70158 * 0.5 - 1.70158); outElastic: 1 + 2^-5 * sin(0.425 * 2π / 0.3).
const Curve kCurves[] = {
    {"linear", Easing::Linear, 0.5, true},
    {"inQuart", Easing::InQuart, 0.0625, true},
    {"outQuart", Easing::OutQuart, 0.9375, true},
    {"inBack", Easing::InBack, -0.0876975, false},
    {"outBack", Easing::OutBack, 1.0876975, false},
    {"inExpo", Easing::InExpo, 0.03125, true},
    {"outExpo", Easing::OutExpo, 0.96875, true},
    {"outQuad", Easing::OutQuad, 0.75, true},
    {"outElastic", Easing::OutElastic, 1.015625, false},
};

TEST(Easing, EveryCurveStartsAtZeroEndsAtOneAndClampsOutside) {
    for (const auto& c : kCurves) {
        SCOPED_TRACE(c.name);
        // Exact equality: the ends must be hit precisely, which the bare exponential formula would
        // miss by 2^-10.
        EXPECT_EQ(ease(c.easing, 0), 0.0);
        EXPECT_EQ(ease(c.easing, 1), 1.0);
        EXPECT_EQ(ease(c.easing, -0.5), 0.0);
        EXPECT_EQ(ease(c.easing, 1.5), 1.0);
        EXPECT_NEAR(ease(c.easing, 0.5), c.atHalf, 1e-7);
    }
}

TEST(Easing, NamesMapToTheirCurvesAndNothingElse) {
    for (const auto& c : kCurves) {
        SCOPED_TRACE(c.name);
        auto e = easingFromName(c.name);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(*e, c.easing);
    }
    EXPECT_FALSE(easingFromName("").has_value());
    EXPECT_FALSE(easingFromName("OutQuad").has_value());
    EXPECT_FALSE(easingFromName("inOutQuad").has_value());
}

TEST(Easing, MonotoneCurvesNeverGoBackAndStayInRange) {
    for (const auto& c : kCurves) {
        if (!c.monotone) continue;
        SCOPED_TRACE(c.name);
        double prev = 0;
        for (int i = 1; i <= 1000; ++i) {
            double v = ease(c.easing, i / 1000.0);
            EXPECT_GE(v, prev) << "at t = " << i / 1000.0;
            EXPECT_LE(v, 1.0);
            prev = v;
        }
    }
}

TEST(Easing, InCurvesLagAndOutCurvesLeadTheLine) {
    for (const auto& c : kCurves) {
        std::string name = c.name;
        SCOPED_TRACE(name);
        // "linear" has neither prefix and is passed over, as it lies on the line itself.
        if (name.starts_with("in")) {
            EXPECT_LT(ease(c.easing, 0.5), 0.5);
        } else if (name.starts_with("out")) {
            EXPECT_GT(ease(c.easing, 0.5), 0.5);
        }
    }
}

TEST(Easing, BackAndElasticCurvesOvershoot) {
    // Each extreme starts on the wrong side of its limit, so a curve that never gets there fails.
    double minIn = 1, maxOut = 0, maxElastic = 0, minElasticAfterPeak = 2;
    bool pastPeak = false;
    for (int i = 1; i < 1000; ++i) {
        double t = i / 1000.0;
        minIn = std::min(minIn, ease(Easing::InBack, t));
        maxOut = std::max(maxOut, ease(Easing::OutBack, t));
        double el = ease(Easing::OutElastic, t);
        // The curve also climbs from 0, so values below 1 count only once it has first passed 1.
        if (el > 1) pastPeak = true;
        maxElastic = std::max(maxElastic, el);
        if (pastPeak) minElasticAfterPeak = std::min(minElasticAfterPeak, el);
    }
    // The back curves dip about 10 % past their ends with the overshoot 1.70158.
    EXPECT_NEAR(minIn, -0.1003, 1e-3);
    EXPECT_NEAR(maxOut, 1.1003, 1e-3);
    // The elastic curve swings above 1 and back below it before it settles.
    EXPECT_GT(maxElastic, 1.3);
    EXPECT_LT(minElasticAfterPeak, 1.0);
}

TEST(Easing, ExpoCurvesAreExactOnlyAtTheirEnds) {
    // The formula 2^(10(t - 1)) tends to 2^-10, about 0.00098, near t = 0, while ease() returns
    // exactly 0 at the end itself: the curve jumps there.
    EXPECT_NEAR(ease(Easing::InExpo, 1e-9), std::pow(2.0, -10), 1e-9);
    EXPECT_NEAR(ease(Easing::OutExpo, 1 - 1e-9), 1 - std::pow(2.0, -10), 1e-9);
}

}  // namespace

}  // namespace easing_test
