/*
 * Drives a Runtime by hand, one frame() at a time, and checks what runs in which frame and in
 * which order. Work is queued or registered first and takes effect during a later frame(), while
 * deliverKey, deliverTouch and suspend act within the call itself. Many tests let their callbacks
 * append words to the fixture's shared log and compare it with the expected sequence; others count
 * runs or compare clock times and random draws. Two tests post tasks from other threads while
 * frames run on the test's own thread.
 */
#include "platform/runtime.h"
#include "platform/scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fixed_measurer.h"

namespace runtime_test {

using namespace platform;

namespace {

using engine_test::FixedMeasurer;

using Log = std::vector<std::string>;

// Members are destroyed in reverse order of declaration, so log and measurer must stay above rt:
// the runtime holds a pointer to the measurer and callbacks that write to the log.
struct RuntimeTest : ::testing::Test {
    Log log;
    FixedMeasurer measurer;
    Runtime rt{services(7)};

    Services services(std::uint32_t seed) {
        Services s;
        s.measurer = &measurer;
        s.seed = seed;
        s.openUrl = [this](const std::string& url) { log.push_back("open " + url); };
        return s;
    }
    // The name and the flag are copied into the handler, which runs after this call has returned.
    // Returning true ends the walk, so neither older listeners nor the default action get the key.
    KeyHandler keyLogger(const std::string& who, bool consume) {
        return [this, who, consume](const KeyEvent&) {
            log.push_back(who);
            return consume;
        };
    }
    static KeyEvent backUp() { return {KeyEvent::Phase::Up, KeyEvent::Key::Back}; }
};

class NoteScene : public Scene {
public:
    explicit NoteScene(Log& log) : m_log(log) {}
    void create(const Params&) override { m_log.push_back("scene"); }

private:
    Log& m_log;
};

TEST_F(RuntimeTest, FrameRunsItsStepsInOrder) {
    rt.scenes().registerScene("s", [this] { return std::make_unique<NoteScene>(log); });
    rt.addFrameListener([this] { log.push_back("frame"); });
    rt.addKeyListener(keyLogger("key", true));
    rt.addTouchListener([this](const TouchEvent&) {
        log.push_back("touch");
        return true;
    });
    Rect& gone = rt.stage().root().newRect({10, 10});
    // The listener uses gone by reference, which is valid just for the single frame run here,
    // since the object is destroyed by the time that frame() returns.
    rt.addFrameListener([&] {
        // Removed objects are still held until the end of the frame.
        log.push_back(rt.stage().root().indexOf(gone) < rt.stage().root().numChildren() ? "held"
                                                                                        : "freed");
    });
    Ref<Rect> goneRef = gone.ref<Rect>();

    rt.timers().after(0, [this] { log.push_back("timer"); });
    Rect& r = rt.stage().root().newRect({10, 10});
    TweenDef def;
    def.x = 1;
    def.timeMs = 0;
    def.onComplete = [this] { log.push_back("tween"); };
    rt.tweens().to(r, def);
    rt.scenes().gotoScene("s", Transition::none());
    rt.queueKey(backUp());
    rt.queueTouch({TouchEvent::Phase::Began, 5000, 5000, 1});  // off every object
    rt.post([this] { log.push_back("post"); });
    gone.removeSelf();

    rt.frame();
    EXPECT_EQ(log, (Log{"post", "key", "touch", "timer", "tween", "frame", "held", "scene"}));
    EXPECT_DOUBLE_EQ(rt.now(), kFrameMs);
    EXPECT_EQ(rt.frameCount(), 1u);
    EXPECT_EQ(rt.stage().root().numChildren(), 3u);  // the two scene layers and r
    EXPECT_FALSE(goneRef);
}

TEST_F(RuntimeTest, WhatIsDueAtAFramesTimeHappensInThatFrame) {
    // Summed frame lengths round below the exact times (frame 12 is at 199.99999999999997).
    std::vector<std::uint64_t> firedIn;
    // Three frames last 50 ms, so the timer for k is due in frame 3 * k: k = 4 means 200 ms and
    // frame 12. The summed clock reads slightly less than 200 there, so a plain comparison with
    // the due time would fire the timer in frame 13.
    for (int k = 1; k <= 40; ++k)
        rt.timers().after(50.0 * k, [&] { firedIn.push_back(rt.frameCount()); });
    Rect& r = rt.stage().root().newRect({10, 10});
    std::uint64_t tweenDoneIn = 0;
    TweenDef def;
    def.x = 10;
    def.timeMs = 200;
    def.onComplete = [&] { tweenDoneIn = rt.frameCount(); };
    rt.tweens().to(r, def);
    for (int i = 0; i < 125; ++i) rt.frame();
    ASSERT_EQ(firedIn.size(), 40u);
    for (std::size_t k = 1; k <= 40; ++k) EXPECT_EQ(firedIn[k - 1], 3 * k);
    EXPECT_EQ(tweenDoneIn, 12u);
}

TEST_F(RuntimeTest, InputIsDeliveredInTheOrderItWasQueuedAndOnlyOnce) {
    rt.addKeyListener(keyLogger("key", true));
    // Both touches of the first frame queue one with id 9, hence two of them in the second. If the
    // queue were walked while it grows, the first frame would not end, as each delivery adds
    // another touch.
    rt.addTouchListener([this](const TouchEvent& e) {
        log.push_back("touch " + std::to_string(e.id));
        rt.queueTouch({TouchEvent::Phase::Ended, 0, 0, 9});  // queued for the next frame
        return true;
    });
    rt.queueTouch({TouchEvent::Phase::Began, 0, 0, 1});
    rt.queueKey(backUp());
    rt.queueTouch({TouchEvent::Phase::Moved, 0, 0, 2});
    rt.frame();
    EXPECT_EQ(log, (Log{"touch 1", "key", "touch 2"}));
    log.clear();
    rt.frame();
    EXPECT_EQ(log, (Log{"touch 9", "touch 9"}));
}

TEST_F(RuntimeTest, FrameListenersRunInOrderAndChangesTakeEffectAsPromised) {
    ListenerId second = 0, third = 0;
    ListenerId first = rt.addFrameListener([&] {
        log.push_back("first");
        rt.removeFrameListener(second);
        rt.addFrameListener([&] { log.push_back("added"); });
    });
    second = rt.addFrameListener([&] { log.push_back("second"); });
    third = rt.addFrameListener([&] {
        log.push_back("third");
        rt.removeFrameListener(third);  // itself
    });
    EXPECT_EQ(rt.listenerCount(), 3u);
    // The first listener removes second before its turn, so second stays silent, and the one added
    // during the walk waits for the next frame. Three listeners less second and third, plus the
    // added one, leave two.
    rt.frame();
    EXPECT_EQ(log, (Log{"first", "third"}));
    EXPECT_EQ(rt.listenerCount(), 2u);  // first and the added one

    log.clear();
    rt.removeFrameListener(first);
    rt.frame();
    EXPECT_EQ(log, Log{"added"});
    rt.removeFrameListener(first);  // twice, and unknown ids: ignored
    rt.removeFrameListener(12345);
    EXPECT_EQ(rt.listenerCount(), 1u);
}

TEST_F(RuntimeTest, KeysGoNewestFirstUntilConsumedElseToTheDefaultAction) {
    std::vector<KeyEvent::Key> defaults;
    rt.setDefaultKeyAction([&](const KeyEvent& e) { defaults.push_back(e.key); });
    ListenerId older = rt.addKeyListener(keyLogger("older", false));
    ListenerId newer = rt.addKeyListener(keyLogger("newer", false));

    rt.deliverKey(backUp());
    EXPECT_EQ(log, (Log{"newer", "older"}));
    EXPECT_EQ(defaults, std::vector<KeyEvent::Key>{KeyEvent::Key::Back});

    log.clear();
    rt.removeKeyListener(newer);
    ListenerId consumer = rt.addKeyListener(keyLogger("consumer", true));
    rt.deliverKey({KeyEvent::Phase::Down, KeyEvent::Key::VolumeUp});
    EXPECT_EQ(log, Log{"consumer"});
    EXPECT_EQ(defaults.size(), 1u);

    // A handler that removes the next one in the walk keeps it from being asked.
    log.clear();
    rt.removeKeyListener(consumer);
    rt.addKeyListener([&](const KeyEvent&) {
        log.push_back("remover");
        rt.removeKeyListener(older);
        return false;
    });
    // Nobody consumed this key either, so the default action runs and defaults grows from one
    // entry to two.
    rt.deliverKey(backUp());
    EXPECT_EQ(log, Log{"remover"});
    EXPECT_EQ(defaults.size(), 2u);
}

TEST_F(RuntimeTest, TouchListenersHearOnlyWhatNoObjectConsumed) {
    Rect& button = rt.stage().root().newRect({100, 100});
    button.setPosition(100, 100);
    button.setTouchHandler([this](const TouchEvent&) {
        log.push_back("button");
        return true;
    });
    rt.addTouchListener([this](const TouchEvent&) {
        log.push_back("older");
        return false;
    });
    rt.addTouchListener([this](const TouchEvent&) {
        log.push_back("newer");
        return true;
    });
    rt.deliverTouch({TouchEvent::Phase::Began, 100, 100, 0});
    EXPECT_EQ(log, Log{"button"});
    log.clear();
    rt.deliverTouch({TouchEvent::Phase::Began, 500, 400, 0});
    EXPECT_EQ(log, Log{"newer"});
}

TEST_F(RuntimeTest, TasksPostedFromOtherThreadsRunOnTheNextFrame) {
    std::atomic<bool> ranOffThread = false;
    // A plain int is enough although four threads post: the increments happen on the thread that
    // calls frame(). The flag is atomic because it would be written from another thread if that
    // rule broke.
    int ran = 0;
    const auto loop = std::this_thread::get_id();
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                rt.post([&] {
                    if (std::this_thread::get_id() != loop) ranOffThread = true;
                    ++ran;
                });
        });
    for (auto& p : posters) p.join();
    EXPECT_EQ(ran, 0);
    rt.frame();
    EXPECT_EQ(ran, 2000);
    EXPECT_FALSE(ranOffThread);

