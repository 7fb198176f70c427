/*
 * Plays shots in a running match and checks what each outcome does to the score, coins, crowd,
 * multiplier, lives and level. Two tests call the points and crowd-sound functions directly. The
 * others start from a fixture that has already entered a match, set the number of balls in the
 * level, add balls by hand and advance time. A few frames are enough for a ball to be judged,
 * while the longer runs let fades, the level change or an overlay follow, so the order of setup,
 * shot and wait matters.
 */
#include "match/scoring.h"

#include "match_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace scoring_test {

namespace {

using match_test::MatchFixture;

TEST(GoalPoints, TenTimesTheNearestHundredOfTheHorizontalSpeedAtLeastTen) {
    struct Case {
        double vx;
        int multiplier, points;
    };
    // The minimum applies before the multiplier: speed 0 at multiplier 2 gives 20, not 10. Halves
    // round up, so 250 counts as 3 hundreds and gives 30, while 149.9 counts as 1 and gives 10.
    const Case cases[] = {{1500, 1, 150}, {1500, 3, 450}, {-1500, 1, 150},
                          {40, 1, 10},    {0, 2, 20},     {149.9, 1, 10},
                          {150, 1, 20},   {250, 1, 30},   {1049, 10, 1000}};
    for (const auto& c : cases) {
        EXPECT_EQ(match::goalPoints(c.vx, c.multiplier), c.points) << c.vx << " x" << c.multiplier;
    }
}

TEST(CrowdSound, ByCrowdSizeAndNeverTheSameFewTwiceInARow) {
    using core::Sound;
    int last = 0;
    // Stands in for the random source and ignores the range it is given, so the test decides which
    // variant is drawn.
    auto fixed = [](int value) { return [value](int, int) { return value; }; };
    EXPECT_EQ(match::crowdSound(2, last, fixed(1)), Sound::crowdClapJustOne);
    EXPECT_EQ(match::crowdSound(3, last, fixed(2)), Sound::crowdClapVeryFewB);
    EXPECT_EQ(last, 2);
    // The draw of 2 equals the remembered 2, so variant 3 is taken and remembered. That is why the
    // next draw of 3 must move on as well.
    EXPECT_EQ(match::crowdSound(6, last, fixed(2)), Sound::crowdCheerVeryFew);  // moved on
    EXPECT_EQ(match::crowdSound(6, last, fixed(3)), Sound::crowdClapVeryFewA);  // 3 wraps to 1
    EXPECT_EQ(match::crowdSound(19, last, fixed(2)), Sound::crowdCheerFew);
    EXPECT_EQ(match::crowdSound(20, last, fixed(3)), Sound::crowdCheerMedium);
    EXPECT_EQ(match::crowdSound(60, last, fixed(1)), Sound::crowdClapALot);
}

// A match past its level start, with the whole goal mouth as the target.
struct ScoringTest : ::testing::Test, MatchFixture {
    ScoringTest() {
        // The name has to be in the record before the last life is lost, or the match would end in
        // the name overlay.
        writeOptions([](core::OptionsRecord& r) { r.set("username", "tester"); });
        enterMatch();
        runFor(1100);
        m().parts->features.target = {.targetAreaActive = true,
                                      .targetAreaLeft = 870,
                                      .targetAreaTop = 84,
                                      .targetAreaBottom = 464};
    }
    // Starts 20 units left of the target's edge at 870 and between its top and bottom, so a few
    // frames carry it in.
    match::Ball& shotAtGoal(double vx = 1500) { return addBall(850, 250, vx, 0); }
    match::Ball& shotWide() { return addBall(0, 250, -1500, 0); }
    // A ball lying on the grass after a kick, with the countdown digit every ball carries.
    match::Ball& lyingStill() {
        match::Ball& b = addBall(400, 445);
        b.wasHitByLeg = true;
        b.crateText = b.own(m().group.newText({.text = " ", .size = 20}));
        return b;
    }
};

TEST_F(ScoringTest, AGoalScoresCountsAndStartsTheNextLevel) {
    // With a single ball in the level, this one goal also completes it.
    m().state.numOfBallsInLevel = 1;
    const int crowd = m().state.noOfGuys;
    shotAtGoal();
    frames(3);
    EXPECT_EQ(m().score, 150);
    EXPECT_EQ(m().goalsScored, 1);
    EXPECT_EQ(m().state.coins, 1);
    EXPECT_EQ(m().state.multiplier, 1);
    EXPECT_EQ(m().state.noOfGuys, crowd + 1);
    EXPECT_EQ(m().parts->hud.scoreText->text(), "Score 150");
    EXPECT_TRUE(m().balls.empty());  // fading, no longer listed
    runFor(1000 + 250);
    EXPECT_EQ(m().levelNo, 2);
    EXPECT_EQ(m().state.levelsCompleted, 1);
    EXPECT_EQ(m().lives, 3);
}

TEST_F(ScoringTest, TheMultiplierStopsAtTenWhileTheCoinBonusGoesOn) {
    m().state.numOfBallsInLevel = 12;
    for (int i = 0; i < 12; ++i) {
        shotAtGoal();
        frames(3);
    }
    EXPECT_EQ(m().state.multiplier, 10);
    EXPECT_EQ(m().state.realMultiplier, 12);
    // One coin for each of the 12 goals, plus two bonuses of 5, makes 22.
    EXPECT_EQ(m().state.coins, 12 + 5 + 5);
    runFor(400);
    for (int n = 2; n <= 10; ++n) {
        EXPECT_EQ(m().parts->hud.multiplierImgArray[n]->alpha, n == 10 ? 1 : 0) << n;
    }
    shotWide();
    frames(3);
    EXPECT_EQ(m().state.multiplier, 0);
    EXPECT_EQ(m().parts->hud.multiplierImgArray[10]->alpha, 0);
}

TEST_F(ScoringTest, AMultiballLevelNeedsOneGoalAndEveryMissCostsALife) {
    m().state.numOfBallsInLevel = 3;
    shotWide();
    shotAtGoal();
    shotWide();
    frames(3);
    // The two misses beside the goal cost nothing, and the level still advances.
    runFor(2000);
    EXPECT_EQ(m().lives, 3);
    EXPECT_EQ(m().levelNo, 2);

    m().state.numOfBallsInLevel = 3;
    for (int i = 0; i < 3; ++i) shotWide();
    frames(3);
    runFor(1000);
    // Three misses in one level take a single life, from 3 to 2.
    EXPECT_EQ(m().lives, 2);
    EXPECT_EQ(m().levelNo, 2);  // played again
    EXPECT_EQ(m().parts->hud.lifeIcons[3]->alpha, 0);
}

TEST_F(ScoringTest, ADeadBallCountsDownToAMissUnlessItMovesAgain) {
    m().state.numOfBallsInLevel = 1;
    match::Ball& still = lyingStill();
    runFor(500);
    ASSERT_EQ(still.countdown, 3);
    EXPECT_EQ(still.crateText->text(), "3");
    runFor(2000);
    EXPECT_EQ(still.crateText->text(), "1");
    // Empties the recorded sounds, so that the check below sees just those of the ball's end.
    takeSounds();
    runFor(1600);             // the "1" fades, then the ball fades out
    EXPECT_EQ(m().lives, 2);  // a miss after 3, 2, 1, without the miss sound
    for (const auto& name : takeSounds()) EXPECT_NE(name, "miss");
    EXPECT_EQ(m().state.multiplier, 0);

    match::Ball& rolling = lyingStill();
    runFor(500);
    ASSERT_EQ(rolling.countdown, 3);
    // Movement during the countdown cancels it: the value returns to -1, which stands for no
    // countdown, and the ball stays uncounted.
    m().world->setLinearVelocity(rolling.body, 300, 0);
    runFor(700);
    EXPECT_EQ(rolling.countdown, -1);
    EXPECT_FALSE(rolling.counted);
    EXPECT_EQ(m().lives, 2);
}

TEST_F(ScoringTest, ABallBlockedByTheGoalieIsAMissTwoSecondsLater) {
    m().state.numOfBallsInLevel = 1;
    match::Ball& b = addBall(600, 445);
    b.wasHitByLeg = true;
    platform::PostSolveContact c;
    c.a = {.body = b.body, .myName = "ball"};
    c.b = {.body = {}, .myName = "obstacleLeg"};
    // The contact is handed over directly, so no real goalie has to be steered into the ball.
    m().parts->scoring.onCollisionGeneric(c);
    EXPECT_TRUE(b.doNotCountdown);
    runFor(1900);
    EXPECT_EQ(b.countdown, -1);  // never a dead ball
    EXPECT_FALSE(b.counted);
    // The first 200 ms pass the two-second mark at 2000 ms, and the rest leaves time for the miss
    // to take effect.
    runFor(200 + 600 + 250);
    EXPECT_EQ(m().lives, 2);
    EXPECT_EQ(m().levelNo, 1);
}

TEST_F(ScoringTest, TheLastLifeEndsTheMatchWithTheGameOverOverlay) {
    m().lives = 1;
    m().state.numOfBallsInLevel = 1;
    shotWide();
    frames(3);
    runFor(600);
    EXPECT_EQ(m().lives, 0);
    EXPECT_EQ(runtime->scenes().overlayName(), "");
    runFor(1600);
    EXPECT_EQ(runtime->scenes().overlayName(), "gameover");
}

TEST_F(ScoringTest, WithoutANameTheMatchAsksForOneInstead) {
    // Replaces the name written by the fixture after the match has begun, so the overlay depends
    // on the record as it stands at the end.
    writeOptions();  // "*none"
    m().lives = 1;
    m().state.numOfBallsInLevel = 1;
    shotWide();
    frames(3);
    runFor(2200);
    EXPECT_EQ(runtime->scenes().overlayName(), "name");
}

}  // namespace

}  // namespace scoring_test
