/*
 * Checks how the scene manager creates, shows, hides and destroys scenes and overlays, and in
 * which order it calls them back. Scenes made by the fixture's factories write their callbacks
 * into a shared Recorder under a tag such as "b1", and the tests compare that log with the
 * expected sequence. A request to the manager is applied by the next frame(), or later if a
 * transition is running, so tests make the request, run one frame and then run frames until the
 * transition has ended. Hooks in the Recorder let a test make further requests from inside a
 * callback.
 */
#include "platform/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "fixed_measurer.h"
#include "platform/runtime.h"
#include "platform/scope.h"

namespace platform {
// GoogleTest finds this function by argument-dependent lookup, so it has to live in the namespace
// of Transition. The effect's numeric value indexes the table, so the names must keep the enum's
// order, and a new effect needs a new entry.
void PrintTo(const Transition& t, std::ostream* os) {
    static const char* names[] = {"none", "fade", "crossFade"};
    *os << names[static_cast<int>(t.effect)] << " " << t.ms << " ms";
}
}  // namespace platform

namespace scene_test {

using namespace platform;

namespace {

using engine_test::FixedMeasurer;

/// What the test scenes saw, by instance tag ("b1" is the first scene b made).
struct Recorder {
    std::vector<std::string> log;
    std::map<std::string, Params> params;
    // These references do not keep a view alive: one that has turned false tells the tests that
    // the scene's view was destroyed.
    std::map<std::string, Ref<Group>> views;
    std::map<std::string, std::function<void(Scene&)>> onDidHide;  // by scene name
    std::map<std::string, std::function<void(const std::string&)>> onCall;
};

class LogScene : public Scene {
public:
    LogScene(Recorder& r, std::string tag) : m_r(r), m_tag(std::move(tag)) {
        // The actions are registered in the constructor, so they can be called as soon as the
        // scene exists. Each one notes the call before it runs the test's hook, which puts the
        // call in the log ahead of whatever the hook causes. The hook is looked up by scene name,
        // so all instances of a scene share it.
        for (const char* method : {"toTitleScreen", "backToMainMenu", "goToWorldScore", "never"})
            actions().add(method, [this, method = std::string(method)](const Params&) {
                note("call:" + method);
                if (auto it = m_r.onCall.find(name()); it != m_r.onCall.end()) it->second(method);
                return Value(method);
            });
    }
    const std::string& tag() const { return m_tag; }

    void create(const Params& p) override {
        note("create");
        m_r.params[m_tag] = p;
        m_r.views[m_tag] = view().ref<Group>();
    }
    void willShow() override { note("willShow"); }
    void didShow() override { note("didShow"); }
    void willHide() override { note("willHide"); }
    void didHide() override {
        note("didHide");
        if (auto it = m_r.onDidHide.find(name()); it != m_r.onDidHide.end()) it->second(*this);
    }
    void destroy() override { note("destroy"); }

private:
    void note(const std::string& what) { m_r.log.push_back(m_tag + ":" + what); }
    Recorder& m_r;
    std::string m_tag;
};

using Log = std::vector<std::string>;

struct SceneTest : ::testing::Test {
    Recorder rec;  // outlives the runtime, whose scenes note their destruction in it
    // Counts the instances made per scene name. The factory raises it when it runs, not when it is
    // registered, so a tag such as "c2" in a log proves that the scene was built a second time.
    std::map<std::string, int> made;
    FixedMeasurer measurer;
    Runtime rt{Services{&measurer}};
    // Bound to a part of rt, so it must be declared after it.
    SceneManager& sm = rt.scenes();

