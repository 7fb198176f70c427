#include "core/startup.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/loadsave.h"
#include "core/options.h"
#include "game/game.h"
#include "platform/files.h"
#include "platform/headless/headless_env.h"
#include "platform/headless/recording_audio.h"
#include "platform/runtime.h"

namespace startup_test {

using namespace platform;

namespace {

// The flags above and below this point are reached by going 105 units up or down from it.
constexpr double kGermanFlagX = 480, kGermanFlagY = 335;

struct StartupTest : ::testing::Test {
    HeadlessEnv env;
    // Refers into env, so env has to stay declared before it.
    Runtime& rt = env.runtime();

    void start() {
        game::startGame(rt);
        rt.frame();  // the start-up scene is made with the first frame
    }
    core::StartupScene* startup() {
        return dynamic_cast<core::StartupScene*>(rt.scenes().current());
    }
    std::string progress() {
        const Json s = rt.scenes().current()->state();
        const Json* p = s.find("progress");
        return p ? p->asString() : "";
    }
    std::optional<core::OptionsRecord> options() {
        return core::loadData(env.files(), "options.kelvarro");
    }
    void tap(double x, double y) {
        rt.deliverTouch({TouchEvent::Phase::Began, x, y, 0});
        rt.frame();
        rt.deliverTouch({TouchEvent::Phase::Ended, x, y, 0});
    }
    // Runs frames until the clock has reached t (ms since the program started).
    void runUntil(double t) {
        while (rt.now() < t - 1e-6) rt.frame();
    }
    // Runs frames up to the last one before t.
    void runToJustBefore(double t) {
        while (rt.now() + kFrameMs < t - 1e-6) rt.frame();
    }
};

TEST_F(StartupTest, FirstRunSavesDefaultsThenTheChosenLanguage) {
    start();
    ASSERT_TRUE(startup());
    auto saved = options();
    ASSERT_TRUE(saved);
    core::OptionsRecord expected = core::defaultOptions();
    expected.set("updateChecked", "false");
    expected.erase("language");  // an empty text does not survive the file
    expected.set("password", saved->getString("password"));  // each install draws its own
    EXPECT_EQ(*saved, expected);
    EXPECT_NE(saved->getString("password"), core::defaultOptions().getString("password"));
    EXPECT_EQ(rt.scenes().current()->state().find("phase")->asString(), "chooser");

    tap(kGermanFlagX, kGermanFlagY);
    saved = options();
    EXPECT_EQ(saved->getString("language"), "de");
    EXPECT_EQ(saved->getString("updateChecked"), "false");
}

TEST_F(StartupTest, PreloadReadOutAndHandOverKeepTheirTimes) {
    start();
    tap(kGermanFlagX, kGermanFlagY);
    const double tapped = rt.now();  // the touch began one frame before this
    runUntil(tapped + 100);
    const Json state = rt.scenes().current()->state();
    const Json* begun = state.find("preloadStart");
    ASSERT_TRUE(begun && begun->type() == Json::Type::Number);
    // The schedule is measured from the start the scene itself reports, so the delay between the
    // tap and the preload does not shift the times below.
    const double t0 = begun->asNumber();
    EXPECT_EQ(progress(), "Lade 0%");

    runUntil(t0 + 100);
    EXPECT_EQ(progress(), "Lade 3%");
    runUntil(t0 + 3300);
    EXPECT_EQ(progress(), "Lade 96%");  // step 31 of 32
    // Paired with the check at 3400, this pins the change to a single frame: still 96% one frame
    // earlier, 100% in the first frame that reaches the time. The hand-over is pinned the same
    // way, 1000 ms later.
    runToJustBefore(t0 + 3400);
    EXPECT_EQ(progress(), "Lade 96%");
    runUntil(t0 + 3400);
    EXPECT_EQ(progress(), "Lade 100%");
    runToJustBefore(t0 + 4400);
    EXPECT_EQ(rt.scenes().currentName(), "startup");
    runUntil(t0 + 4400);
    EXPECT_EQ(rt.scenes().currentName(), "menu");
}

// The first two touches arrive with no frame between them, so the choice has to be settled by the
// touch itself and not by the next frame. The third comes after a frame and must be ignored as
// well.
TEST_F(StartupTest, ASecondTapOnAFlagChangesNothing) {
    start();
    rt.deliverTouch({TouchEvent::Phase::Began, kGermanFlagX, kGermanFlagY, 0});
    rt.deliverTouch({TouchEvent::Phase::Began, kGermanFlagX, kGermanFlagY - 105, 0});  // English
    rt.frame();
    rt.deliverTouch({TouchEvent::Phase::Began, kGermanFlagX, kGermanFlagY + 105, 0});  // dialect
    EXPECT_EQ(options()->getString("language"), "de");
}

// The file holds "true" for updateChecked, so reading "false" afterwards proves that start-up
// resets it on each launch while keeping the language.
TEST_F(StartupTest, AChosenLanguageSkipsTheChooser) {
    core::OptionsRecord rec = core::defaultOptions();
    rec.set("language", "vie");
    rec.set("updateChecked", "true");
    ASSERT_TRUE(core::saveData(env.files(), rec, "options.kelvarro"));
    start();
    EXPECT_EQ(progress(), "I lod amoi des Spü 0%");
    EXPECT_EQ(options()->getString("updateChecked"), "false");
    EXPECT_EQ(options()->getString("language"), "vie");
}

TEST_F(StartupTest, ThePreloadBallStandsClearOfTheTitleAndTheReadOut) {
    core::OptionsRecord rec = core::defaultOptions();
    rec.set("language", "vie");  // the longest read-out
    ASSERT_TRUE(core::saveData(env.files(), rec, "options.kelvarro"));
    start();
    const Group& view = rt.scenes().current()->view();
    std::optional<Bounds> title, ball, readOut;
    // The objects are told apart by image file and by type. Should the scene hold several texts,
    // the last one found is taken as the read-out.
    for (DisplayObject* o : view.liveChildren()) {
        if (auto* img = dynamic_cast<Image*>(o)) {
            if (img->file() == "splash_title.png") title = img->contentBounds();
            if (img->file() == "ball-small-splash.png") ball = img->contentBounds();
        } else if (dynamic_cast<Text*>(o)) {
            readOut = o->contentBounds();
        }
    }
    ASSERT_TRUE(title && ball && readOut);
    // The ball is round, so its box unturned is its ink whichever way it has turned.
    EXPECT_LT(title->yMax, ball->yMin);
    EXPECT_LT(ball->yMax, readOut->yMin);
}

TEST_F(StartupTest, DamagedOrEmptyLanguageShowsTheChooser) {
    const char* files[] = {"language=,", "", ",,,garbage\x01\xff==,"};
    for (const char* text : files) {
        HeadlessEnv fresh;
        ASSERT_TRUE(fresh.files().write("options.kelvarro", text));
        game::startGame(fresh.runtime());
        fresh.runtime().frame();
        EXPECT_EQ(fresh.runtime().scenes().current()->state().find("phase")->asString(), "chooser")
            << text;
    }
}

// Fractions are cut off, not rounded: step 31 of 32 is 96.875 and gives 96. Step 40 would be 125
// and is held at 100.
TEST(PreloadPercent, NeverPassesAHundred) {
    const std::pair<int, int> cases[] = {{1, 3}, {8, 25}, {16, 50}, {31, 96}, {32, 100}, {40, 100}};
    for (auto [step, pct] : cases) EXPECT_EQ(core::preloadPercent(step, 32), pct) << step;
}

TEST_F(StartupTest, DriverGotoCancelsStartUp) {
    start();
    game::gotoDirect(rt, "menu", {});
    rt.frame();
    EXPECT_EQ(rt.scenes().currentName(), "menu");
    EXPECT_EQ(options()->getString("updateChecked"), "false");
    // The menu has timers of its own; none of start-up's steps may act any more, or its
    // hand-over would build the menu a second time.
    Scene* menu = rt.scenes().current();
    runUntil(rt.now() + 6000);
    EXPECT_EQ(rt.scenes().current(), menu);
    EXPECT_EQ(rt.scenes().currentName(), "menu");
}

// Counts the object itself and all its descendants, so a group of two images gives 3. The kind is
// checked first because the static_cast does no check of its own.
std::size_t countObjects(const DisplayObject& o) {
    std::size_t n = 1;
    if (o.kind() == DisplayKind::Group) {
        const auto& g = static_cast<const Group&>(o);
        for (std::size_t i = 0; i < g.numChildren(); ++i) n += countObjects(g.child(i));
    }
    return n;
}

// The driver's `goto startup`, again and again, on the chooser of a first run and on the
// preload: the sounds are not loaded a second time and the preloaded images not added again.
TEST_F(StartupTest, EnteringStartUpAgainGrowsNothing) {
    start();
    struct Counts {
        std::size_t objects, sounds, timers, listeners;
        bool operator==(const Counts&) const = default;
    };
    auto counts = [&] {
        return Counts{countObjects(rt.stage().root()), env.audio().loadedCount(),
                      rt.timers().pendingCount(), rt.listenerCount()};
    };
    auto enter = [&](double ms) {
        game::gotoDirect(rt, "startup", {});
        runUntil(rt.now() + ms);
    };
    for (const char* language : {"", "en"}) {
        SCOPED_TRACE(*language ? "preload" : "chooser");
        core::OptionsRecord r = core::defaultOptions();
        r.set("language", language);
        core::saveData(env.files(), r, "options.kelvarro");
        enter(3500);  // for the preload, past its last step
        const Counts once = counts();
        for (int i = 0; i < 10; ++i) enter(3500);
        EXPECT_EQ(counts(), once) << "objects " << counts().objects << " vs " << once.objects
                                  << ", sounds " << counts().sounds << " vs " << once.sounds;
    }
}

}  // namespace

}  // namespace startup_test
