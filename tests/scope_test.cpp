// Scopes: what an owner registers never runs once the owner is gone, and leaves nothing behind.
#include "platform/scope.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fixed_measurer.h"
#include "platform/contact_router.h"
#include "platform/physics.h"
#include "platform/runtime.h"

namespace scope_test {

using namespace platform;

namespace {

using engine_test::FixedMeasurer;

/// A runtime and a little physics: a ball dropping onto a floor, so contact rules get asked.
struct World {
    FixedMeasurer measurer;
    Runtime rt{Services{&measurer}};
    PhysicsWorld physics;
    ContactRouter router{physics};
    BodyHandle floor, ball;

    World() {
        floor = physics.createBody({.type = BodyType::Static, .x = 0, .y = 200, .myName = "floor"},
                                   {ShapeDef::box(1000, 20)});
        ball = physics.createBody({.x = 0, .y = 150, .vy = 300, .myName = "ball"},
                                  {ShapeDef::circle(10)});
        physics.start();
    }
    /// Frames with a physics step each, and the input the listeners may hear.
    void run(int frames) {
        for (int i = 0; i < frames; ++i) {
            rt.queueKey({KeyEvent::Phase::Down, KeyEvent::Key::Back});
            rt.queueTouch({TouchEvent::Phase::Began, 5, 5});
            rt.frame();
            physics.step();
        }
        rt.suspend();
    }
    std::size_t leftovers() {
        return rt.listenerCount() + rt.timers().pendingCount() + rt.tweens().activeCount() +
               router.ruleCount();
    }
};

struct Kind {
    const char* name;
    /// Registers something in the scope that bumps `runs` when the engine calls it back.
    std::function<void(World&, Scope&, int& runs)> add;
};

std::string kindName(const ::testing::TestParamInfo<Kind>& info) {
    return info.param.name;
}
void PrintTo(const Kind& k, std::ostream* os) {
    *os << k.name;
}

const Kind kKinds[] = {
    {"oneShotTimer", [](World&, Scope& s, int& n) { s.after(50, [&n] { ++n; }); }},
    {"repeatingTimer",
     [](World&, Scope& s, int& n) {
         s.start({.delayMs = 20, .iterations = 0, .action = [&n] { ++n; }});
     }},
    {"tweenCompletion",
     [](World& w, Scope& s, int& n) {
         DisplayObject& obj = w.rt.stage().root().newRect({10, 10});
         s.to(obj, {.x = 100.0, .timeMs = 50, .onComplete = [&n] { ++n; }});
     }},
    {"frameListener", [](World&, Scope& s, int& n) { s.onFrame([&n] { ++n; }); }},
    {"keyListener",
     [](World&, Scope& s, int& n) {
         s.onKey([&n](const KeyEvent&) {
             ++n;
             return true;
         });
     }},
    {"touchListener",
     [](World&, Scope& s, int& n) {
         s.onTouch([&n](const TouchEvent&) {
             ++n;
             return true;
         });
     }},
    {"suspendListener", [](World&, Scope& s, int& n) { s.onSuspend([&n] { ++n; }); }},
    {"postedTask", [](World&, Scope& s, int& n) { s.post([&n] { ++n; }); }},
    {"preSolveRule",
     [](World& w, Scope& s, int& n) {
         s.onPreSolve(w.router, w.ball,
                      [&n](PreSolveContact&, const ContactSide&, const ContactSide&) { ++n; });
     }},
    {"postSolveRule",
     [](World& w, Scope& s, int& n) {
         s.onPostSolve(
             w.router, w.floor,
             [&n](const PostSolveContact&, const ContactSide&, const ContactSide&) { ++n; });
     }},
    {"anyPostSolveRule",
     [](World& w, Scope& s, int& n) {
         s.onAnyPostSolve(w.router, [&n](const PostSolveContact&) { ++n; });
     }},
    {"guardedAnswer",
     [](World& w, Scope& s, int& n) {
         // As an HTTP client holds a completion: the service knows no scope and calls it late.
         w.rt.post(s.guard([&n] { ++n; }));
     }},
};

struct EveryKind : ::testing::TestWithParam<Kind> {};

TEST_P(EveryKind, RunsWhileTheScopeIsOpenAndNeverAfterItClosed) {
    {
        World w;
        int runs = 0;
        Scope scope(w.rt);
        GetParam().add(w, scope, runs);
        w.run(10);
        EXPECT_GT(runs, 0) << "the registration works while its owner lives";
    }
    World w;
    const std::size_t before = w.leftovers();
    int runs = 0;
    {
        Scope scope(w.rt);
        GetParam().add(w, scope, runs);
    }  // the owner goes before anything fell due
    w.run(10);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(w.leftovers(), before) << "nothing of it stays with the engine";
}

INSTANTIATE_TEST_SUITE_P(Scope, EveryKind, ::testing::ValuesIn(kKinds), kindName);

struct ScopeTest : ::testing::Test {
    World w;
    Scope scope{w.rt};
};

TEST_F(ScopeTest, AHandleCancelsEarlyWhileADroppedOneLeavesTheRegistrationRunning) {
    int kept = 0, cancelled = 0, dropped = 0;
    ScopedTimer handle = scope.after(50, [&] { ++cancelled; });
    Registration listener = scope.onFrame([&] { ++kept; });
    scope.after(50, [&] { ++dropped; });  // handle dropped at once
    EXPECT_TRUE(handle.isActive());

    ScopedTimer moved = std::move(handle);
    handle.cancel();  // a moved-from handle names nothing
    EXPECT_TRUE(moved.isActive());
    moved.cancel();
    moved.cancel();  // twice is harmless
    EXPECT_FALSE(moved.isActive());
    EXPECT_FALSE(w.rt.timers().isPending(moved.handle()));

    w.run(6);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(kept, 6);
    listener.cancel();
    w.run(2);
    EXPECT_EQ(kept, 6);
    EXPECT_EQ(scope.size(), 0u) << "the fired timer and the cancelled ones are no longer held";
}

TEST_F(ScopeTest, CloseEndsNewestFirstAndRefusesWhatIsRegisteredOnTheWay) {
    std::vector<std::string> order;
    int late = 0;
    Registration first = scope.onClose([&] { order.push_back("body"); });
    scope.onClose([&] {
        order.push_back("joint");
        // A release step that tries to start something: the scope is closed already.
        EXPECT_FALSE(scope.after(1, [&] { ++late; }).isActive());
        EXPECT_FALSE(scope.onFrame([&] { ++late; }).isActive());
    });
    scope.close();
    EXPECT_EQ(order, (std::vector<std::string>{"joint", "body"}));
    EXPECT_FALSE(first.isActive());
    first.cancel();  // after the close: nothing runs twice
    scope.close();
    w.run(5);
    EXPECT_EQ(order.size(), 2u);
    EXPECT_EQ(late, 0);
    EXPECT_EQ(w.leftovers(), 0u);
}

TEST_F(ScopeTest, OwnedPiecesGoWithTheScopeEvenWhenClosedInsideAPhysicsStep) {
    Group& root = w.rt.stage().root();
    Rect& image = root.newRect({20, 20});
    auto owner = std::make_unique<Scope>(w.rt);
    const BodyHandle body =
        w.physics.createBody({.x = 0, .y = 170, .myName = "ball"}, {ShapeDef::circle(10)});
    owner->own(image);
    owner->own(w.physics, body);
    const JointHandle joint = w.physics.createPivotJoint({.bodyA = w.ball, .bodyB = body});
    owner->own(w.physics, joint);
    int contacts = 0;
    // The body's own rule removes its owner from inside the step, as a judged ball may.
    owner->onPreSolve(w.router, body,
                      [&](PreSolveContact&, const ContactSide&, const ContactSide&) {
                          ++contacts;
                          owner.reset();
                      });
    for (int i = 0; i < 60 && owner; ++i) w.physics.step();
    ASSERT_FALSE(owner);
    EXPECT_EQ(contacts, 1);
    EXPECT_FALSE(w.physics.isValid(body));
    EXPECT_FALSE(w.physics.isValid(joint));
    EXPECT_TRUE(image.isRemoved());
    EXPECT_EQ(w.router.ruleCount(), 0u);
    w.physics.step();
    EXPECT_EQ(contacts, 1);
}

TEST_F(ScopeTest, PiecesWhoseWorldHasGoneArePassedOver) {
    auto world = std::make_unique<PhysicsWorld>();
    auto router = std::make_unique<ContactRouter>(*world);
    const BodyHandle body = world->createBody({}, {ShapeDef::circle(5)});
    scope.own(*world, body);
    scope.onPostSolve(*router, body,
                      [](const PostSolveContact&, const ContactSide&, const ContactSide&) {});
    router.reset();
    world.reset();
    scope.close();  // must not reach the freed world or router
    SUCCEED();
}

TEST_F(ScopeTest, TokensAndGuardsFailOnceTheScopeHasClosed) {
    struct Screen {
        int answers = 0;
    } screen;
    Ref<Screen> ref = scope.ref(&screen);
    std::function<int(int)> answer = scope.guard([&](int v) { return screen.answers += v; });
    EXPECT_EQ(ref.get(), &screen);
    EXPECT_EQ(answer(2), 2);
    scope.close();
    EXPECT_EQ(ref.get(), nullptr);
    EXPECT_EQ(answer(5), 0) << "a late answer is dropped and reads the default value";
    EXPECT_EQ(screen.answers, 2);
}

TEST_F(ScopeTest, FireAndForgetRegistrationsDoNotPileUp) {
    // A screen that keeps starting short timers and tweens must not hold every one it ever made.
    DisplayObject& obj = w.rt.stage().root().newRect({10, 10});
    for (int i = 0; i < 2000; ++i) {
        scope.after(1, [] {});
        scope.to(obj, {.alpha = 0.5, .timeMs = 1});
        w.rt.frame();
    }
    EXPECT_LE(scope.size(), 2u);
    EXPECT_LE(scope.held(), 64u);
}

TEST_F(ScopeTest, AScopeWhoseRuntimeHasGoneLetsGoWithoutTouchingIt) {
    auto rt = std::make_unique<Runtime>(Services{&w.measurer});
    auto orphan = std::make_unique<Scope>(*rt);
    orphan->onFrame([] {});
    orphan->after(10, [] {});
    rt.reset();
    orphan.reset();  // under AddressSanitizer a touch of the freed runtime would show
    SUCCEED();
}

}  // namespace

}  // namespace scope_test
