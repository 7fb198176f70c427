// The owners of a ball's and the goalie's pieces: one removal takes every piece, from any path.
#include "match_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace match_pieces_test {

namespace {

using match_test::MatchFixture;

/// Everything of a match that a piece could leave behind.
struct Counts {
    // Totals for the whole match and runtime, not for one ball or goalie. Two counts can be
    // compared only if nothing else comes or goes between them.
    std::size_t objects, bodies, joints, rules, timers, tweens, listeners;
    bool operator==(const Counts&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a failed comparison. It
// has to stay in the namespace of Counts.
void PrintTo(const Counts& c, std::ostream* os) {
    *os << "{objects " << c.objects << ", bodies " << c.bodies << ", joints " << c.joints
        << ", rules " << c.rules << ", timers " << c.timers << ", tweens " << c.tweens
        << ", listeners " << c.listeners << "}";
}

Counts counts(const MatchFixture& f) {
    const match::Match& m = f.m();
    // The values must follow the order of the fields. All have the same type, so two swapped lines
    // would still compile and only mislabel a failure.
    return {f.displayObjectCount(),
            m.world->bodyCount(),
            m.world->jointCount(),
            m.contacts->ruleCount(),
            f.runtime->timers().pendingCount(),
            f.runtime->tweens().activeCount(),
            f.runtime->listenerCount()};
}

// Waits until the entry and the walk-in are over, so that their own timers and tweens don't
// disturb the counts.
struct PlayingMatch : MatchFixture {
    PlayingMatch() {
        writeOptions();
        enterMatch();
        runFor(1100);
    }
};

/// Gives a ball the pieces the ball module makes: a pin with its body, a jump sign, a burning
/// overlay with a flicker tween, its contact rule and a hover push timer. `calls` counts every
/// callback of the ball's that runs.
void furnish(MatchFixture& f, match::Ball& ball, int& calls) {
    match::Match& m = f.m();
    platform::Image& pin = m.group.newImage("pin.png");
    pin.setPosition(250, 340);
    // own() ties the piece to the ball's life, and the stored reference is just for reaching it. A
    // piece made without own() would stay behind after the removal.
    ball.referenceToPin = ball.own(pin);
    ball.pinBody = ball.own(m.world->createBody(
        {.type = platform::BodyType::Static, .x = 250, .y = 340, .myName = "pin"},
        {platform::ShapeDef::box(6, 40)}));
    ball.arrowUp = ball.own(m.group.newImage("arrow-green.png"));
    platform::Image& red = m.group.newImage("ballboost.png");
    ball.referenceToRedBall = ball.own(red);
    // At 5000 ms the tween is still running when the tests remove the ball, and would end within
    // the 6000 ms they then wait. If it survived, its callback would be counted.
    ball.scope().to(red, {.alpha = 0.2, .timeMs = 5000, .onComplete = [&calls] { ++calls; }});
    ball.scope().onPostSolve(*m.contacts, ball.body,
                             [&calls](const platform::PostSolveContact&,
                                      const platform::ContactSide&,
                                      const platform::ContactSide&) { ++calls; });
    ball.forceTimer.startTicks(ball.timerHost(), 100, [&calls] { ++calls; });
}

TEST(BallOwner, OneRemovalTakesEveryPieceWhicheverPathRemovesIt) {
    struct Path {
        const char* name;
        std::function<void(PlayingMatch&)> remove;
    };
    const Path paths[] = {
        {"erased from the list", [](PlayingMatch& f) { f.m().balls.clear(); }},
        {"removed, then erased later",
         [](PlayingMatch& f) {
             // The ball is stripped of its pieces but stays in the list, so the later clear()
             // destroys a ball that has nothing left to give back.
             f.m().balls.front()->remove();
             f.m().balls.front()->remove();  // a second path to the same end changes nothing
             f.frames(3);
             f.m().balls.clear();
         }},
        {"removed by its own contact rule inside the step",
         [](PlayingMatch& f) {
             match::Match& m = f.m();
             match::Ball& ball = *m.balls.front();
             // The hardest path: the removal happens in the middle of a physics step, and the rule
             // that calls it is itself one of the pieces being taken.
             ball.scope().onPreSolve(*m.contacts, ball.body,
                                     [&ball](platform::PreSolveContact&,
                                             const platform::ContactSide&,
                                             const platform::ContactSide&) { ball.remove(); });
             for (int i = 0; i < 120 && !ball.isRemoved(); ++i) f.frames(1);
             // Inside a lambda a failed ASSERT leaves only the lambda, so the test goes on to its
             // later checks.
             ASSERT_TRUE(ball.isRemoved()) << "the ball never touched anything";
             m.balls.clear();
         }},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        PlayingMatch f;
        f.frames(1);
        // Taken before the ball exists, so equal counts at the end mean that each kind of piece is
        // gone.
        const Counts before = counts(f);
        int calls = 0;
        match::Ball& ball = f.addBall(250, 290, 0, 50);
        furnish(f, ball, calls);
        f.frames(12);
        EXPECT_GT(calls, 0) << "the pieces work while the ball is there";
        path.remove(f);
        // One more frame lets the removal finish before the number of calls is noted.
        f.frames(1);
        const int after = calls;
        f.runFor(6000);
        EXPECT_EQ(calls, after) << "no callback of the ball runs after its removal";
        EXPECT_EQ(counts(f), before);
    }
}

TEST(BallOwner, LeavingTheMatchTakesTheBallsWithTheirPieces) {
    PlayingMatch f;
    int calls = 0;
    furnish(f, f.addBall(250, 290), calls);
    furnish(f, f.addBall(600, 200, -100, 0), calls);
    f.runtime->scenes().gotoScene("menu", platform::Transition::none());
    f.frames(1);
    const int after = calls;
    f.runFor(6000);
    EXPECT_EQ(calls, after);
    // Zero and not the earlier counts, because the match itself is gone and the menu keeps no
    // timers, tweens or listeners of its own.
    EXPECT_EQ(f.runtime->timers().pendingCount(), 0u);
    EXPECT_EQ(f.runtime->tweens().activeCount(), 0u);
    EXPECT_EQ(f.runtime->listenerCount(), 0u);
}

TEST(GoalieOwner, ResettingTheGoalieTakesItsBodiesJointsImagesAndTimers) {
    PlayingMatch f;
    match::Match& m = f.m();
    const Counts before = counts(f);
    int pushes = 0;
    match::Goalie& g = m.goalie.emplace(m);
    g.leg = g.own(m.group.newImage("obstacle-leg.png"));
    g.head = g.own(m.group.newImage("obstacle-head.png"));
    g.legBody = g.own(m.world->createBody({.x = 700, .y = 335, .myName = "obstacleLeg"},
                                          {platform::ShapeDef::box(30, 200)}));
    g.headBody = g.own(m.world->createBody({.x = 700, .y = 215, .myName = "obstacleHead"},
                                           {platform::ShapeDef::circle(25)}));
    // The handle is kept with the match's bodies, but the goalie owns the joint. After the reset
    // the handle is still there and must no longer be valid.
    m.bodies.myJoint2 = g.own(
        m.world->createPivotJoint({.bodyA = g.legBody, .bodyB = g.headBody, .x = 700, .y = 235}));
    g.legTimer.startTicks(g.timerHost(), 200, [&pushes] { ++pushes; });
    EXPECT_TRUE(m.timers.obstacleLegTimerExists());
    f.runFor(500);
    EXPECT_GT(pushes, 0);
    // Destroys the goalie, so `g` must not be used from here on and the checks go through the
    // match.
    m.goalie.reset();
    EXPECT_FALSE(m.timers.obstacleLegTimerExists()) << "reached through the goalie, gone with it";
    const int after = pushes;
    // Time for five more ticks of the 200 ms timer, had it survived.
    f.runFor(1000);
    EXPECT_EQ(pushes, after);
    EXPECT_FALSE(m.world->isValid(m.bodies.myJoint2));
    EXPECT_EQ(counts(f), before);
}

}  // namespace

}  // namespace match_pieces_test
