// Balls: their record, the seven throw types, blinking, the hover's force timer, the ball's own
// contact rules, the goalie's throw and removal while things are pending.
#include "match/force_timing.h"
#include "match/goalie_play.h"
#include "match/match_timers.h"
#include "match_play_fixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace match_balls_test {

namespace {

using match::Ball;
using match::ThrowArgs;
using match_test::PlayFixture;
using platform::kFrameMs;

// Read from the physics body, not the image. Y grows downwards, so a falling ball has a positive
// y.
platform::PhysicsVec velocity(PlayFixture& f, const Ball& b) {
    return f.m().world->linearVelocity(b.body);
}
// A delayed ball is held as a static body until its release, so the tests below use this to tell
// waiting from thrown.
bool isStatic(PlayFixture& f, const Ball& b) {
    return f.m().world->type(b.body) == platform::BodyType::Static;
}

TEST(MatchBalls, TheBlinkScheduleShortensEachShownSpanToReleaseAfter1539Ms) {
    const std::vector<double> spans = match::blinkShownSpans(500);
    const std::vector<double> expected = {90, 300, 180, 108, 64.8, 38.88, 23.328, 13.9968};
    ASSERT_EQ(spans.size(), expected.size());
    for (std::size_t i = 0; i < spans.size(); ++i) EXPECT_NEAR(spans[i], expected[i], 1e-9) << i;
    EXPECT_NEAR(match::blinkReleaseMs(500), 1539.0048, 1e-9);
    // A short period ends with the first blink.
    EXPECT_EQ(match::blinkShownSpans(16), std::vector<double>{90});
}

// Each row gets a fresh fixture, so the counts of balls played and thrown in start from nothing
// and must be exactly 1.
TEST(MatchBalls, EachThrowTypeEntersWhereAndHowItsTypeSays) {
    struct Case {
        const char* type;
        double x, y;
        bool rotated;
        std::vector<std::string> sounds;
        int vxSign, vySign;  // the first movement after two frames
        bool doCheckOOB;
        const char* image;
    };
    const Case cases[] = {
        {"hoverPhysics", 180, 235, true, {}, 0, +1, true, "ball.png"},
        {"throwleft", 610, 50, true, {}, 0, +1, true, "ball.png"},
        {"throwFromGoal", 1020, 50, true, {"balljump"}, -1, -1, false, "ball.png"},
        {"bigBall", 310, -100, true, {}, -1, +1, true, "ball-big.png"},
        {"falldownNearHead", 180, 235, true, {}, 0, +1, true, "ball.png"},
        {"falldownHighAboveHead", 170, 135, true, {}, 0, +1, true, "ball.png"},
    };
    // Speeds from -1 to 1 count as no movement, so a slight sideways drift does not fail the rows
    // that expect 0.
    auto sign = [](double v) { return v > 1 ? 1 : v < -1 ? -1 : 0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        PlayFixture f;
        Ball* b = f.throwBall(c.type);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(f.m().balls.size(), 1u);
        const platform::Image& img = *b->image.get();
        EXPECT_EQ(img.file(), c.image);
        EXPECT_TRUE(img.isVisible) << "shown at once";
        EXPECT_NEAR(img.x, c.x, 1e-3);
        EXPECT_NEAR(img.y, c.y, 1e-3);
        EXPECT_GE(img.rotation, 1);
        EXPECT_LE(img.rotation, 45);
        EXPECT_EQ(img.rotation, std::round(img.rotation));
        EXPECT_EQ(b->doCheckOOB, c.doCheckOOB);
        // Taken before any frame runs, so these are the sounds of the throw itself.
        EXPECT_EQ(f.takeSounds(), c.sounds);
        f.frames(2);
        const platform::PhysicsVec v = velocity(f, *b);
        EXPECT_EQ(sign(v.x), c.vxSign) << v.x;
        EXPECT_EQ(sign(v.y), c.vySign) << v.y;
        EXPECT_EQ(f.m().ballsPlayed, 1);
        EXPECT_EQ(f.m().state.numOfBallsThrownIn, 1);
    }
    PlayFixture f;
    EXPECT_EQ(f.throwBall("curveball"), nullptr) << "an unknown type throws nothing";
    EXPECT_TRUE(f.m().balls.empty());
}

TEST(MatchBalls, AThrowFromTheGoalCrossesThePitchIntoTheStrikersReach) {
    PlayFixture f;
    Ball& b = *f.throwBall("throwFromGoal");
    EXPECT_DOUBLE_EQ(b.referenceToShadow->x, 960) << "the shadow waits at the goal";
    f.frames(1);
    // (-55, -30) for one step on 0.14 kg: about 590 units a second to the left.
    EXPECT_NEAR(velocity(f, b).x, -589, 2);
    // It flies over the crossbar and comes down on the grass in front of the striker.
    double landedAt = 0;
    // A landedAt of 0 means not landed yet. If the ball never gets below y 400 within 120 frames
    // it stays 0 and fails the lower bound below.
    for (int i = 0; i < 120 && landedAt == 0; ++i) {
        f.frames(1);
        if (b.image->y > 400) landedAt = b.image->x;
    }
    EXPECT_GT(landedAt, 100);
    EXPECT_LT(landedAt, 280);
}

TEST(MatchBalls, APinBallAppearsAfter10MsRestingOnItsPin) {
    PlayFixture f;
    Ball& b = *f.throwBall("pin");
    EXPECT_FALSE(b.image->isVisible);
    EXPECT_EQ(b.image->rotation, 0) << "a pin ball is not turned";
    // The pin and the ball's place are checked only after this wait, because the ball is still
    // hidden when throwBall returns.
    f.runFor(10);
    ASSERT_TRUE(b.image->isVisible);
    ASSERT_TRUE(b.referenceToPin);
    EXPECT_NEAR(b.image->x, 185, 1e-3);
    EXPECT_NEAR(b.image->y, 410, 1);
    EXPECT_NEAR(b.referenceToPin->x, 185, 1e-3);
    EXPECT_NEAR(b.referenceToPin->y, 443, 1);
    f.runFor(1500);
    EXPECT_NEAR(b.image->x, 185, 1) << "it stays on the pin";
    EXPECT_NEAR(b.image->y, 410, 4);

    // A fading ball passes through the pin.
    b.image->alpha = 0.5;
    // A ball at rest may be asleep in the physics world, and changing the image's opacity does not
    // touch its body. Waking it makes the world look at the contact with the pin again.
    f.m().world->setAwake(b.body, true);
    f.runFor(500);
    EXPECT_GT(b.image->y, 430);
}

TEST(MatchBalls, ADelayedBallHangsInPlaceBlinkingUntilItsRelease) {
    PlayFixture f;
    Ball& b = *f.throwBall("throwleft", {.delayed = true});
    EXPECT_TRUE(isStatic(f, b));
    // The shown and hidden spans alternate; record when the opacity changes.
    std::vector<double> changes;
    double alpha = b.image->alpha;
    // The 2500 ms limit ends the loop if the ball is never released; the checks on the release
    // time then fail.
    while (isStatic(f, b) && f.sinceMark() < 2500) {
        f.frames(1);
        if (b.image->alpha != alpha) {
            alpha = b.image->alpha;
            changes.push_back(f.sinceMark());
        }
        if (isStatic(f, b)) {
            EXPECT_NEAR(b.image->x, 610, 1e-3);
            EXPECT_NEAR(b.image->y, 50, 1e-3);
        }
    }
    const double released = f.sinceMark();
    EXPECT_EQ(changes.size(), 16u) << "eight times hidden and shown again";
    // Every span ends on the first frame at or after its due time; chained waits may each add
    // up to a frame.
    double due = 0;
    // Change i ends span i, with shown and hidden spans taking turns: the first changes are due at
    // 90, 180, 480 and 570 ms.
    std::size_t i = 0;
    for (double shown : match::blinkShownSpans(500)) {
        for (double span : {shown, match::kBlinkHiddenMs}) {
            due += span;
            // The count above is only an EXPECT, so the test goes on after a mismatch and must not
            // read past the recorded changes.
            if (i < changes.size()) {
                EXPECT_GE(changes[i], due - 1e-6) << i;
                EXPECT_LE(changes[i], due + (i + 1) * kFrameMs + 1e-6) << i;
            }
            ++i;
        }
    }
    EXPECT_GE(released, 1539);
    // Sixteen chained waits may each run over by up to a frame, and one more frame is allowed for
    // the release.
    EXPECT_LE(released, 1539 + 17 * kFrameMs);
    EXPECT_EQ(b.image->alpha, 1);
    f.frames(1);
    EXPECT_LT(velocity(f, b).x, 0) << "thrown towards the striker";
    EXPECT_LT(velocity(f, b).y, 0);
    // The only sound since the throw began: a delayed ball is silent while it blinks.
    EXPECT_EQ(f.takeSounds(), std::vector<std::string>{"ballThrown"});
}

// The 5000 ms pause alone is longer than the whole blink schedule, so a timer that ran on would
// release the ball. Unpaused time is 1000 ms before the pause, short of the 1539 needed, and 1800
// ms at the end, which is past it.
TEST(MatchBalls, APauseStopsTheBlinking) {
    PlayFixture f;
    Ball& b = *f.throwBall("falldownNearHead", {.delayed = true});
    f.runFor(1000);
    f.pause();
    f.runFor(5000);
    EXPECT_TRUE(isStatic(f, b));
    f.resume();
    f.runFor(800);
    EXPECT_FALSE(isStatic(f, b));
    EXPECT_EQ(b.image->alpha, 1);
}

// With a period of 2000, the rest after a push is 2000 minus the unpaused time since that push. In
// the third row that is 2000 - (9000 - 5000 - 3000) = 1000, and the pending timer's 999 is not
// used. Before the first push there is no push to count from, so the pending timer's rest is taken
// as it is. Resuming adds the length of the pause to elapsedTime: 3000 + (9500 - 9000) = 3500.
TEST(MatchBalls, TheForceTimerCountsOnlyUnpausedTimeTowardsEachPush) {
    // pauseTimer and resumeTimer's arithmetic, as a table of clock readings.
    struct Case {
        const char* what;
        double forceTime, elapsed, pauseAt, pendingLeft, resumeAt, remaining, elapsedAfter;
    };
    const Case cases[] = {
        {"before the first push the pending timer's rest counts", 0, 0, 700, 1300, 4000, 1300,
         3300},
        {"after a push the period runs from the push", 5000, 0, 5600, 1400, 9000, 1400, 3400},
        {"an earlier pause since the push is not counted", 5000, 3000, 9000, 999, 9500, 1000, 3500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        match::ForceTimer t;
        // Reset comes first, as the row's values then replace what it set up.
        match::forceTimerReset(t, 2000);
        t.forceTime = c.forceTime;
        t.elapsedTime = c.elapsed;
        match::forceTimerPaused(t, c.pauseAt, c.pendingLeft);
        EXPECT_DOUBLE_EQ(t.pauseTime, c.pauseAt);
        EXPECT_DOUBLE_EQ(t.remainingTime, c.remaining);
        EXPECT_DOUBLE_EQ(match::forceTimerResumed(t, c.resumeAt), c.remaining);
        EXPECT_DOUBLE_EQ(t.elapsedTime, c.elapsedAfter);
    }
}

TEST(MatchBalls, AHoveringBallIsPushedEvery2000MsOfUnpausedTime) {
    PlayFixture f;
    Ball& b = *f.throwBall("hoverPhysics");
    ASSERT_TRUE(b.forceTimer.timerExists);
    ASSERT_TRUE(b.arrowUp && b.arrowUpRed);
    EXPECT_DOUBLE_EQ(b.arrowUp->y, 466);
    // Paused twice before the first push and once between the first and the second.
    std::vector<match_test::TimedSound> sounds = f.play(500);
    f.pause();
    f.play(3000);
    f.resume();
    auto more = f.play(700);
    f.pause();
    f.play(1234);
    f.resume();
    auto rest = f.play(2500);
    f.pause();
    f.play(777);
    f.resume();
    // The first push comes 800 ms into the previous stretch, which leaves 1700 ms of the next
    // period run before the last pause. The second push is therefore due 300 ms into this one, at
    // 9011 on the clock that also counts pauses.
    auto last = f.play(1200);
    for (auto* part : {&more, &rest, &last})
        sounds.insert(sounds.end(), part->begin(), part->end());
    const std::vector<double> pushes = PlayFixture::timesOf(sounds, "ballThrown");
    // Unpaused time: 500 + 700 + 800 = 2000 at the first push (3000 + 1234 paused before it);
    // the second 2000 later, after 777 more paused.
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_NEAR(pushes[0], 2000 + 3000 + 1234, kFrameMs + 1e-6);
    EXPECT_NEAR(pushes[1], pushes[0] + 2000 + 777, kFrameMs + 1e-6);
}

TEST(MatchBalls, AHoveringBallTouchedByTheLegStopsDeadAndLosesItsSignsAndPushes) {
    PlayFixture f;
    // Hovering just in front of the foot, where the swing meets it.
    Ball& b = *f.throwBall("hoverPhysics", {.x = 150, .y = 430});
    // Well short of the first push at 2000 ms, so the timer is still pending when the leg arrives.
    f.runFor(300);
    ASSERT_TRUE(b.forceTimer.timerExists);
    f.kick(300);
    f.runFor(400);
    EXPECT_FALSE(b.forceTimer.timerExists);
    EXPECT_FALSE(b.arrowUp);
    EXPECT_FALSE(b.arrowUpRed);
    // 3000 ms is longer than one period, so a timer that had survived the touch would be heard.
    EXPECT_TRUE(PlayFixture::timesOf(f.play(3000), "ballThrown").empty()) << "no more pushes";
}

// The falling ball starts about 100 above the hovering one and almost in line with it, so they
// meet within the 1000 ms, before any push is due. No leg is involved: wasHitByLeg is also set on
// both balls when they touch each other.
TEST(MatchBalls, ABallTouchedByAnotherKeepsMovingButLosesItsPushes) {
    PlayFixture f;
    Ball& hover = *f.throwBall("hoverPhysics");
    Ball& falling = *f.throwBall("falldownHighAboveHead");
    f.runFor(1000);
    EXPECT_TRUE(hover.wasHitByLeg);
    EXPECT_FALSE(hover.forceTimer.timerExists);
    EXPECT_FALSE(hover.arrowUp);
    EXPECT_TRUE(falling.wasHitByLeg);
}

TEST(MatchBalls, ContactsWithAFadingBallAreIgnored) {
    PlayFixture f;
    Ball& lower = f.addBall(300, 300);
    // Static, so the lower ball stays in the way. Without the fading rule the upper one, placed
    // straight above it, would be stopped near y 300 and not get past 400.
    f.m().world->setType(lower.body, platform::BodyType::Static);
    lower.image->alpha = 0.5;
    Ball& upper = *f.throwBall("falldownNearHead", {});
    f.m().world->setTransform(upper.body, 300, 200, 0);
    f.runFor(800);
    EXPECT_GT(upper.image->y, 400) << "it fell through the fading ball";
    EXPECT_FALSE(upper.wasHitByLeg);
}

TEST(MatchBalls, OnlyTheFirstBallMadeAfterTheBoosterIsArmedBurns) {
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "big" : "normal");
        PlayFixture f;
        f.m().flags.flagNextBallBoosts = true;
        // With two balls in the level, one is still to come after the first throw, which is why
        // the flag stays set. The flag alone therefore cannot be what keeps the second ball from
        // burning.
        f.m().state.numOfBallsInLevel = 2;
        Ball& first = *f.throwBall(big ? "bigBall" : "falldownNearHead");
        EXPECT_TRUE(first.onFire);
        // A burning ball is not marked as big even when thrown as one; only its image differs. The
        // second ball, not on fire, gets the mark again.
        EXPECT_FALSE(first.bigBall);
        EXPECT_EQ(first.image->file(), big ? "ball-bigboost.png" : "ballboost.png");
        EXPECT_TRUE(f.m().flags.aBoosterWasUsed);
        EXPECT_TRUE(f.m().flags.flagNextBallBoosts) << "one more ball of the level to come";
        Ball& second = *f.throwBall(big ? "bigBall" : "falldownNearHead");
        EXPECT_FALSE(second.onFire);
        EXPECT_EQ(second.bigBall, big);
    }
}