    rt.post([&] { rt.post([&] { log.push_back("posted by a task"); }); });
    rt.frame();
    EXPECT_TRUE(log.empty());
    rt.frame();
    EXPECT_EQ(log, Log{"posted by a task"});
}

TEST_F(RuntimeTest, TasksPostedWhileFramesRunAreNeitherLostNorRunTwice) {
    std::atomic<bool> done = false;
    int ran = 0;
    std::thread poster([&] {
        for (int i = 0; i < 5000; ++i) rt.post([&] { ++ran; });
        done = true;
    });
    while (!done) rt.frame();
    poster.join();
    // The loop can see done right after a frame that took its tasks before the last posts arrived.
    // This frame, run once the poster has ended, picks those up, so the total must be exactly
    // 5000.
    rt.frame();
    EXPECT_EQ(ran, 5000);
}

TEST_F(RuntimeTest, RandomDrawsEvenlyFromTheInclusiveRangeOfTheSeededGenerator) {
    // The draws of seed 7, written down once: a replay gives the same run with any standard
    // library, which the standard's own distributions do not promise.
    std::vector<int> first;
    for (int i = 0; i < 12; ++i) first.push_back(rt.random(3, 8));
    EXPECT_EQ(first, (std::vector<int>{6, 7, 4, 5, 4, 6, 8, 8, 7, 8, 7, 4}));

    std::vector<int> seen(6, 0);
    for (int i = 0; i < 6000; ++i) ++seen[rt.random(3, 8) - 3];
    for (int n : seen) EXPECT_NEAR(n, 1000, 150);  // even, both ends included
    EXPECT_EQ(rt.random(4, 4), 4);
    EXPECT_EQ(rt.random(9, 9), 9);
    const int v = rt.random(8, 3);  // a range given the wrong way round
    EXPECT_TRUE(v >= 3 && v <= 8) << v;
    int lowest = INT_MAX, highest = INT_MIN;
    for (int i = 0; i < 64; ++i) {  // the whole int range, without overflow
        // With a 32-bit int this range holds 2^32 values, one more than unsigned int can
        // represent, so the width of the range cannot be computed in either type.
        const int w = rt.random(INT_MIN, INT_MAX);
        lowest = std::min(lowest, w);
        highest = std::max(highest, w);
    }
    EXPECT_LT(lowest, 0);
    EXPECT_GT(highest, 0);

    Runtime again{services(7)};
    Runtime other{services(8)};
    std::vector<int> a, b, c;
    // The fixture's runtime has drawn already, so a new one is needed to compare sequences from
    // their start. The draws alternate between the three runtimes, which would mix the sequences
    // if they shared a generator.
    Runtime fresh{services(7)};
    for (int i = 0; i < 20; ++i) {
        a.push_back(fresh.random(0, 1000));
        b.push_back(again.random(0, 1000));
        c.push_back(other.random(0, 1000));
    }
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST_F(RuntimeTest, SuspendReachesEveryListenerInOrderAndOpenUrlItsAction) {
    rt.suspend();  // no listener yet: nothing happens
    const ListenerId first = rt.addSuspendListener([this] { log.push_back("first"); });
    // The first suspend below logs first and second, and third is added too late for that round.
    // The next logs second and third; the further listener added then is not heard, as no suspend
    // follows.
    rt.addSuspendListener([this, &first] {
        log.push_back("second");
        rt.removeSuspendListener(first);  // takes effect from the next suspend
        rt.addSuspendListener([this] { log.push_back("third"); });
    });
    rt.suspend();
    rt.suspend();
    rt.openUrl("http://example.org");
    EXPECT_EQ(log, (Log{"first", "second", "second", "third", "open http://example.org"}));
}

TEST_F(RuntimeTest, ChainsOfTimersAndTweensKeepTheirSums) {
    enum class Kind { Timer, Tween };
    struct Link {
        Kind kind;
        double ms;
    };
    // These waits add up to 1539.0048 ms, so the chain should end at 1550 ms, after 93 frames.
    // Rounding each wait up to whole frames would turn every 90 into 100 and end at about 1666.7
    // ms, outside the bounds checked below.
    const std::vector<Link> blink = [] {
        std::vector<Link> links;
        for (double wait : {90.0, 90.0, 300.0, 90.0, 180.0, 90.0, 108.0, 90.0, 64.8, 90.0, 38.88,
                            90.0, 23.328, 90.0, 13.9968, 90.0})
            links.push_back({Kind::Timer, wait});
        return links;
    }();
    struct Case {
        const char* name;
        std::vector<Link> links;
    };
    const Case cases[] = {
        {"the blinking waits of a delayed ball", blink},
        {"a tween started by a timer", {{Kind::Timer, 20}, {Kind::Tween, 20}}},
        {"a timer started by a tween's completion", {{Kind::Tween, 20}, {Kind::Timer, 20}}},
        {"a sweep of tweens", std::vector<Link>(7, {Kind::Tween, 25})},
    };
    DisplayObject& obj = rt.stage().root().newRect({10, 10});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double sum = 0;
        for (const Link& l : c.links) sum += l.ms;
        const double begin = rt.now();
        double endedAt = -1;
        // Each link starts the next from its own completion, inside a frame. For 20 + 20 the chain
        // must end at 50 ms, the first frame past 40. Counting the second link from the frame that
        // noticed the first, at 33.3 ms, would end it at 66.7.
        std::function<void(std::size_t)> run = [&](std::size_t i) {
            if (i == c.links.size()) {
                endedAt = rt.now() - begin;
                return;
            }
            auto next = [&run, i] { run(i + 1); };
            if (c.links[i].kind == Kind::Timer)
                rt.timers().after(c.links[i].ms, next);
            else
                rt.tweens().to(obj, {.x = obj.x + 1, .timeMs = c.links[i].ms, .onComplete = next});
        };
        run(0);
        for (int i = 0; i < 1000 && endedAt < 0; ++i) rt.frame();
        // The chain ends on the first frame at or after its sum, as one wait of that length would.
        EXPECT_GE(endedAt, sum - 1e-6);
        EXPECT_LT(endedAt, sum + kFrameMs);
    }
}