    SceneTest() {
        for (const char* name :
             {"a", "b", "c", "menu", "match", "pause", "gameover", "worldscore", "info", "o"})
            sm.registerScene(name, [this, n = std::string(name)] {
                return std::make_unique<LogScene>(rec, n + std::to_string(++made[n]));
            });
    }
    /// Goes to `name` at once and forgets the log.
    void start(const std::string& name) {
        // Without a transition one frame applies the whole change. If the scene is already current
        // it is built afresh, so its tag number goes up here too.
        sm.gotoScene(name, Transition::none());
        rt.frame();
        rec.log.clear();
    }
    void settle() {
        // The limit of 1000 frames turns a transition that does not end into a failure instead of
        // a hang. A failed ASSERT leaves just this helper, so the calling test goes on with its
        // next line.
        for (int i = 0; i < 1000 && sm.isTransitioning(); ++i) rt.frame();
        ASSERT_FALSE(sm.isTransitioning());
    }
    // Time moves in whole frames, so this can overshoot by up to one frame. Tests that need the
    // exact time read rt.now() afterwards.
    void runFor(double ms) {
        const double end = rt.now() + ms;
        while (rt.now() < end) rt.frame();
    }
    // The cast is valid for scenes made by the fixture's factories alone; scenes of other classes,
    // such as those registered in single tests below, must not be passed in. Null gives an empty
    // tag.
    std::string tagOf(const Scene* s) const {
        return s ? static_cast<const LogScene*>(s)->tag() : "";
    }
    // Use this just while the scene lives: a tag that was not created throws, and one whose view
    // is gone has nothing to refer to.
    Group& view(const std::string& tag) { return *rec.views.at(tag).get(); }
};

struct GotoTest : SceneTest, ::testing::WithParamInterface<Transition> {};

TEST_P(GotoTest, LifecycleRunsInOrderAroundTheTransition) {
    const Transition t = GetParam();
    start("a");
    sm.gotoScene("b", t, {{"n", 7}});
    EXPECT_TRUE(rec.log.empty());  // only a request until the loop applies it
    rt.frame();
    // Without an effect the whole sequence runs in the one frame above, so there is no halfway
    // state to look at.
    if (t.effect != Transition::Effect::None) {
        EXPECT_EQ(rec.log, (Log{"b1:create", "b1:willShow", "a1:willHide"}));
        EXPECT_TRUE(sm.isTransitioning());
        EXPECT_EQ(sm.currentName(), "b");
        // Of 400 ms this asks for 360 and stops after 22 frames at about 366.7, so even with the
        // overshoot the transition is still running.
        runFor(t.ms * 0.9);
        EXPECT_EQ(rec.log.size(), 3u);
        EXPECT_TRUE(rec.views.at("a1"));
    }
    settle();
    EXPECT_EQ(rec.log, (Log{"b1:create", "b1:willShow", "a1:willHide", "a1:didHide", "a1:destroy",
                            "b1:didShow"}));
    EXPECT_EQ(get(rec.params.at("b1"), "n").number(), 7);
    EXPECT_FALSE(rec.views.at("a1"));  // the left scene is gone with its view
    EXPECT_EQ(view("b1").alpha, 1);
    EXPECT_EQ(tagOf(sm.current()), "b1");
}

INSTANTIATE_TEST_SUITE_P(Transitions, GotoTest,
                         ::testing::Values(Transition::none(), Transition::fade(400),
                                           Transition::crossFade(400)),
                         [](const ::testing::TestParamInfo<Transition>& info) {
                             // GoogleTest builds the test's name from this string, so it must be
                             // unique among the parameters and made of letters, digits or
                             // underscores.
                             switch (info.param.effect) {
                             case Transition::Effect::Fade:
                                 return "fade";
                             case Transition::Effect::CrossFade:
                                 return "crossFade";
                             default:
                                 return "none";
                             }
                         });

TEST_F(SceneTest, FadesDriveTheViewsOpacityOnTheClockOnly) {
    for (auto t : {Transition::crossFade(400), Transition::fade(400)}) {
        SCOPED_TRACE(t.effect == Transition::Effect::Fade ? "fade" : "cross-fade");
        start("a");
        // The tags differ from round to round, as going back to "a" and start() both build new
        // instances: the first round goes from a1 to b1, the second from a3 to b2. They are
        // therefore read from the manager.
        const std::string oldTag = tagOf(sm.current());
        sm.gotoScene("b", t);
        rt.frame();
        const double t0 = rt.now();
        const std::string newTag = tagOf(sm.current());
        Group& oldView = view(oldTag);
        Group& newView = view(newTag);
        EXPECT_EQ(newView.alpha, 0);
        int steps = 0;
        for (;;) {
            rt.tweens().pauseAll();  // the match's pause and cancel leave transitions alone
            rt.tweens().cancelAll();
            rt.frame();
            // Leave before the opacities are read: ending the transition destroys the old scene,
            // and oldView then refers to a view that is gone.
            if (!sm.isTransitioning()) break;
            ++steps;
            const double p = (rt.now() - t0) / 400;
            // A cross-fade changes both views over the whole time, while a fade takes the old one
            // out in the first half and brings the new one in during the second. At 100 of 400 ms,
            // p is 0.25: the cross-fade gives 0.75 and 0.25, the fade 0.5 and 0.
            if (t.effect == Transition::Effect::CrossFade) {
                EXPECT_NEAR(oldView.alpha, 1 - p, 1e-9);
                EXPECT_NEAR(newView.alpha, p, 1e-9);
            } else {
                EXPECT_NEAR(oldView.alpha, std::max(0.0, 1 - 2 * p), 1e-9);
                EXPECT_NEAR(newView.alpha, std::max(0.0, 2 * p - 1), 1e-9);
            }
        }
        // Twenty-four frames make 400 ms, and the last of them ends the transition and leaves the
        // loop uncounted.
        EXPECT_EQ(steps, 23);  // 400 ms of frames
        EXPECT_FALSE(rec.views.at(oldTag));
        EXPECT_EQ(newView.alpha, 1);
        sm.gotoScene("a", Transition::none());  // back for the next round
        rt.frame();
    }
}

TEST_F(SceneTest, OverlayFadesInAndCallsTheSceneBeneathOnlyOnceItHasHidden) {
    start("menu");
    // Starts as true, so the false expected at the end can come just from the hook having run
    // after the overlay counted as hidden.
    bool shownDuringCall = true;
    rec.onDidHide["info"] = [](Scene& s) { s.parentScene()->call("toTitleScreen", {}); };
    rec.onCall["menu"] = [&](const std::string&) { shownDuringCall = sm.isOverlayShown(); };

    sm.showOverlay("info", Transition::fade(400), {{"k", "v"}});
    rt.frame();
    EXPECT_EQ(rec.log, (Log{"info1:create", "info1:willShow"}));
    ASSERT_TRUE(sm.isOverlayShown());
    EXPECT_EQ(sm.overlayName(), "info");
    EXPECT_EQ(sm.overlay()->parentScene(), sm.current());
    EXPECT_TRUE(sm.overlay()->isOverlay());
    EXPECT_EQ(get(rec.params.at("info1"), "k").string(), "v");
    EXPECT_EQ(view("info1").alpha, 0);
    // Overlays sit in a layer above every scene view.
    const Group& root = rt.stage().root();
    EXPECT_LT(root.indexOf(*view("menu1").parent()), root.indexOf(*view("info1").parent()));
    settle();
    EXPECT_EQ(rec.log.back(), "info1:didShow");
    EXPECT_EQ(view("info1").alpha, 1);

    rec.log.clear();
    sm.hideOverlay(Transition::fade(400));
    rt.frame();
    const double t0 = rt.now();
    EXPECT_EQ(rec.log, Log{"info1:willHide"});
    runFor(200);
    // The expected value is computed from the clock instead of being written as 0.5, because
    // runFor() may stop a frame past 200 ms.
    EXPECT_NEAR(view("info1").alpha, 1 - (rt.now() - t0) / 400, 1e-9);
    EXPECT_TRUE(sm.isOverlayShown());
    settle();
    EXPECT_EQ(rec.log, (Log{"info1:willHide", "info1:didHide", "menu1:call:toTitleScreen",
                            "info1:destroy"}));
    EXPECT_FALSE(shownDuringCall);
    EXPECT_FALSE(sm.isOverlayShown());
    EXPECT_EQ(sm.overlayName(), "");
    EXPECT_FALSE(rec.views.at("info1"));
    EXPECT_EQ(sm.currentName(), "menu");  // and it never got a hide callback
}

TEST_F(SceneTest, CallFromAHiddenOverlayMayGoToAnotherScene) {
    start("match");
    rec.onDidHide["pause"] = [](Scene& s) { s.parentScene()->call("backToMainMenu", {}); };
    rec.onCall["match"] = [&](const std::string&) {
        sm.gotoScene("menu", Transition::crossFade(500));
    };
    sm.showOverlay("pause", Transition::fade(1));
    rt.frame();
    settle();
    rec.log.clear();
    sm.hideOverlay(Transition::fade(400));
    rt.frame();
    // One settle() has to cover both the overlay's fade and the cross-fade requested from its
    // didHide. It returns at the first frame without a transition, so there must be no idle frame
    // between the two, and the overlay must be destroyed before the next scene is created.
    settle();
    EXPECT_EQ(rec.log, (Log{"pause1:willHide", "pause1:didHide", "match1:call:backToMainMenu",
                            "pause1:destroy", "menu1:create", "menu1:willShow", "match1:willHide",
                            "match1:didHide", "match1:destroy", "menu1:didShow"}));
    EXPECT_EQ(sm.currentName(), "menu");
    EXPECT_FALSE(sm.isOverlayShown());
}

TEST_F(SceneTest, CallFromAHiddenOverlayMayShowTheNextOverlay) {
    start("match");
    rec.onDidHide["gameover"] = [](Scene& s) { s.parentScene()->call("goToWorldScore", {}); };
    rec.onCall["match"] = [&](const std::string&) {
        sm.showOverlay("worldscore", Transition::none(), {{"paramLastSavedWorldRank", 12}});
    };
    sm.showOverlay("gameover", Transition::none());
    rt.frame();
    rec.log.clear();
    sm.hideOverlay(Transition::fade(400));
    rt.frame();
    settle();
    EXPECT_EQ(rec.log, (Log{"gameover1:willHide", "gameover1:didHide", "match1:call:goToWorldScore",
                            "gameover1:destroy", "worldscore1:create", "worldscore1:willShow",
                            "worldscore1:didShow"}));
    EXPECT_EQ(sm.overlayName(), "worldscore");
    EXPECT_EQ(sm.overlay()->parentScene(), sm.current());
    EXPECT_EQ(view("worldscore1").alpha, 1);
}

TEST_F(SceneTest, RequestsMadeDuringATransitionWaitUntilItHasEnded) {
    start("a");
    sm.gotoScene("b", Transition::crossFade(400));
    rt.frame();
    runFor(100);
    sm.gotoScene("c", Transition::none());
    sm.showOverlay("o", Transition::none());
    // Both requests wait, and are then applied in the order they were made. No frame runs after
    // this loop, so the frame that ends the cross-fade also has to carry out the change to c and
    // show the overlay. The overlay belongs to c1, the scene current when it is applied, not to
    // b1, which was current when it was requested.
    while (sm.isTransitioning()) {
        EXPECT_EQ(std::count(rec.log.begin(), rec.log.end(), "c1:create"), 0);
        EXPECT_EQ(sm.currentName(), "b");
        rt.frame();
    }
    EXPECT_EQ(rec.log, (Log{"b1:create", "b1:willShow", "a1:willHide", "a1:didHide", "a1:destroy",
                            "b1:didShow", "c1:create", "c1:willShow", "b1:willHide", "b1:didHide",
                            "b1:destroy", "c1:didShow", "o1:create", "o1:willShow", "o1:didShow"}));
    EXPECT_EQ(tagOf(sm.overlay()->parentScene()), "c1");
}

TEST_F(SceneTest, PreparedSceneIsCreatedHiddenAndShownByALaterGoto) {
    start("a");
    sm.prepareScene("b", {{"p", 1}});
    rt.frame();
    EXPECT_EQ(rec.log, Log{"b1:create"});
    EXPECT_EQ(get(rec.params.at("b1"), "p").number(), 1);
    EXPECT_FALSE(view("b1").isVisible);
    EXPECT_EQ(sm.currentName(), "a");

    rec.log.clear();
    // The prepared instance is reused, so the log shows no second create, and the parameters given
    // here do not arrive through create().
    sm.gotoScene("b", Transition::crossFade(200), {{"p", 2}});
    rt.frame();
    settle();
    EXPECT_EQ(rec.log,
              (Log{"b1:willShow", "a1:willHide", "a1:didHide", "a1:destroy", "b1:didShow"}));
    EXPECT_TRUE(view("b1").isVisible);
    EXPECT_EQ(tagOf(sm.current()), "b1");
}

TEST_F(SceneTest, RemoveDestroysPreparedScenesAndOverlaysButTheCurrentOnlyWhenLeft) {
    start("a");
    // All three requests are applied in order within the next frame: c1 is built and destroyed
    // again, and removing the current scene has no effect. Going to c later therefore builds c2.
    sm.prepareScene("c");
    sm.removeScene("c");
    sm.removeScene("a");
    rt.frame();
    EXPECT_EQ(rec.log, (Log{"c1:create", "c1:destroy"}));
    EXPECT_FALSE(rec.views.at("c1"));
    EXPECT_EQ(tagOf(sm.current()), "a1");

    sm.showOverlay("o", Transition::none());
    rt.frame();
    rec.log.clear();
    sm.removeScene("o");
    rt.frame();
    EXPECT_EQ(rec.log, Log{"o1:destroy"});  // no hide callbacks, no call on the scene beneath
    EXPECT_FALSE(sm.isOverlayShown());

    rec.log.clear();
    sm.gotoScene("c", Transition::none());
    rt.frame();
    EXPECT_EQ(rec.log, (Log{"c2:create", "c2:willShow", "a1:willHide", "a1:didHide", "a1:destroy",
                            "c2:didShow"}));
}

TEST_F(SceneTest, GoingToTheCurrentSceneBuildsItAfresh) {
    start("a");
    // Kept for comparing addresses and not to be dereferenced, as a1 is destroyed below. The
    // addresses are sure to differ because a2 is created while a1 still exists.
    Scene* before = sm.current();
    sm.gotoScene("a", Transition::crossFade(200));
    rt.frame();
    settle();
    EXPECT_EQ(rec.log, (Log{"a2:create", "a2:willShow", "a1:willHide", "a1:didHide", "a1:destroy",
                            "a2:didShow"}));
    EXPECT_NE(sm.current(), before);
    EXPECT_EQ(tagOf(sm.current()), "a2");
}

TEST_F(SceneTest, LeavingASceneDestroysItsOverlayWithoutCallbacks) {
    start("a");
    // Would add a call to the log if the overlay's didHide ran. The expected log has neither, and
    // shows the overlay destroyed before the scene it belongs to.
    rec.onDidHide["o"] = [](Scene& s) { s.parentScene()->call("never", {}); };
    sm.showOverlay("o", Transition::none());
    rt.frame();
    rec.log.clear();
    sm.gotoScene("b", Transition::fade(200));
    rt.frame();
    EXPECT_FALSE(sm.isOverlayShown());  // the new scene has none
    settle();
    EXPECT_EQ(rec.log, (Log{"b1:create", "b1:willShow", "a1:willHide", "a1:didHide", "o1:destroy",
                            "a1:destroy", "b1:didShow"}));
    EXPECT_FALSE(rec.views.at("o1"));
}

TEST_F(SceneTest, UnknownNamesAreReportedAndIgnored) {
    start("a");
    ::testing::internal::CaptureStderr();
    sm.gotoScene("nowhere", Transition::none());
    sm.showOverlay("nothing", Transition::none());
    sm.prepareScene("noone");
    rt.frame();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("unknown scene: nowhere\n"), std::string::npos);
    EXPECT_NE(err.find("unknown scene: nothing\n"), std::string::npos);
    EXPECT_NE(err.find("unknown scene: noone\n"), std::string::npos);
    EXPECT_TRUE(rec.log.empty());
    EXPECT_EQ(sm.currentName(), "a");
    EXPECT_FALSE(sm.isOverlayShown());
    EXPECT_FALSE(sm.isRegistered("nowhere"));
}

/// Registers a bit of everything through its scope and hands a late answer to a service that
/// knows nothing of scenes.
class BusyScene : public Scene {
public:
    BusyScene(int& runs, std::vector<std::function<void()>>& late, std::vector<Ref<Scene>>& refs,
              std::vector<bool>& openAtDestroy)
        : m_runs(runs), m_late(late), m_refs(refs), m_openAtDestroy(openAtDestroy) {}
    void create(const Params&) override {
        scope().start({.delayMs = 10, .iterations = 0, .action = [this] { ++m_runs; }});
        scope().onFrame([this] { ++m_runs; });
        scope().onSuspend([this] { ++m_runs; });
        // The guarded function is kept by the test and can outlive the scene. The scope has to
        // turn it into a no-op once the scene is gone, since the lambda inside still points to it.
        m_late.push_back(scope().guard([this] { ++m_runs; }));
        m_refs.push_back(ref());
    }
    void destroy() override { m_openAtDestroy.push_back(scope().isOpen()); }

private:
    int& m_runs;
    std::vector<std::function<void()>>& m_late;
    std::vector<Ref<Scene>>& m_refs;
    std::vector<bool>& m_openAtDestroy;
};

TEST_F(SceneTest, NothingAScreenRegisteredRunsOnceItIsDestroyedWhicheverWayItGoes) {
    struct Route {
        const char* name;
        std::function<void(SceneManager&)> leave;
    };
    const Route routes[] = {
        {"left for another scene",
         [](SceneManager& m) { m.gotoScene("a", Transition::crossFade(200)); }},
        {"overlay hidden", [](SceneManager& m) { m.hideOverlay(Transition::fade(200)); }},
        {"overlay displaced", [](SceneManager& m) { m.showOverlay("o", Transition::none()); }},
        {"overlay gone with its scene",
         [](SceneManager& m) { m.gotoScene("a", Transition::none()); }},
        {"prepared and removed", [](SceneManager& m) { m.removeScene("busy"); }},
        {"cleared at shutdown", [](SceneManager& m) { m.clear(); }},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        int runs = 0;
        std::vector<std::function<void()>> late;
        std::vector<Ref<Scene>> refs;
        std::vector<bool> openAtDestroy;
        // Registering the name again must replace the factory of the round before, which holds
        // references to that round's local variables.
        sm.registerScene(
            "busy", [&] { return std::make_unique<BusyScene>(runs, late, refs, openAtDestroy); });
        start("menu");
        // The first word of the route's name decides how the screen is opened: "overlay" shows it
        // above the menu, "prepared" creates it hidden, and anything else makes it the current
        // scene.
        const std::string how = route.name;
        if (how.rfind("overlay", 0) == 0)
            sm.showOverlay("busy", Transition::none());
        else if (how.rfind("prepared", 0) == 0)
            sm.prepareScene("busy");
        else
            sm.gotoScene("busy", Transition::none());
        runFor(100);
        rt.suspend();
        late.at(0)();
        ASSERT_GT(runs, 0) << "the screen's registrations work while it lives";
        ASSERT_TRUE(refs.at(0));

        route.leave(sm);
        rt.frame();
        settle();
        // Comparing with a vector of one true value checks two things: destroy() ran exactly once,
        // and the scope was still open at that moment.
        ASSERT_EQ(openAtDestroy, std::vector<bool>{true}) << "destroy() can still use the scope";
        const int before = runs;
        // The same triggers as before the screen was left: 100 ms of frames for the 10 ms timer
        // and the frame listener, then a suspend and the late answer. An unchanged count shows
        // that none of them reached the screen.
        runFor(100);
        rt.suspend();
        late.at(0)();  // the answer arrives after its screen closed
        EXPECT_EQ(runs, before);
        EXPECT_FALSE(refs.at(0));
        EXPECT_EQ(rt.listenerCount(), 0u);
        EXPECT_EQ(rt.timers().pendingCount(), 0u);
        sm.clear();
    }
}

TEST_F(SceneTest, ACallToAMethodTheSceneLacksThrows) {
    class Quiet : public Scene {};
    sm.registerScene("quiet", [] { return std::make_unique<Quiet>(); });
    start("quiet");
    try {
        sm.current()->call("resumeGmae", {});
        FAIL() << "no error";
    } catch (const UnknownMethod& e) {
        EXPECT_STREQ(e.what(), "scene quiet has no method resumeGmae");
    }
}

TEST_F(SceneTest, CallRunsTheActionRegisteredUnderTheName) {
    class Counter : public Scene {
    public:
        Counter() {
            actions().add("add", [this](const Params& p) {
                total += get(p, "n").number();
                return Value(total);
            });
            actions().add("reset", [this](const Params&) { return Value(total = 0); });
            // A name registered again takes the new action.
            actions().add("reset", [this](const Params&) { return Value(total = -1); });
        }
        double total = 0;
    };
    sm.registerScene("counter", [] { return std::make_unique<Counter>(); });
    start("counter");
    Scene* s = sm.current();
    EXPECT_EQ(s->call("add", {{"n", 2}}).number(), 2);
    EXPECT_EQ(s->call("add", {{"n", 3}}).number(), 5);
    EXPECT_EQ(s->call("reset", {}).number(), -1);
    // Registering "reset" twice leaves one entry in the list, and names are matched with their
    // case, so "Add" below is unknown.
    EXPECT_EQ(s->actionNames(), (std::vector<std::string>{"add", "reset"}));
    EXPECT_THROW(s->call("Add", {}), UnknownMethod);
}

TEST_F(SceneTest, ClearDestroysEverySceneEvenMidTransition) {
    start("a");
    sm.prepareScene("c");
    sm.showOverlay("o", Transition::none());
    // The overlay needs no time to appear, so the frame below also starts this cross-fade. That
    // leaves four live scenes in different roles: a1 on its way out, b1 coming in, c1 prepared and
    // o1 as overlay. The log is sorted because the order of destruction is not checked.
    sm.gotoScene("b", Transition::crossFade(400));
    rt.frame();
    rec.log.clear();
    sm.clear();
    std::sort(rec.log.begin(), rec.log.end());
    EXPECT_EQ(rec.log, (Log{"a1:destroy", "b1:destroy", "c1:destroy", "o1:destroy"}));
    EXPECT_EQ(sm.currentName(), "");
    EXPECT_FALSE(sm.isTransitioning());
    rt.frame();  // nothing left to finish
    EXPECT_EQ(rec.log.size(), 4u);
}

TEST_F(SceneTest, SettleEndsTheRunningTransitionAndAppliesWhatWaits) {
    start("a");
    sm.gotoScene("b", Transition::crossFade(500));
    rt.frame();
    sm.gotoScene("c", Transition::none());  // waits for the cross-fade
    ASSERT_TRUE(sm.isTransitioning());
    const double before = rt.now();
    // This is the manager's own settle(), not the fixture's helper: it finishes the cross-fade and
    // carries out the waiting change without running a frame, so the clock stands still.
    sm.settle();
    EXPECT_EQ(rt.now(), before) << "no time passes";
    EXPECT_FALSE(sm.isTransitioning());
    EXPECT_EQ(tagOf(sm.current()), "c1");
    // The cross-fade was closed properly before the next change, never cut half-way.
    EXPECT_EQ(rec.log, (Log{"b1:create", "b1:willShow", "a1:willHide", "a1:didHide", "a1:destroy",
                            "b1:didShow", "c1:create", "c1:willShow", "b1:willHide", "b1:didHide",
                            "b1:destroy", "c1:didShow"}));
}

}  // namespace

}  // namespace scene_test
