// The level start: the numbers above 65, the goalie's entry times, and what a retry keeps.
#include "match/level_start.h"

#include "match/level_table.h"
#include "match_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace level_start_test {

namespace {

using match_test::MatchFixture;

struct LevelStartTest : ::testing::Test, MatchFixture {
    LevelStartTest() {
        scripted = true;
        writeOptions([](core::OptionsRecord& r) { r.set("username", "tester"); });
    }
    void enterAt(int level) {
        enterMatch({{"mode", "arcade"},
                    {"santa", false},
                    {"startLevel", level},
                    {"fadeDuration", 1000},
                    {"lang", "en"}});
    }
    // Runs until the goalie stands assembled; the time it took from now.
    double untilGoalieStands(double limit = 3000) {
        const double from = runtime->now();
        while (!m().flags.goalie1Exists && runtime->now() - from < limit) runtime->frame();
        return runtime->now() - from;
    }
};

TEST_F(LevelStartTest, TheGoalieWalksInOverASecondAtTheStartAndHalfASecondLater) {
    enterAt(2);
    runFor(1000);  // the level starts
    const double first = untilGoalieStands();
    EXPECT_NEAR(first, 1010, 20);  // 10 ms, then the 1000 ms walk
    // From a level without a goalie to one with: half a second.
    m().levelNo = 3;
    match::beginLevel(m(), 2, 3);  // level 3 has none: the goalie walks off
    runFor(700);
    EXPECT_FALSE(m().flags.goalie1Exists);
    m().levelNo = 6;
    match::beginLevel(m(), 3, 6);
    EXPECT_NEAR(untilGoalieStands(), 510, 20);
}

TEST_F(LevelStartTest, FromTheLevelWithoutGoalieToTheEvilOneAndOnToTheStandardOne) {
    enterAt(42);
    runFor(1000 + 2000);
    EXPECT_FALSE(m().flags.goalie1Exists);
    m().levelNo = 43;
    match::beginLevel(m(), 42, 43);
    EXPECT_EQ(m().state.goalieKind, "evilGoalie");
    EXPECT_TRUE(m().flags.useEvilGoalie);
    EXPECT_TRUE(m().flags.goalieStaysAtHitMiss);
    EXPECT_NEAR(untilGoalieStands(), 510, 20);
    m().levelNo = 44;
    match::beginLevel(m(), 43, 44);  // the evil one walks off, a standard one walks in
    EXPECT_FALSE(m().flags.goalie1Exists);
    EXPECT_FALSE(m().flags.useEvilGoalie);
    EXPECT_NEAR(untilGoalieStands(), 310, 20);
}

TEST_F(LevelStartTest, ARetryKeepsTargetArrowsAndTheExtraLife) {
    enterAt(5);                      // RRGGGGGRR
    m().state.levelsCompleted = 10;  // the 11th level played offers the extra life
    runFor(1000);
    // The first level of a match is never a new one for the offer; start it again as level 5
    // reached after ten completed levels.
    m().levelNo = 5;
    match::beginLevel(m(), 4, 5);
    runFor(1500);
    auto& f = m().parts->features;
    ASSERT_EQ(f.targetAreaArrowsImgs.size(), 9u);
    const auto firstArrow = f.targetAreaArrowsImgs.front().image;
    const auto target = m().parts->features.target;
    ASSERT_TRUE(f.lifeBallShown);
    const auto lifeBall = f.lifeBall;

    match::beginLevel(m(), 5, 5);  // a retry
    runFor(1500);
    EXPECT_EQ(f.targetAreaArrowsImgs.front().image.get(), firstArrow.get());
    EXPECT_TRUE(firstArrow);
    EXPECT_EQ(m().parts->features.target.targetAreaTop, target.targetAreaTop);
    EXPECT_EQ(m().parts->features.target.targetAreaBottom, target.targetAreaBottom);
    EXPECT_TRUE(f.lifeBallShown);
    EXPECT_EQ(f.lifeBall.get(), lifeBall.get());
    EXPECT_EQ(m().state.numOfBallsThrownIn, 1);  // the script ran again

    m().state.levelsCompleted = 11;
    m().levelNo = 6;
    match::beginLevel(m(), 5, 6);  // a new level clears them
    runFor(1500);
    EXPECT_FALSE(lifeBall);
    EXPECT_FALSE(f.lifeBallShown);
}

TEST_F(LevelStartTest, NoExtraLifeWithFiveLivesAndNoneBeforeTheEleventhLevel) {
    enterAt(5);
    runFor(1000);
    m().state.levelsCompleted = 9;
    m().levelNo = 6;
    match::beginLevel(m(), 5, 6);
    EXPECT_FALSE(m().parts->features.lifeBallShown);
    m().state.levelsCompleted = 10;
    m().lives = 5;
    m().levelNo = 7;
    match::beginLevel(m(), 6, 7);
    EXPECT_FALSE(m().parts->features.lifeBallShown);
}

TEST_F(LevelStartTest, AboveSixtyFiveAScriptIsDrawnAndShownSmall) {
    enterAt(66);
    runFor(1100);
    const int real = m().state.levelNoReal;
    EXPECT_GE(real, 1);
    EXPECT_LE(real, 65);
    EXPECT_EQ(m().parts->hud.levelNoTextSmall->text(), std::to_string(real));
    EXPECT_EQ(m().state.numOfBallsInLevel, match::levelScript(real).balls);
    match::beginLevel(m(), 66, 66);  // a retry plays the same script
    EXPECT_EQ(m().state.levelNoReal, real);
}

TEST_F(LevelStartTest, WithNoLivesLeftTheStartOnlyResets) {
    enterAt(8);
    runFor(1100);
    m().lives = 0;
    const std::size_t pending = m().timers.pendingCount();
    match::beginLevel(m(), 8, 8);
    EXPECT_EQ(m().state.numOfBallsInLevel, 1);
    EXPECT_EQ(m().state.numOfBallsThrownIn, 0);
    EXPECT_LE(m().timers.pendingCount(), pending);
    runFor(3000);
    EXPECT_TRUE(m().balls.empty());
}

}  // namespace

}  // namespace level_start_test
