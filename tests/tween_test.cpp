/*
 * Runs tweens on real stage objects under a clock moved by hand and reads the objects' properties
 * back. A definition is handed over to ease towards its values or away from them, and properties
 * left out of it stay untouched. An advance writes the frame's values before it runs completions,
 * which may themselves start or cancel tweens. A tween that is cancelled or loses its object ends
 * without its completion.
 */
#include "platform/tween.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixed_measurer.h"
#include "platform/clock.h"
#include "platform/display.h"

namespace tween_test {

using namespace platform;

namespace {

using engine_test::FixedMeasurer;

struct TweenTest : ::testing::Test {
    Clock clock;
    TweenService tweens{clock};
    FixedMeasurer measurer;
    Stage stage{measurer};
    // Both rects start at 0, 0 with size 10 by 10, and the expected values below are counted from
    // there; the stage they are made in must be declared first.
    Rect& a = stage.root().newRect({10, 10});
    Rect& b = stage.root().newRect({10, 10});
    std::vector<std::string> log;

    std::function<void()> logs(const std::string& what) {
        return [this, what] { log.push_back(what); };
    }
    void step(double ms) {
        clock.advance(ms);
        tweens.advance();
    }
};

TEST_F(TweenTest, ToEasesEveryGivenPropertyAndEndsExactly) {
    a.x = 0;
    a.alpha = 1;
    TweenDef def;
    def.x = 100;
    def.alpha = 0;
    def.xScale = 3;
    def.width = 30;
    def.timeMs = 100;
    def.easing = Easing::OutQuad;
    def.onComplete = logs("done");
    TweenHandle h = tweens.to(a, def);
    // Halfway, OutQuad gives 1 - 0.5 * 0.5 = 0.75 of each change: x 0 to 75, alpha 1 to 0.25,
    // xScale 1 to 2.5, width 10 to 25.
    step(50);
    EXPECT_DOUBLE_EQ(a.x, 75);
    EXPECT_DOUBLE_EQ(a.alpha, 0.25);
    EXPECT_DOUBLE_EQ(a.xScale, 2.5);
    EXPECT_DOUBLE_EQ(a.width, 25);
    EXPECT_DOUBLE_EQ(a.y, 0);  // not given: untouched
    EXPECT_TRUE(tweens.isRunning(h));
    step(49.9);
    EXPECT_TRUE(log.empty());
    step(20);  // past the end: the exact end values, not an overshoot
    EXPECT_EQ(a.x, 100);
    EXPECT_EQ(a.alpha, 0);
    EXPECT_EQ(a.xScale, 3);
    EXPECT_EQ(a.width, 30);
    EXPECT_EQ(log, std::vector<std::string>{"done"});
    EXPECT_FALSE(tweens.isRunning(h));
    EXPECT_EQ(tweens.activeCount(), 0u);
    step(100);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(TweenTest, ToReadsItsStartValuesWhenTheDelayEnds) {
    TweenDef def;
    def.x = 100;
    def.delayMs = 100;
    def.timeMs = 100;
    tweens.to(a, def);
    step(50);
    a.x = 50;  // moved by the game during the delay
    step(50);
    EXPECT_DOUBLE_EQ(a.x, 50);
    step(50);
    // Halfway from the 50 found when the delay ended; a start value read when the tween was made,
    // 0, would give 50 here.
    EXPECT_DOUBLE_EQ(a.x, 75);
}

TEST_F(TweenTest, FromJumpsToTheGivenValuesAndReturnsToThoseTheObjectHad) {
    a.alpha = 0.8;
    a.y = 10;
    TweenDef def;
    def.alpha = 0;
    def.y = 110;
    def.delayMs = 100;
    def.timeMs = 100;
    def.onComplete = logs("done");
    // The present values, 0.8 and 10, must be noted as targets before the given ones overwrite
    // them, or the tween would have nothing to return to.
    tweens.from(a, def);
    EXPECT_DOUBLE_EQ(a.alpha, 0);  // at once, before any advance
    EXPECT_DOUBLE_EQ(a.y, 110);
    step(100);
    EXPECT_DOUBLE_EQ(a.alpha, 0);
    step(50);
    EXPECT_DOUBLE_EQ(a.alpha, 0.4);
    EXPECT_DOUBLE_EQ(a.y, 60);
    step(50);
    EXPECT_EQ(a.alpha, 0.8);
    EXPECT_EQ(a.y, 10);
    EXPECT_EQ(log, std::vector<std::string>{"done"});
}

TEST_F(TweenTest, PausedTweenGoesOnWithTheTimeItHadLeftDelayIncluded) {
    TweenDef def;
    def.x = 100;
    def.delayMs = 100;
    def.timeMs = 100;
    TweenHandle h = tweens.to(a, def);
    step(50);
    tweens.pause(h);
    EXPECT_TRUE(tweens.isPaused(h));
    EXPECT_FALSE(tweens.isRunning(h));
    step(1000);
    tweens.resume(h);
    // 50 ms of delay were left at the pause, so 49 stop 1 ms short of the start and the next 51
    // reach the middle of the tween.
    step(49);
    EXPECT_DOUBLE_EQ(a.x, 0);  // still in its delay
    step(51);
    EXPECT_DOUBLE_EQ(a.x, 50);
    tweens.pause(h);
    tweens.pause(h);  // twice: the first pause time holds
    step(300);
    EXPECT_DOUBLE_EQ(a.x, 50);
    tweens.resume(h);
    // The second call must do nothing: adding the 300 ms pause a second time would hold the tween
    // back, and x would not reach 75.
    tweens.resume(h);
    step(25);
    EXPECT_DOUBLE_EQ(a.x, 75);
    step(25);
    EXPECT_EQ(a.x, 100);
}

TEST_F(TweenTest, ZeroTimeCompletesOnTheNextAdvance) {
    TweenDef def;
    def.x = 5;
    def.timeMs = 0;
    def.onComplete = logs("done");
    tweens.to(a, def);
    EXPECT_EQ(a.x, 0);
    // With no duration there is no fraction to divide out, so the end value is applied directly;
    // making the tween did not write it.
    tweens.advance();  // no time has to pass
    EXPECT_EQ(a.x, 5);
    EXPECT_EQ(log, std::vector<std::string>{"done"});
}

TEST_F(TweenTest, CompletionsRunAfterEveryTweenOfTheFrameInTheOrderTheyWereMade) {
    TweenDef quick;
    quick.alpha = 0;
    quick.timeMs = 10;
    tweens.to(b, quick);  // takes the first slot and frees it early
    TweenDef first;
    first.x = 100;
    // Ends at 110, the same frame as the second tween, which is made at 10 and lasts 100.
    first.timeMs = 110;
    first.onComplete = [&] { log.push_back("first sees b.x=" + std::to_string(int(b.x))); };
    tweens.to(a, first);
    step(10);

    TweenDef second;
    second.x = 200;
    second.timeMs = 100;
    second.onComplete = logs("second");
    TweenHandle h = tweens.to(b, second);
    ASSERT_EQ(h.slot, 0u);  // made later, but in the lower slot
    step(100);
    // b.x is already 200 when the first completion runs, though its tween was made later. Going by
    // slot would have put second in front.
    EXPECT_EQ(log, (std::vector<std::string>{"first sees b.x=200", "second"}));
}

TEST_F(TweenTest, CompletionMayStartNewTweensAndCancelOthers) {
    TweenHandle other;
    TweenDef there;
    there.x = 100;
    there.timeMs = 100;
    there.onComplete = [&] {
        log.push_back("there");
        // Both tweens ended in this frame, so other has its final value but its completion is
        // still waiting; cancelling now takes that completion away.
        tweens.cancel(other);
        TweenDef back;
        back.x = 0;
        back.timeMs = 100;
        back.onComplete = logs("back");
        tweens.to(a, back);
    };
    tweens.to(a, there);
    TweenDef alongside;
    alongside.y = 50;
    alongside.timeMs = 100;
    alongside.onComplete = logs("cancelled one");
    other = tweens.to(b, alongside);

    step(100);
    EXPECT_EQ(a.x, 100);
    EXPECT_EQ(b.y, 50);  // its end was applied before the cancel
    EXPECT_EQ(log, std::vector<std::string>{"there"});
    step(50);
    EXPECT_DOUBLE_EQ(a.x, 50);
    step(50);
    EXPECT_EQ(log, (std::vector<std::string>{"there", "back"}));
}

TEST_F(TweenTest, TweensOfOnePropertyAllRun) {
    TweenDef one;
    one.x = 100;
    one.timeMs = 100;
    one.onComplete = logs("one");
    TweenDef two = one;
    two.onComplete = logs("two");
    tweens.to(a, one);
    // Does not replace the first tween of x: both stay active and both complete.
    tweens.to(a, two);
    EXPECT_EQ(tweens.activeCount(), 2u);
    step(100);
    EXPECT_EQ(log, (std::vector<std::string>{"one", "two"}));
}

TEST_F(TweenTest, ObjectOperationsTouchOnlyThatObjectsTweens) {
    TweenDef def;
    def.x = 100;
    def.timeMs = 100;
    def.onComplete = logs("a");
    tweens.to(a, def);
    TweenDef rot;
    rot.rotation = 90;
    rot.timeMs = 100;
    rot.onComplete = logs("a rotation");
    tweens.to(a, rot);
    def.onComplete = logs("b");
    tweens.to(b, def);

    step(50);
    tweens.pauseObject(a);
    step(50);
    EXPECT_DOUBLE_EQ(a.x, 50);
    EXPECT_DOUBLE_EQ(a.rotation, 45);
    EXPECT_EQ(log, std::vector<std::string>{"b"});
    tweens.resumeObject(a);
    step(25);
    EXPECT_DOUBLE_EQ(a.x, 75);
    tweens.cancelObject(a);
    step(100);
    EXPECT_DOUBLE_EQ(a.x, 75);  // stays where the cancel left it
    EXPECT_EQ(log, std::vector<std::string>{"b"});
    EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(TweenTest, PauseAllStopsOnlyWhatRunsAndLaterTweensRun) {
    TweenDef def;
    def.x = 100;
    def.timeMs = 100;
    TweenHandle running = tweens.to(a, def);
    // Reaches only b's tween: a runs without a delay and is at 20 after 20 ms.
    def.delayMs = 50;
    TweenHandle waiting = tweens.to(b, def);  // in its delay: running too
    step(20);
    tweens.pauseAll();
    EXPECT_TRUE(tweens.isPaused(running));
    EXPECT_TRUE(tweens.isPaused(waiting));

    Rect& c = stage.root().newRect({10, 10});
    TweenDef later;
    later.y = 100;
    later.timeMs = 100;
    TweenHandle fresh = tweens.to(c, later);
    step(50);
    EXPECT_DOUBLE_EQ(c.y, 50);
    EXPECT_DOUBLE_EQ(a.x, 20);

    tweens.resumeAll();
    EXPECT_TRUE(tweens.isRunning(fresh));
    step(29);
    EXPECT_DOUBLE_EQ(a.x, 49);
    EXPECT_DOUBLE_EQ(b.x, 0);  // 30 ms of its delay were left at the pause
    // 1 ms ends the delay and the other 30 move b.x to 30.
    step(31);
    EXPECT_DOUBLE_EQ(b.x, 30);
}

TEST_F(TweenTest, CancelAllStopsEverythingWithoutCompletions) {
    TweenDef def;
    def.x = 100;
    def.timeMs = 100;
    def.onComplete = logs("done");
    tweens.to(a, def);
    TweenHandle paused = tweens.to(b, def);
    tweens.pause(paused);
    tweens.cancelAll();
    EXPECT_EQ(tweens.activeCount(), 0u);
    step(200);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(a.x, 0);
}

TEST_F(TweenTest, TweenOfARemovedObjectEndsSilently) {
    Rect& gone = stage.root().newRect({10, 10});
    TweenDef def;
    def.x = 100;
    def.timeMs = 100;
    def.onComplete = logs("done");
    TweenHandle h = tweens.to(gone, def);
    // A paused tween has nothing to write, yet it must be dropped too once its object is gone.
    TweenHandle paused = tweens.to(gone, def);
    tweens.pause(paused);
    step(50);
    gone.removeSelf();
    step(100);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(tweens.isRunning(h));
    EXPECT_FALSE(tweens.isPaused(paused));
    EXPECT_EQ(tweens.activeCount(), 0u);
    // Frees the removed rect; a tween still holding it would be left with a dangling reference,
    // which the next two calls would meet.
    stage.sweep();
    tweens.cancelObject(a);  // other objects' operations do not trip over the freed one
    step(10);
}

TEST_F(TweenTest, StaleHandleLeavesTheTweenInItsSlotAlone) {
    TweenDef def;
    def.x = 100;
    def.timeMs = 10;
    TweenHandle old = tweens.to(a, def);
    step(10);
    def.timeMs = 100;
    TweenHandle fresh = tweens.to(a, def);
    // With the slot shared, only the rest of the handle can tell old from fresh.
    ASSERT_EQ(fresh.slot, old.slot);
    tweens.pause(old);
    tweens.cancel(old);
    EXPECT_TRUE(tweens.isRunning(fresh));
}

}  // namespace

}  // namespace tween_test
