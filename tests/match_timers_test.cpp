// The match's timer lists: fired, paused, resumed and cancelled entries, force timers, tweens.
#include "match/match_timers.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/timers.h"
#include "platform/tween.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace match_timers_test {

namespace {

using match::ForceTimer;
using match::MatchTimers;
using platform::TimerHandle;

// Drives the timer lists by hand, without a runtime or a scene. The order of the members matters:
// the services are built on the clock and the lists on both services, so each must be declared
// after what it uses.
struct TimerLoop {
    platform::Clock clock;
    platform::TimerService timers{clock};
    platform::TweenService tweens{clock};
    MatchTimers lists{timers, tweens};

    /// Advances in 1 ms steps so that firing times are exact to the millisecond.
    void run(double ms) {
        // The small tolerance keeps a rounding error from adding a step: run(100) makes exactly
        // 100 of them.
        for (double t = 0; t < ms - 1e-9; t += 1) {
            // The clock goes first, so timers and tweens see the new time. A timer of 100 ms
            // therefore fires within run(100) and not a step later.
            clock.advance(1);
            timers.advance();
            tweens.advance();
        }
    }
    double now() const { return clock.now(); }
};

TEST(MatchTimers, FiredTimerLeavesFalseMarkerUntilTheNextWalk) {
    TimerLoop loop;
    int fired = 0;
    TimerHandle h = loop.lists.addMatchTimer(100, [&] { ++fired; });
    // A level timer that is still pending at the pause, as a contrast to the match timer that has
    // fired: the pause must keep this one.
    loop.lists.addLevelTimer(300, [] {});
    ASSERT_EQ(loop.lists.matchTimers().size(), 1u);
    EXPECT_EQ(loop.lists.matchTimers()[0], h);

    loop.run(100);
    EXPECT_EQ(fired, 1);
    ASSERT_EQ(loop.lists.matchTimers().size(), 1u);
    EXPECT_FALSE(loop.lists.matchTimers()[0]) << "a fired timer becomes the marker false";

    // A timer fired just before the pause is neither resumed nor kept.
    loop.lists.pauseAllTimers();
    // The walk of the pause drops the marker. That is why the list can be longer than the number
    // of pending timers between two walks, and why pendingCount is asked when the number matters.
    EXPECT_TRUE(loop.lists.matchTimers().empty());
    EXPECT_EQ(loop.lists.levelTimers().size(), 1u);
    loop.lists.resumeAllTimers();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(loop.lists.pendingCount(), 1u);
}

TEST(MatchTimers, EachPendingActionRunsAsLongAfterTheResumeAsItHadLeft) {
    struct Case {
        double pauseAt, pauseFor;
    };
    const std::vector<double> delays = {50, 120, 400, 1000, 1539};
    // The pauses lie between the delays, two of them 1 ms before one is due. With a pause at 60
    // for 5000, the timer of 50 has fired at 50, while that of 120 has 60 ms left and fires at
    // 5120.
    for (const Case c : {Case{10, 1}, Case{60, 5000}, Case{119, 250}, Case{399, 17}}) {
        TimerLoop loop;
        // -1 stands for not fired, so a lost timer fails the comparison too.
        std::vector<double> firedAt(delays.size(), -1);
        for (std::size_t i = 0; i < delays.size(); ++i) {
            // Spreads the delays over both lists by a pointer to the member function: 50, 400 and
            // 1539 go to the match, 120 and 1000 to the level.
            auto add = i % 2 ? &MatchTimers::addLevelTimer : &MatchTimers::addMatchTimer;
            (loop.lists.*add)(delays[i], [&loop, &firedAt, i] { firedAt[i] = loop.now(); });
        }
        loop.run(c.pauseAt);
        loop.lists.pauseAllTimers();
        loop.run(c.pauseFor);
        loop.lists.resumeAllTimers();
        loop.run(3000);
        for (std::size_t i = 0; i < delays.size(); ++i) {
            // What was due by the time of the pause keeps its time; the others are late by exactly
            // the length of the pause.
            const double expected = delays[i] <= c.pauseAt ? delays[i] : delays[i] + c.pauseFor;
            EXPECT_DOUBLE_EQ(firedAt[i], expected)
                << "delay " << delays[i] << ", paused at " << c.pauseAt << " for " << c.pauseFor;
        }
        EXPECT_EQ(loop.lists.pendingCount(), 0u);
    }
}

TEST(MatchTimers, PausingAndResumingTwiceInARowKeepsTheTime) {
    TimerLoop loop;
    double firedAt = -1;
    loop.lists.addMatchTimer(300, [&] { firedAt = loop.now(); });
    loop.run(100);
    loop.lists.pauseAllTimers();
    loop.run(500);
    loop.lists.resumeAllTimers();
    loop.run(100);
    loop.lists.pauseAllTimers();
    loop.run(1000);
    loop.lists.resumeAllTimers();
    loop.run(1000);
    // 100 ms run, 500 paused, 100 run, 1000 paused and the last 100 run make 1800. If the second
    // pause counted from the full delay again, the result would be later.
    EXPECT_DOUBLE_EQ(firedAt, 1800);
}

TEST(MatchTimers, ALevelRestartNeverSeesActionsOfThePreviousRun) {
    TimerLoop loop;
    std::vector<std::string> log;
    auto runLevel = [&](const std::string& run) {
        // A level start cancels the timers of the run before it; without this the old entry due at
        // 900 would be logged among those of the second run.
        loop.lists.cancelLevelTimers();
        for (double t : {100.0, 500.0, 900.0})
            loop.lists.addLevelTimer(t, [&log, run, t] {
                log.push_back(run + "@" + std::to_string(static_cast<int>(t)));
            });
    };
    runLevel("first");
    loop.run(600);
    // The level is lost and played again 200 ms later, from a match timer.
    loop.lists.addMatchTimer(200, [&] { runLevel("second"); });
    loop.run(2000);
    EXPECT_EQ(log, (std::vector<std::string>{"first@100", "first@500", "second@100", "second@500",
                                             "second@900"}));
    // The match timer has fired, so at most its marker may still be listed.
    EXPECT_TRUE(loop.lists.matchTimers().size() <= 1u);
}

TEST(MatchTimers, AnActionThatStartsALevelRunsBeforeItsOwnEntryIsMarked) {
    TimerLoop loop;
    int fired = 0;
    // The action changes the list while its own entry is still in it. The marking that follows
    // must look for the handle and not rely on a remembered position, which now belongs to the new
    // timer.
    TimerHandle level = loop.lists.addLevelTimer(100, [&] {
        // The level start cancels and clears the level timers, this one's entry with them.
        loop.lists.cancelLevelTimers();
        loop.lists.addLevelTimer(100, [&] { ++fired; });
    });
    loop.run(100);
    ASSERT_EQ(loop.lists.levelTimers().size(), 1u);
    // The list has one entry again, but it is the timer started inside the action, still pending
    // and with a handle of its own.
    EXPECT_NE(loop.lists.levelTimers()[0], level);
    EXPECT_TRUE(loop.lists.levelTimers()[0]) << "marking a handle no longer listed changes nothing";
    loop.run(100);
    EXPECT_EQ(fired, 1);
}

TEST(MatchTimers, CancelStopsEveryEntryAndEmptiesBothLists) {
    TimerLoop loop;
    int fired = 0;
    for (int i = 1; i <= 5; ++i) {
        loop.lists.addMatchTimer(100.0 * i, [&] { ++fired; });
        loop.lists.addLevelTimer(100.0 * i, [&] { ++fired; });
    }
    loop.run(150);
    // One timer from each list was due at 100; the next pair waits for 200.
    EXPECT_EQ(fired, 2);
    loop.lists.pauseAllTimers();
    // Cancelled while paused, which is the case when a match is left from its pause. The resume
    // below must find nothing to bring back.
    loop.lists.cancelAllTimers();
    EXPECT_TRUE(loop.lists.matchTimers().empty());
    EXPECT_TRUE(loop.lists.levelTimers().empty());
    loop.lists.resumeAllTimers();
    loop.run(1000);
    EXPECT_EQ(fired, 2);
    // Asks the service itself, since empty lists would not show a timer that still runs without
    // being listed.
    EXPECT_EQ(loop.timers.pendingCount(), 0u);
}

TEST(MatchTimers, ATimerStartedWhileThePauseLastsStaysReachableByTheCancel) {
    TimerLoop loop;
    int fired = 0;
    loop.lists.addMatchTimer(1000, [&] { ++fired; });
    loop.lists.pauseAllTimers();
    loop.lists.addMatchTimer(500, [&] { ++fired; });  // runs although the match is paused
    loop.lists.resumeAllTimers();
    // The first timer was paused and resumed, the second was started after the pause and never
    // stopped. Both must still be in the list, or the cancel could not reach them.
    EXPECT_EQ(loop.lists.pendingCount(), 2u);
    loop.lists.cancelAllTimers();  // the match is left
    loop.run(2000);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(loop.timers.pendingCount(), 0u);
}

TEST(MatchTimers, ForceTimersAreReachedOnlyWhileAlive) {
    TimerLoop loop;
    const ForceTimer::Host host{.timers = &loop.timers, .clock = &loop.clock};
    ForceTimer hovering, resting, leg;
    int pushes = 0, ticks = 0, cancels = 0;
    // Two kinds of force timer are used: pushes, here with a wait of 100 ms before the first one,
    // and ticks, which come every 10 ms.
    hovering.startPushes(host, 100, [&] { ++pushes; });
    hovering.whenCancelled = [&] { ++cancels; };
    resting.startPushes(host, 100, [&] { ++pushes; });
    resting.cancel();  // a ball that has stopped hovering
    leg.startTicks(host, 10, [&] { ++ticks; });
    bool goalieOnField = false;
    // The lists hold no force timers themselves but ask these functions for them, so balls and a
    // goalie that come and go need not be registered or removed.
    loop.lists.ballTimers = [&] { return std::vector<ForceTimer*>{&hovering, &resting}; };
    // Null means that there is no goalie on the field; the walks then pass the leg by, even though
    // its timer is running.
    loop.lists.goalieLeg = [&] { return goalieOnField ? &leg : nullptr; };

    loop.run(50);
    EXPECT_EQ(ticks, 5);
    EXPECT_FALSE(loop.lists.obstacleLegTimerExists()) << "the leg is reached only on the field";
    // Stops the hovering ball 50 ms into its wait of 100. The leg ticks on, from 5 to 10, because
    // it cannot be reached.
    loop.lists.pauseAllTimers();
    loop.run(50);
    EXPECT_EQ(ticks, 10) << "the leg of a goalie off the field is not paused";
    loop.lists.resumeAllTimers();

    goalieOnField = true;
    EXPECT_TRUE(loop.lists.obstacleLegTimerExists());
    loop.lists.pauseAllTimers();
    loop.run(500);
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(pushes, 0) << "paused 50 ms after the start, the push still had 50 ms to wait";
    loop.lists.resumeAllTimers();
    // Tests the remaining wait to the millisecond: nothing after 49 ms, the push at 50. The leg
    // makes five more ticks in the same time.
    loop.run(49);
    EXPECT_EQ(pushes, 0);
    loop.run(1);
    EXPECT_EQ(pushes, 1) << "only the hovering ball pushes";
    EXPECT_EQ(ticks, 15);

    loop.lists.cancelAllTimers();
    // The cancel runs the whenCancelled callback once. The second count at the end of the test
    // shows that a later pause does not run it again.
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(hovering.timerExists);
    EXPECT_DOUBLE_EQ(hovering.timerPeriod, 0) << "a cancel clears the readings";
    EXPECT_FALSE(loop.lists.obstacleLegTimerExists()) << "the leg's cancel ends its being alive";
    loop.lists.pauseAllTimers();  // passed by: nothing is alive
    loop.run(1000);
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(ticks, 15);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(loop.timers.pendingCount(), 0u);
}

TEST(MatchTimers, GoalieTimersPauseResumeAndCancelTheDashTimer) {
    TimerLoop loop;
    int ticks = 0;
    // The dash timer is started at the service and merely handed to the lists. With 0 as its
    // second value it repeats until it is cancelled.
    loop.lists.dashTimer = loop.timers.start({10, 0, [&] { ++ticks; }});
    loop.run(100);
    EXPECT_EQ(ticks, 10);
    loop.lists.pauseGoalieTimers();
    loop.run(100);
    EXPECT_EQ(ticks, 10);
    loop.lists.resumeGoalieTimers();
    loop.run(50);
    EXPECT_EQ(ticks, 15);
    loop.lists.cancelGoalieTimers();
    // The cancel also clears the handle, so it cannot be mistaken for a running dash later.
    EXPECT_FALSE(loop.lists.dashTimer);
    loop.run(100);
    EXPECT_EQ(ticks, 15);
    EXPECT_EQ(loop.timers.pendingCount(), 0u);
}

TEST(MatchTimers, TweensOfTheMatchPauseWithItAndNoOthers) {
    TimerLoop loop;
    platform::Group root;
    platform::Group& matchView = root.newGroup();
    platform::Group& elsewhere = root.newGroup();
    // Placed in a group inside the match's group, so the scope has to cover descendants at more
    // than one level, not just direct children.
    platform::Rect& inMatch = matchView.newGroup().newRect({10, 10});
    platform::Rect& outside = elsewhere.newRect({10, 10});
    // The scope decides which tweens the lists may touch: those whose target lies somewhere below
    // this group.
    loop.lists.tweenScope = &matchView;
    loop.tweens.to(inMatch, {.x = 100.0, .timeMs = 100});
    loop.tweens.to(outside, {.x = 100.0, .timeMs = 100});

    loop.run(50);
    loop.lists.pauseAllTimers();
    // Long enough for the outside tween to finish, while the one in the match stays at 50, halfway
    // through its 100 ms.
    loop.run(500);
    EXPECT_DOUBLE_EQ(inMatch.x, 50);
    EXPECT_DOUBLE_EQ(outside.x, 100);
    loop.lists.resumeAllTimers();
    loop.run(50);
    EXPECT_DOUBLE_EQ(inMatch.x, 100);

    loop.tweens.to(inMatch, {.x = 0.0, .timeMs = 100});
    loop.tweens.to(outside, {.x = 0.0, .timeMs = 100});
    // A cancelled tween stays where it is instead of jumping to its end: nothing has run since it
    // began, so x remains 100, while the outside one goes on to 0.
    loop.lists.cancelAllTimers();
    loop.run(100);
    EXPECT_DOUBLE_EQ(inMatch.x, 100);
    EXPECT_DOUBLE_EQ(outside.x, 0);
}

}  // namespace

}  // namespace match_timers_test
