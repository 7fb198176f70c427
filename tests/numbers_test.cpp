/*
 * Checks how doubles become ints, using tables of inputs and expected results. checkedInt yields
 * no value when the whole part is outside the range, clampedInt moves it to the nearer bound, and
 * wholeParam reads a named entry of a Params, giving the caller's fallback for a missing key,
 * another type or NaN. Each table includes 1e300 and NaN, for which a plain cast to int is
 * undefined behaviour.
 */
#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace numbers_test {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(CheckedInt, TakesTheWholePartOnlyInsideTheRange) {
    struct Case {
        double v;
        int lo, hi;
        std::optional<int> expected;
    };
    // The range applies to the whole part, not the value as given: 0.99 becomes 0 and misses a
    // range starting at 1, while 2147483647.9 still counts as INT_MAX.
    const Case cases[] = {
        {13, 1, 66, 13},
        {13.9, 1, 66, 13},
        {-0.5, 0, 10, 0},  // the whole part of -0.5 is 0, inside
        {66, 1, 66, 66},
        {67, 1, 66, std::nullopt},
        {0.99, 1, 66, std::nullopt},
        {1e300, 1, 66, std::nullopt},
        {-1e300, 1, 66, std::nullopt},
        {kInf, INT_MIN, INT_MAX, std::nullopt},
        {-kInf, INT_MIN, INT_MAX, std::nullopt},
        {kNaN, INT_MIN, INT_MAX, std::nullopt},
        {2147483647.0, INT_MIN, INT_MAX, INT_MAX},
        {2147483647.9, INT_MIN, INT_MAX, INT_MAX},
        {2147483648.0, INT_MIN, INT_MAX, std::nullopt},
        {-2147483648.0, INT_MIN, INT_MAX, INT_MIN},
        {-2147483649.0, INT_MIN, INT_MAX, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " in [" << c.lo << ", " << c.hi << "]");
        EXPECT_EQ(platform::checkedInt(c.v, c.lo, c.hi), c.expected);
    }
}

TEST(ClampedInt, HoldsEveryValueToTheRange) {
    struct Case {
        double v;
        int expected;
    };
    // startLevel's range, with 1 for a value that is no number at all.
    const Case cases[] = {
        {13, 13},    {13.7, 13},  {0, 1},     {-5, 1},    {66, 66},  {67, 66},
        {1e300, 66}, {-1e300, 1}, {kInf, 66}, {-kInf, 1}, {kNaN, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(platform::clampedInt(c.v, 1, 66, 1), c.expected);
    }
    EXPECT_EQ(platform::clampedInt(kNaN, 1, 66, 0), 1) << "the NaN value is held to the range too";
    EXPECT_EQ(platform::clampedInt(1e20, INT_MIN, INT_MAX, 0), INT_MAX);
    EXPECT_EQ(platform::clampedInt(-1e20, INT_MIN, INT_MAX, 0), INT_MIN);
}

TEST(WholeParam, ReadsANumberAndFallsBackForAnythingElse) {
    const platform::Params p = {
        {"level", 14.9}, {"rank", -7.5}, {"big", 1e300}, {"small", -1e300},
        {"nan", kNaN},   {"text", "12"}, {"yes", true},  {"null", platform::Value()}};
    struct Case {
        const char* key;
        int expected;
    };
    // No numeric entry comes out as -1, so that result can only be the fallback. -7.5 gives -7,
    // cut toward zero, where rounding down would give -8.
    const Case cases[] = {{"level", 14},      {"rank", -7}, {"big", INT_MAX},
                          {"small", INT_MIN}, {"nan", -1},  {"text", -1},
                          {"yes", -1},        {"null", -1}, {"missing", -1}};
    for (const Case& c : cases) EXPECT_EQ(platform::wholeParam(p, c.key, -1), c.expected) << c.key;
}

}  // namespace

}  // namespace numbers_test
