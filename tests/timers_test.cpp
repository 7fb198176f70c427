/*
 * Checks a timer service against a clock the tests move by hand, so remainders and firing times
 * can be compared as exact numbers. Timers are started with actions that append to a shared log;
 * moving the clock makes them due, and the service's own advance then runs them. The returned
 * handles pause, resume and cancel, also from inside running actions and after a slot has gone to
 * another timer.
 */
#include "platform/timers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"

namespace timers_test {

using namespace platform;

namespace {

struct TimersTest : ::testing::Test {
    Clock clock;
    TimerService timers{clock};
    std::vector<std::string> log;
    // Clock readings taken inside the actions, so they show the advance that fired a timer, not
    // its due time: due at 100 in frames of 30 gives 120.
    std::vector<double> firedAt;

    std::function<void()> logs(const std::string& what) {
        return [this, what] {
            log.push_back(what);
            firedAt.push_back(clock.now());
        };
    }
    // The clock has to move first, since the timers are checked against its current time.
    void step(double ms) {
        clock.advance(ms);
        timers.advance();
    }
};

TEST_F(TimersTest, FireInDueOrderWithTiesInStartOrder) {
    timers.after(30, logs("c"));
    timers.after(10, logs("a"));
    timers.after(10, logs("b"));
    timers.after(20, logs("d"));
    // All four fall due within this one step, so the order can come only from their due times and,
    // for a and b, from which started first.
    step(50);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "d", "c"}));
    EXPECT_EQ(timers.pendingCount(), 0u);
}