TEST(MatchBalls, TheGoalieThrowsFromItsHand) {
    PlayFixture f;
    match::Goalie& g = f.goalieAt(700);
    f.frames(1);
    EXPECT_EQ(f.takeSounds(), std::vector<std::string>{});
    match::goalieThrow(f.m(), f.m().group, -30, -60, 0, 15);
    EXPECT_EQ(f.takeSounds(), std::vector<std::string>{"goalieThrowsBall"});
    ASSERT_TRUE(f.m().sprites.heldBall);
    EXPECT_EQ(f.m().sprites.heldBall->alpha, 1);
    EXPECT_EQ(f.m().world->type(g.legBody), platform::BodyType::Static);
    // Noted before the swing, since the arm moves while the throw runs and the ball's place is
    // checked against where it began.
    const double armX = g.arm->x, armTop = g.arm->y;
    f.runFor(180);
    // From here the thrown ball replaces the one in the hand, whose opacity drops to 0. The leg,
    // static during the throw, is dynamic again by 750 ms.
    ASSERT_EQ(f.m().balls.size(), 1u);
    const Ball& b = *f.m().balls.front();
    // Made where the swinging arm has got to by then.
    EXPECT_NEAR(b.image->x, armX - 60, 10);
    EXPECT_NEAR(b.image->y, armTop, 15);
    EXPECT_EQ(f.m().sprites.heldBall->alpha, 0);
    f.runFor(570);
    EXPECT_EQ(f.m().world->type(g.legBody), platform::BodyType::Dynamic);
    EXPECT_NEAR(g.arm->rotation, 0, 1);

    PlayFixture none;
    match::goalieThrow(none.m(), none.m().group, -30, -60, 0, 0);
    // Far longer than the 180 ms within which a goalie's ball appears above.
    none.runFor(1000);
    EXPECT_TRUE(none.m().balls.empty()) << "no goalie, no throw";
}

