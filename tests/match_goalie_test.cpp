// The goalie: its pieces, entrance and exit, standing up and its behaviours' timings.
#include "match/goalie_moves.h"
#include "match/goalie_play.h"
#include "match_play_fixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace match_goalie_test {

namespace {

using match::Goalie;
using match_test::PlayFixture;
using platform::kFrameMs;

// The leg is brought by whole turns to an angle within half a turn of upright: 540 becomes 180 and
// -720 becomes 0. The other pieces gain a single turn when they are below -180, so -720 becomes
// only -360, and large positive angles such as 540 stay as they are.
TEST(MatchGoalie, StandingUpTurnsTheLegTheShortWayAndTheOtherPiecesByOneTurnAtMost) {
    struct Case {
        double in, leg, piece;
    };
    for (const Case c : {Case{200, -160, 200}, Case{-200, 160, 160}, Case{540, 180, 540},
                         Case{-720, 0, -360}, Case{-181, 179, 179}, Case{90, 90, 90}}) {
        EXPECT_DOUBLE_EQ(match::standUpLegRotation(c.in), c.leg) << c.in;
        EXPECT_DOUBLE_EQ(match::standUpPieceRotation(c.in), c.piece) << c.in;
    }
}

// The two looks differ in their image files only. Body names, joints and mirroring must be the
// same, so that code which finds the pieces by name works for either goalie.
TEST(MatchGoalie, PiecesAreMadeInEitherLookWithTheirBodiesAndJoints) {
    for (const bool evil : {false, true}) {
        SCOPED_TRACE(evil ? "evil" : "standard");
        PlayFixture f;
        // The look is chosen when the pieces are made, so the flag has to be set before goalieAt.
        f.m().flags.useEvilGoalie = evil;
        Goalie& g = f.goalieAt(700);
        EXPECT_TRUE(f.m().flags.goalie1Exists);
        EXPECT_EQ(g.leg->file(), evil ? "evilleg.png" : "legonly-goalie-brazilgoalie.png");
        EXPECT_EQ(g.arm->file(), evil ? "evilarm.png" : "arm-brazilgoalie.png");
        EXPECT_EQ(g.head->file(), evil ? "evilhead-norm.png" : "head.png");
        EXPECT_TRUE(g.leg->flipX);
        EXPECT_FALSE(g.arm->flipX);
        EXPECT_TRUE(g.head->flipX);
        platform::PhysicsWorld& w = *f.m().world;
        EXPECT_EQ(w.myName(g.legBody), "obstacleLeg");
        EXPECT_EQ(w.myName(g.armBody), "obstacleArm");
        EXPECT_EQ(w.myName(g.headBody), "obstacleHead");
        EXPECT_TRUE(w.isValid(f.m().bodies.myJoint2));
        EXPECT_TRUE(w.isValid(f.m().bodies.myJoint3));
        EXPECT_NEAR(g.arm->y, 275, 1e-3) << "the arm hangs 40 below the top point";
        f.runFor(1000);
        EXPECT_NEAR(g.leg->y, 235, 3) << "it stands on the grass";
        EXPECT_NEAR(g.leg->rotation, 0, 1);
    }
}

// The returned time is the entry time plus 110 ms, as in 1000 + 110 = 1110. An entry time of 0
// counts as 300, which gives 410. Goalie kinds and the used flags are looked up by level number,
// here 6 for the level before and 7 for the new one.
TEST(MatchGoalie, EnteringWalksACopyInAndTellsWhenTheGoalieStandsReady) {
    struct Case {
        const char* what;
        double entry;
        std::string previousKind, newKind;
        double ready;
    };
    for (const Case& c : {Case{"first level", 1000, "", "", 1110},
                          Case{"no goalie before", 500, "standard", "standard", 610},
                          Case{"another kind, no entry time", 0, "evilGoalie", "", 410}}) {
        SCOPED_TRACE(c.what);
        PlayFixture f;
        f.m().levelNo = 7;
        if (!c.previousKind.empty()) f.m().levelGoalieKind[6] = c.previousKind;
        if (!c.newKind.empty()) f.m().levelGoalieKind[7] = c.newKind;
        const std::size_t before = f.displayObjectCount();
        const double ready =
            match::goalieEnter(f.m(), f.m().group, c.entry, 1090, 640, "standard", 6, 7);
        EXPECT_DOUBLE_EQ(ready, c.ready);
        EXPECT_TRUE(f.m().levelGoalieUsed[7]);
        // Stops 111 ms short of the ready time, 999 ms in the first case, when only the walking
        // copies are on the field. The second wait makes up those 111 ms and adds a frame for
        // rounding.
        f.runFor(ready - 111);
        EXPECT_FALSE(f.m().flags.goalie1Exists) << "still walking in";
        EXPECT_EQ(f.displayObjectCount(), before + 4) << "leg, arm, head and shadow copies";
        f.runFor(111 + kFrameMs);
        ASSERT_TRUE(f.m().flags.goalie1Exists);
        EXPECT_NEAR(f.m().goalie->leg->x, 640, 1);
        // The copies are deleted a frame after the real goalie appears. Its leg, arm, head and
        // shadow then take their place in the count, so the total is again four more than before.
        f.frames(1);
        EXPECT_EQ(f.displayObjectCount(), before + 4) << "the copies gave way to the goalie";
    }
}

// With a goalie already standing, goalieEnter slides the existing pieces instead of making new
// ones. The reference taken before the call stays valid, and the object count must not change at
// any point checked.
TEST(MatchGoalie, AGoalieOnTheFieldIsMovedToItsNewPlaceWithin211Ms) {
    PlayFixture f;
    Goalie& g = f.goalieAt(640);
    f.runFor(500);
    const std::size_t before = f.displayObjectCount();
    EXPECT_DOUBLE_EQ(match::goalieEnter(f.m(), f.m().group, 0, 1090, 790, "standard", 3, 4), 310);
    // The move begins after 10 ms and needs up to 201 ms, well inside the 310 ms reported as the
    // ready time.
    f.runFor(10 + 201 + kFrameMs);
    EXPECT_NEAR(g.leg->x, 790, 1);
    EXPECT_NEAR(g.head->x, 790, 1);
    EXPECT_EQ(f.displayObjectCount(), before) << "no copy walked in";
}

// An angle of 200 is rewritten as -160, the same pose, so that the turn to 0 covers 160 degrees
// and not 200.
TEST(MatchGoalie, AGoalieSpunTo200DegreesStandsUpTurningFromMinus160ToZero) {
    PlayFixture f;
    Goalie& g = f.goalieAt(700);
    // Body and image are both turned by hand, because no frame runs before the stand-up to bring
    // one in line with the other.
    f.m().world->setAngle(g.legBody, 200);
    g.leg->rotation = 200;
    match::goalieStandUp(f.m(), 700);
    EXPECT_DOUBLE_EQ(g.leg->rotation, -160);
    double last = -160;
    // Checked on every frame, the angle may only rise towards 0, with one degree of slack, and may
    // not overshoot it by more than half a degree. A turn the long way round or a snap back to 200
    // would fail here.
    for (int i = 0; i < 14; ++i) {
        f.frames(1);
        EXPECT_GE(g.leg->rotation, last - 1) << "no jump in its rotation";
        EXPECT_LE(g.leg->rotation, 0.5);
        last = g.leg->rotation;
    }
    EXPECT_NEAR(g.leg->rotation, 0, 1);
    EXPECT_NEAR(g.leg->y, 235, 2);
}

// myJoint2 ties the head on. The stand-up has to bring the loose head back over the leg and store
// a new valid joint under the same name.
TEST(MatchGoalie, AStandUpMendsABrokenNeck) {
    PlayFixture f;
    Goalie& g = f.goalieAt(700);
    // The joint goes first so that the force moves the head alone and does not drag the leg with
    // it.
    f.m().world->destroyJoint(f.m().bodies.myJoint2);  // a hard headshot
    f.m().world->applyForce(g.headBody, 300, -300, g.head->x, g.head->y);
    f.runFor(300);
    ASSERT_FALSE(f.m().world->isValid(f.m().bodies.myJoint2));
    match::goalieStandUp(f.m(), 700);
    f.runFor(201 + kFrameMs);
    EXPECT_TRUE(f.m().world->isValid(f.m().bodies.myJoint2));
    EXPECT_NEAR(g.head->x, 700, 1);
}

// The last argument is the entry height. 300 is below the standing line of 235 and must be raised
// to it, while -350 is above the top of the screen and is kept, so the goalie drops once its
// bodies exist.
TEST(MatchGoalie, WalkingInNeverStandsBelowTheStandingLineAndAHighEntryFallsOntoThePitch) {
    for (const double y : {300.0, -350.0}) {
        SCOPED_TRACE(y);
        PlayFixture f;
        match::goalieEnter(f.m(), f.m().group, 500, 1090, 640, "standard", 0, 1, y);
        f.runFor(10 + kFrameMs);
        f.runFor(500);
        ASSERT_TRUE(f.m().goalie);
        EXPECT_LE(f.m().goalie->leg->y, 235 + 1);
        // Time for the fall from the high entry; the low entry already stands and must simply stay
        // there.
        f.runFor(2500);
        EXPECT_NEAR(f.m().goalie->leg->y, 235, 3) << "on the pitch";
    }
}

// The goalie stops existing for the match at once: its flag, its pointer and its three bodies go
// inside the call, the shadow having no body. What is seen walking off is a set of plain copies
// that cannot touch a ball.
TEST(MatchGoalie, LeavingWalksOffAndTakesThePiecesApart) {
    PlayFixture f;
    f.goalieAt(640);
    const std::size_t bodies = f.m().world->bodyCount();
    const std::size_t objects = f.displayObjectCount();
    match::goalieLeave(f.m(), f.m().group, "standard");
    EXPECT_FALSE(f.m().flags.goalie1Exists);
    EXPECT_FALSE(f.m().goalie);
    EXPECT_EQ(f.m().world->bodyCount(), bodies - 3);
    // The old images are deleted by the next frame, so counting earlier could find pieces and
    // copies together.
    f.frames(1);
    EXPECT_EQ(f.displayObjectCount(), objects) << "four copies in place of the four pieces";
    f.runFor(500 + kFrameMs);
    EXPECT_EQ(f.displayObjectCount(), objects - 4) << "the copies are gone at the right edge";
    match::goalieLeave(f.m(), f.m().group, "standard");  // nothing on the field: nothing
}

// The clock of the expected times runs on through the pause, while the jump's own timer does not.
// Play before the pause lasts 1000 ms, so the second jump is due 1000 ms after the resume, at 2000
// + 3000, and the third at 4000 + 3000. The run ends at 7100, just past it.
TEST(MatchGoalie, TheJumpRepeatsEvery2000MsOfUnpausedTimeAndLandsOnTheGrass) {
    PlayFixture f;
    Goalie& g = f.goalieAt(260);
    f.runFor(300);
    f.mark();
    match::goalieJump(f.m(), -430);
    EXPECT_TRUE(f.m().timers.obstacleLegTimerExists());
    auto sounds = f.play(500);
    EXPECT_LT(g.leg->y, 200) << "in the air";
    auto second = f.play(500);
    sounds.insert(sounds.end(), second.begin(), second.end());
    f.pause();
    f.play(3000);
    f.resume();
    auto rest = f.play(3100);
    sounds.insert(sounds.end(), rest.begin(), rest.end());
    const std::vector<double> jumps = PlayFixture::timesOf(sounds, "goalieJumps");
    ASSERT_EQ(jumps.size(), 3u);
    EXPECT_NEAR(jumps[0], kFrameMs, 1e-6) << "the first jump at once, heard in the first frame";
    EXPECT_NEAR(jumps[1], 2000 + 3000, kFrameMs + 1e-6);
    EXPECT_NEAR(jumps[2], 4000 + 3000, kFrameMs + 1e-6);
    EXPECT_FALSE(PlayFixture::timesOf(sounds, "goalieHitsGrass").empty());

    f.m().timers.cancelGoalieTimers();
    EXPECT_FALSE(f.m().timers.obstacleLegTimerExists());
    // 5000 ms would hold at least two more jumps if the timer were still alive.
    EXPECT_TRUE(PlayFixture::timesOf(f.play(5000), "goalieJumps").empty());
    EXPECT_NEAR(g.leg->y, 235, 3) << "back on the grass";
}

// A run of 9200 ms takes in two full cycles of 4400 ms and the push that opens the third at 8800.
// The jump back belonging to that push, at 11100, falls outside it.
TEST(MatchGoalie, TheFlipRunsItsCycleEvery4400MsAndWithoutReturnPushesOnce) {
    for (const bool noReturn : {false, true}) {
        SCOPED_TRACE(noReturn ? "no return" : "return");
        PlayFixture f;
        f.goalieAt(790);
        f.runFor(300);
        f.mark();
        match::goalieFlip(f.m(), -150, -502, 790, 0, 0, noReturn);
        const auto sounds = f.play(9200);
        const std::vector<double> jumps = PlayFixture::timesOf(sounds, "goalieJumps");
        // Ticks at 10 ms: the jump back 230 ticks after the start, the next push 440 ticks
        // after it, and so on every 440 ticks.
        const std::vector<double> expected =
            noReturn ? std::vector<double>{0} : std::vector<double>{0, 2300, 4400, 6700, 8800};
        ASSERT_EQ(jumps.size(), expected.size());
        for (std::size_t i = 0; i < jumps.size(); ++i)
            EXPECT_NEAR(jumps[i], expected[i], kFrameMs + 1e-6) << i;
        // The timer stays alive even without a return, when it has nothing more to push, so it
        // still has to be cancelled by its owner.
        EXPECT_TRUE(f.m().timers.obstacleLegTimerExists());
        if (!noReturn) {
            f.m().timers.cancelGoalieTimers();
            f.runFor(1500);
            EXPECT_NEAR(f.m().goalie->leg->x, 790, 30) << "it came back to its place";
        }
    }
}

// Both behaviours move the goalie by repeated small pushes. The shuffle gets no target here and so
// has no place to stop at, while the dash aims for 330, which is far enough off not to matter for
// the distance checked.
TEST(MatchGoalie, TheShuffleAndTheDashHopAlongTheGrass) {
    for (const bool dash : {false, true}) {
        SCOPED_TRACE(dash ? "dash" : "shuffle");
        PlayFixture f;
        Goalie& g = f.goalieAt(790);
        f.runFor(300);
        if (dash)
            match::goalieDash(f.m(), 330, -15, -100);
        else
            match::goalieShuffle(f.m(), -15, -100, 790, {});
        // The highest point is the smallest y. It is sampled every frame, since pushes that pile
        // up in the air would show only between landings.
        double highest = g.leg->y;
        for (int i = 0; i < 150; ++i) {
            f.frames(1);
            highest = std::min(highest, g.leg->y);
        }
        EXPECT_GT(highest, 235 - 60) << "hops, never climbs away";
        EXPECT_LT(g.leg->x, 700) << "on its way left";
    }
}

// Moving right from 610, the tick itself notices that the leg has reached 790, ends its timer and
// starts the stand-up.
TEST(MatchGoalie, TheShuffleStandsUpOncePastItsTarget) {
    PlayFixture f;
    Goalie& g = f.goalieAt(610);
    f.runFor(300);
    match::goalieShuffle(f.m(), 15, -100, 610, 790);
    EXPECT_TRUE(f.m().timers.obstacleLegTimerExists());
    // The limit of 600 frames makes a goalie that never arrives fail the next check instead of
    // hanging the test.
    for (int i = 0; i < 600 && f.m().timers.obstacleLegTimerExists(); ++i) f.frames(1);
    EXPECT_FALSE(f.m().timers.obstacleLegTimerExists()) << "the tick ended on arrival";
    EXPECT_GE(g.leg->x, 790);
    // The stand-up starts on arrival and takes about 200 ms, so position and rotation are only
    // checked after it.
    f.runFor(200 + kFrameMs);
    EXPECT_NEAR(g.leg->y, 235, 2);
    EXPECT_NEAR(g.leg->rotation, 0, 1);
}

// The dash keeps its own timer, apart from the one the other behaviours use, and
// cancelGoalieTimers has to clear both. The response is armed by the last argument and spent by
// the first touch that begins a kick.
TEST(MatchGoalie, TheDashArmsTheResponseAndAfterTheResponseJumpNeitherPushesNorStands) {
    PlayFixture f;
    Goalie& g = f.goalieAt(790);
    f.runFor(300);
    match::goalieDash(f.m(), 630, -15, -100, true);
    EXPECT_TRUE(f.m().flags.enableResponseAction);
    EXPECT_TRUE(f.m().timers.dashTimer) << "on the dash timer";
    EXPECT_FALSE(f.m().timers.obstacleLegTimerExists());
    f.runFor(200);
    f.touch(platform::TouchEvent::Phase::Began, 480, 300);  // the striker starts a kick
    EXPECT_FALSE(f.m().flags.enableResponseAction);
    // Read before any frame runs: the jump is made inside the touch handler. An exact match also
    // proves that the 200 ms of dashing before it made no sound.
    EXPECT_EQ(f.takeSounds(), std::vector<std::string>{"goalieJumps"});
    f.frames(1);
    EXPECT_LT(f.m().world->linearVelocity(g.legBody).y, -300) << "it jumps up";
    // Long enough for a normal dash to arrive and stand up, which would end its timer. After the
    // response jump the timer keeps running without acting, until it is cancelled.
    f.runFor(4000);
    EXPECT_TRUE(f.m().timers.dashTimer) << "it never stood up";
    f.m().timers.cancelGoalieTimers();
    EXPECT_FALSE(f.m().timers.dashTimer);
}

// Leaving does not need the behaviour to be cancelled first. A tick still pending finds no goalie
// in the match and must do nothing, neither use the freed pieces nor play a sound.
TEST(MatchGoalie, AGoalieTakenOffWithABehaviourPendingNeverActsAgain) {
    for (const char* behaviour : {"jump", "flip", "shuffle"}) {
        SCOPED_TRACE(behaviour);
        PlayFixture f;
        f.goalieAt(700);
        f.runFor(300);
        // The std::string makes this compare the text; two plain character pointers would be
        // compared by address.
        if (behaviour == std::string("jump")) match::goalieJump(f.m(), -430);
        if (behaviour == std::string("flip")) match::goalieFlip(f.m(), -150, -502, 700, 0, 0);
        if (behaviour == std::string("shuffle")) match::goalieShuffle(f.m(), -15, -100, {}, {});
        f.runFor(100);
        match::goalieLeave(f.m(), f.m().group, "standard");
        // Drops what the behaviour played before the goalie left, so that the silence checked next
        // covers only the time after it. 9000 ms spans two flip cycles and four jump periods.
        f.takeSounds();
        EXPECT_TRUE(f.play(9000).empty());
        f.m().timers.cancelGoalieTimers();
        EXPECT_FALSE(f.m().timers.obstacleLegTimerExists());
    }
}

}  // namespace

}  // namespace match_goalie_test
