#include "rate_limit.h"

#include <gtest/gtest.h>

namespace rate_limit_test {

using scores::RateLimit;
using namespace std::chrono_literals;

TEST(RateLimit, SpendsABudgetPerAddressThatRefillsEvenly) {
    RateLimit limit(60);  // one a second, sixty at once
    auto t0 = RateLimit::Clock::time_point{} + 1h;
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(limit.allow("10.0.0.1", t0)) << i;
    EXPECT_FALSE(limit.allow("10.0.0.1", t0));
    EXPECT_TRUE(limit.allow("10.0.0.2", t0));  // another address has its own budget
    EXPECT_FALSE(limit.allow("10.0.0.1", t0 + 500ms));
    EXPECT_TRUE(limit.allow("10.0.0.1", t0 + 1s));
    EXPECT_FALSE(limit.allow("10.0.0.1", t0 + 1s));
    // A long pause fills the budget up to its size, not beyond.
    auto later = t0 + 1h;
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(limit.allow("10.0.0.1", later)) << i;
    EXPECT_FALSE(limit.allow("10.0.0.1", later));
}

TEST(RateLimit, ZeroMeansNoLimit) {
    RateLimit none(0);
    auto t = RateLimit::Clock::time_point{};
    for (int i = 0; i < 10000; ++i) ASSERT_TRUE(none.allow("10.0.0.1", t));
}

}  // namespace rate_limit_test