/// Registers through its scope and cleans up nothing itself.
class CleanScene : public Scene {
public:
    void create(const Params&) override {
        scope().onFrame([] {});
        scope().onKey([](const KeyEvent&) { return false; });
        scope().after(1000, [] {});
    }
};

TEST_F(RuntimeTest, ScenesCleanUpThroughTheRuntimeWhenLeftAndAtShutdown) {
    auto rtp = std::make_unique<Runtime>(services(1));
    rtp->scenes().registerScene("clean", [] { return std::make_unique<CleanScene>(); });
    rtp->scenes().gotoScene("clean", Transition::none());
    rtp->frame();
    EXPECT_EQ(rtp->listenerCount(), 2u);
    EXPECT_EQ(rtp->timers().pendingCount(), 1u);
    // Ten frames last about 167 ms, longer than the 100 ms fade, so the old scene is destroyed by
    // then while the new one's 1000 ms timer still waits. Without the scope's clean-up the counts
    // would be 4 and 2.
    rtp->scenes().gotoScene("clean", Transition::crossFade(100));
    for (int i = 0; i < 10; ++i) rtp->frame();
    EXPECT_EQ(rtp->listenerCount(), 2u);  // the old one's are gone, the new one's are there
    EXPECT_EQ(rtp->timers().pendingCount(), 1u);
    rtp.reset();  // the current scene's destroy still finds every service alive
}

}  // namespace

}  // namespace runtime_test