// Each row removes the ball at a different stage: a pin ball before its 10 ms wait is over, two
// delayed balls in the middle of blinking, a hovering ball halfway to its first push, and a big
// ball straight after the throw.
TEST(MatchBalls, ABallRemovedWithSomethingPendingNeverActsAgain) {
    struct Case {
        const char* type;
        bool delayed;
        double removeAfterMs;
    };
    for (const Case c :
         {Case{"pin", false, 0}, Case{"throwleft", true, 400}, Case{"hoverPhysics", true, 100},
          Case{"hoverPhysics", false, 1000}, Case{"bigBall", false, 0}}) {
        SCOPED_TRACE(std::string(c.type) + (c.delayed ? " delayed" : ""));
        PlayFixture f;
        // Counted before the throw, so that anything the ball added, such as its shadow, arrows,
        // pin or body, shows up as a difference if removal leaves it behind.
        const std::size_t objectsBefore = f.displayObjectCount();
        const std::size_t bodiesBefore = f.m().world->bodyCount();
        Ball* b = f.throwBall(c.type, {.delayed = c.delayed});
        f.runFor(c.removeAfterMs);
        match::removeBall(f.m(), *b);
        EXPECT_TRUE(f.m().balls.empty());
        // Clears the sounds made up to the removal, so that what play returns comes from
        // afterwards. Its 5000 ms outlast both the blink schedule and two push periods.
        f.takeSounds();
        EXPECT_TRUE(f.play(5000).empty());
        EXPECT_EQ(f.displayObjectCount(), objectsBefore);
        EXPECT_EQ(f.m().world->bodyCount(), bodiesBefore);
    }
}

}  // namespace

}  // namespace match_balls_test