TEST_F(TimersTest, OneShotFiresOnceWhenItsTimeIsReached) {
    TimerHandle h = timers.after(100, logs("t"));
    step(99.5);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(timers.isPending(h));
    step(0.5);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_FALSE(timers.isPending(h));
    step(1000);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(TimersTest, PauseStopsTheClockOfTheTimerAndResumeGivesBackWhatWasLeft) {
    TimerHandle h = timers.after(100, logs("t"));
    step(30);
    EXPECT_DOUBLE_EQ(timers.pause(h), 70);
    EXPECT_TRUE(timers.isPaused(h));
    EXPECT_TRUE(timers.isPending(h));
    step(5000);
    EXPECT_TRUE(log.empty());
    EXPECT_DOUBLE_EQ(timers.resume(h), 70);
    EXPECT_FALSE(timers.isPaused(h));
    step(69);
    EXPECT_TRUE(log.empty());
    step(1);
    ASSERT_EQ(firedAt.size(), 1u);
    EXPECT_DOUBLE_EQ(firedAt[0], 5100);
}

TEST_F(TimersTest, PauseAndResumeReportZeroInTheWrongState) {
    TimerHandle h = timers.after(100, logs("t"));
    EXPECT_DOUBLE_EQ(timers.resume(h), 0);  // running, not paused
    step(40);
    EXPECT_DOUBLE_EQ(timers.pause(h), 60);
    EXPECT_DOUBLE_EQ(timers.pause(h), 0);  // paused twice
    step(10);
    EXPECT_DOUBLE_EQ(timers.resume(h), 60);
    EXPECT_DOUBLE_EQ(timers.resume(h), 0);  // resumed twice
    step(60);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_DOUBLE_EQ(timers.pause(h), 0);  // fired
    EXPECT_DOUBLE_EQ(timers.resume(h), 0);
    EXPECT_DOUBLE_EQ(timers.pause(TimerHandle{}), 0);
    EXPECT_DOUBLE_EQ(timers.pause(TimerHandle{77, 3}), 0);  // never existed
    EXPECT_DOUBLE_EQ(timers.resume(TimerHandle{77, 3}), 0);
}

TEST_F(TimersTest, ATimerDueButNotYetFiredPausesWithATinyPositiveRemainder) {
    TimerHandle h = timers.after(100, logs("t"));
    clock.advance(100);  // due, but the loop has not advanced the timers yet
    // Due time minus now is 0 here, which would look like the answer for a timer that is not
    // running, so the remainder is kept just above it.
    double left = timers.pause(h);
    EXPECT_GT(left, 0);
    EXPECT_LT(left, 1);
    clock.advance(300);
    timers.advance();
    EXPECT_TRUE(log.empty());
    EXPECT_DOUBLE_EQ(timers.resume(h), left);
    step(kFrameMs);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(TimersTest, CancelledTimersNeverFireEvenWhenPaused) {
    TimerHandle a = timers.after(50, logs("a"));
    TimerHandle b = timers.after(50, logs("b"));
    timers.pause(b);
    timers.cancel(a);
    timers.cancel(b);
    EXPECT_FALSE(timers.isPending(b));
    EXPECT_DOUBLE_EQ(timers.resume(b), 0);
    EXPECT_DOUBLE_EQ(timers.pause(a), 0);
    step(100);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(timers.pendingCount(), 0u);
    timers.cancel(a);  // twice: ignored
}

TEST_F(TimersTest, StaleHandlesNeverReachATimerThatReusedTheSlot) {
    TimerHandle old = timers.after(10, logs("old"));
    step(10);
    TimerHandle fresh = timers.after(50, logs("fresh"));
    // Without a shared slot the checks below would prove nothing, hence the assert. cancel(old)
    // must then compare generations, or it would remove fresh.
    ASSERT_EQ(fresh.slot, old.slot);  // the slot is reused...
    EXPECT_NE(fresh, old);            // ...under a new generation
    EXPECT_FALSE(timers.isPending(old));
    EXPECT_DOUBLE_EQ(timers.pause(old), 0);
    timers.cancel(old);
    EXPECT_TRUE(timers.isPending(fresh));
    EXPECT_FALSE(timers.isPaused(fresh));
    step(50);
    EXPECT_EQ(log, (std::vector<std::string>{"old", "fresh"}));
}

TEST_F(TimersTest, RepeatingTimerKeepsItsPhaseAcrossLateFrames) {
    timers.start({100, 0, logs("tick")});
    // Each due time follows from the previous due time, not from the firing: counted from 120, the
    // second tick would be due at 220 and fire at 240 instead of 210.
    for (int i = 0; i < 14; ++i) step(30);  // 420 ms in frames of 30
    // Due at 100, 200, 300, 400: each fires in the first frame at or after it.
    EXPECT_EQ(firedAt, (std::vector<double>{120, 210, 300, 420}));
}

TEST_F(TimersTest, RepeatingTimerCatchesUpWhenSeveralTicksFallInOneAdvance) {
    timers.start({10, 0, logs("tick")});
    step(35);
    EXPECT_EQ(log.size(), 3u);
    step(5);
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(TimersTest, CountedRepeatingTimerStopsAfterItsIterations) {
    TimerHandle h = timers.start({100, 3, logs("tick")});
    step(250);
    EXPECT_TRUE(timers.isPending(h));
    step(1000);
    // Ticks due at 100 and 200 fire together at 250, the third, due at 300, at 1250; the limit of
    // 3 drops those from 400 on.
    EXPECT_EQ(firedAt, (std::vector<double>{250, 250, 1250}));
    EXPECT_FALSE(timers.isPending(h));
    EXPECT_DOUBLE_EQ(timers.pause(h), 0);
}

TEST_F(TimersTest, RepeatingTimerAcrossPausesCountsOnlyRunningTime) {
    TimerHandle h = timers.start({100, 0, logs("tick")});
    step(130);
    EXPECT_DOUBLE_EQ(timers.pause(h), 70);
    step(1000);
    EXPECT_DOUBLE_EQ(timers.resume(h), 70);
    step(40);
    EXPECT_DOUBLE_EQ(timers.pause(h), 30);
    step(10);
    // Resumed at 1130 with 70 left, it was paused again at 1170 with 30; from 1180 these lead to
    // 1210, and the next tick follows at 1310.
    EXPECT_DOUBLE_EQ(timers.resume(h), 30);
    step(30);
    step(100);
    EXPECT_EQ(firedAt, (std::vector<double>{130, 1210, 1310}));
}

TEST_F(TimersTest, RepeatingTimerWithoutDelayFiresOncePerAdvance) {
    // With a zero interval the next tick is due at once, so catching up as for other intervals
    // would never end; one tick per advance bounds it.
    timers.start({0, 0, logs("tick")});
    step(16);
    step(16);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(TimersTest, TimerStartedByAnActionWaitsForTheNextAdvance) {
    timers.after(10, [&] {
        log.push_back("outer");
        // Due immediately, yet left out of the advance now running; otherwise an action that
        // starts itself again with no delay could keep that advance from returning.
        timers.after(0, logs("inner"));
    });
    step(20);
    EXPECT_EQ(log, std::vector<std::string>{"outer"});
    timers.advance();  // same time, next advance
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(TimersTest, ActionsMayCancelOrPauseTimersDueInTheSameAdvance) {
    TimerHandle cancelled, paused;
    double leftAtPause = -1;
    timers.after(10, [&] {
        log.push_back("first");
        timers.cancel(cancelled);
        leftAtPause = timers.pause(paused);
    });
    cancelled = timers.after(10, logs("cancelled"));
    paused = timers.after(15, logs("paused"));
    step(20);
    EXPECT_EQ(log, std::vector<std::string>{"first"});
    EXPECT_GT(leftAtPause, 0);  // it was due: still pending, never 0
    timers.resume(paused);
    step(1);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "paused"}));
}

TEST_F(TimersTest, AFiringOneShotHasFiredForItsOwnAction) {
    TimerHandle self;
    double pausedInside = -1;
    bool pendingInside = true;
    // The timer gives up its handle before its action runs, so inside the action it is neither
    // pending nor pausable.
    self = timers.after(10, [&] {
        pendingInside = timers.isPending(self);
        pausedInside = timers.pause(self);
    });
    step(10);
    EXPECT_FALSE(pendingInside);
    EXPECT_DOUBLE_EQ(pausedInside, 0);
}

TEST_F(TimersTest, RepeatingActionMayPauseOrCancelItself) {
    std::vector<double> leftAtPause;
    TimerHandle pausing;
    // The next tick is already set when the action runs: at 100 it is due at 200, so pausing gives
    // 100. Resumed at 600, it fires at 700 and again has 100 left.
    pausing = timers.start({100, 0, [&] { leftAtPause.push_back(timers.pause(pausing)); }});
    step(100);
    EXPECT_TRUE(timers.isPaused(pausing));
    step(500);
    timers.resume(pausing);
    step(100);
    // Paused from inside, each time with the whole interval to the next tick left.
    EXPECT_EQ(leftAtPause, (std::vector<double>{100, 100}));

    int cancelledTicks = 0;
    TimerHandle cancelling;
    cancelling = timers.start({10, 0, [&] {
                                   ++cancelledTicks;
                                   timers.cancel(cancelling);
                               }});
    step(100);  // ten ticks were due, the first cancelled the rest
    EXPECT_EQ(cancelledTicks, 1);
}

TEST_F(TimersTest, RepeatingActionThatCancelsItselfLeavesANewTimerInItsSlotAlone) {
    TimerHandle rep;
    TimerHandle next;
    // The cancel frees the slot and the new timer takes it while this action is still running. On
    // return the service must see that the slot has changed owner, or it would reschedule or drop
    // the new timer.
    rep = timers.start({10, 0, [&] {
                            log.push_back("rep");
                            timers.cancel(rep);
                            next = timers.after(10, logs("next"));
                        }});
    step(10);
    ASSERT_EQ(next.slot, rep.slot);
    step(10);
    step(10);
    EXPECT_EQ(log, (std::vector<std::string>{"rep", "next"}));
    EXPECT_EQ(timers.pendingCount(), 0u);
}

}  // namespace

}  // namespace timers_test
