/*
 * Drives the pause overlay, the side overlays and the scenes before a match with taps and frames
 * on the headless platform. What they did is read back from the recorded calls, the drawn images,
 * the sounds, the opened pages and the options file. PauseTest lays its overlay over a
 * CallRecorder, while SideOverlayTest lays its own over the real menu. Their show helpers write
 * the options first, bring the overlay up and then drain what was recorded, so a test sees the
 * effects of its own taps. The last two tests run one table of overlays each, with a new fixture
 * for every row.
 */
#include <gtest/gtest.h>

#include "build_settings.h"
#include "hub_fixture.h"
#include "match/pause_overlay.h"
#include "match/transit_scenes.h"
#include "menus/store_pages.h"

namespace hub_overlays_test {

using hub_test::CallRecorder;
using hub_test::HubFixture;

using namespace platform;

namespace {

// Taps aim at layout coordinates around the centre (480, 270). The button row lies at y 302, with
// its buttons 85 apart at x 353, 438, 523 and 608.
constexpr double kCx = 480, kCy = 270, kRowY = kCy + 32;
constexpr double kResumeX = kCx - 127, kSoundX = kCx - 42, kRetryX = kCx + 43, kMenuX = kCx + 128;

TEST(PauseArming, ATapArmsAndOnlyASecondTapOnTheArmedButtonTakesIt) {
    using B = match::PauseArming::Button;
    // One sequence of taps, with the state and the result expected after its last tap.
    struct Case {
        std::vector<B> taps;
        B armed;     // after the taps
        bool taken;  // the last tap took its button
    };
    // The fourth row is the subtle one: MainMenu was armed before, but the Retry tap in between
    // disarmed it, so the third tap arms it again and takes nothing.
    const Case cases[] = {
        {{B::Retry}, B::Retry, false},
        {{B::Retry, B::Retry}, B::Retry, true},
        {{B::Retry, B::MainMenu}, B::MainMenu, false},
        {{B::MainMenu, B::Retry, B::MainMenu}, B::MainMenu, false},
        {{B::Retry, B::MainMenu, B::MainMenu}, B::MainMenu, true},
    };
    for (const Case& c : cases) {
        // The armed button is kept from tap to tap, so each row needs a new object.
        match::PauseArming arming;
        bool taken = false;
        // Each tap overwrites the result, so the check below sees what the last tap returned.
        for (B b : c.taps) taken = arming.tap(b);
        EXPECT_EQ(arming.armed(), c.armed) << c.taps.size();
        EXPECT_EQ(taken, c.taken) << c.taps.size();
    }
}

using Host = CallRecorder;

// Pause overlay over a recording host. The host gets a pointer to `calls`, so what the overlay
// hands back can be read here without reaching into the scene.
struct PauseTest : ::testing::Test, HubFixture {
    std::vector<std::pair<std::string, Params>> calls;
    PauseTest() {
        rt.scenes().registerScene("host", [this] { return std::make_unique<Host>(&calls); });
    }
    // Brings up the pause overlay, ready for taps. `fxOn` is the string stored in the options,
    // "true" or "false", not a bool. German is set so that the title image shows which language
    // was used.
    void showPause(double restarts, const char* fxOn = "true") {
        writeOptions([&](core::OptionsRecord& r) {
            r.set("fxOn", fxOn);
            r.set("language", "de");
        });
        go("host");
        // The options must be in the file by now, as the overlay's sound button starts from them.
        // The first frame makes the overlay and the second carries it through its 1 ms fade.
        rt.scenes().showOverlay("pause", Transition::fade(1), {{"restarts", restarts}});
        rt.frame();
        rt.frame();
        // Reading the sounds also clears them, so later checks count from here.
        sounds();
    }
    // Needs the pause overlay to be showing: without it the state is null, `find` has nothing to
    // return and the dereference fails.
    std::string armed() { return state("pause").find("armed")->asString(); }
};

// The switch has to arrive twice: in the options file at once, and as an argument of resumeGame
// after the fade, so that the match beneath learns of it.
TEST_F(PauseTest, SoundOffThenResumeHandsTheSwitchToTheMatchAndTheFile) {
    showPause(0);
    EXPECT_TRUE(shows("gamepaused-title_de.png"));
    EXPECT_FALSE(shows("button-nosound.png"));
    tap(kSoundX, kRowY);
    EXPECT_TRUE(shows("button-nosound.png"));
    EXPECT_EQ(options().getString("fxOn"), "false");
    EXPECT_EQ(sounds(), std::vector<std::string>{}) << "switching off is silent";
    tap(kResumeX, kRowY);
    tap(kResumeX, kRowY);  // one choice a showing
    EXPECT_TRUE(calls.empty()) << "the call waits for the fade";
    // Long enough for the overlay to fade out. The single call also proves that the second resume
    // tap, made during the fade, added nothing.
    runFor(450);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "resumeGame");
    EXPECT_EQ(get(calls[0].second, "fxOn").string(), "false");
    EXPECT_EQ(overlay(), "");
}

// The tap sound follows the new setting: going from off to on plays it, while going from on to off
// in the test above is silent.
TEST_F(PauseTest, SoundOnPlaysTheTapAndStartsNoMusic) {
    showPause(0, "false");
    EXPECT_TRUE(shows("button-nosound.png"));
    tap(kSoundX, kRowY);
    EXPECT_FALSE(shows("button-nosound.png"));
    EXPECT_EQ(options().getString("fxOn"), "true");
    EXPECT_EQ(sounds(), std::vector<std::string>{"tipped1"});
    EXPECT_EQ(env.audio().musicState(), "none");
}

TEST_F(PauseTest, ConfirmButtonsArmOneAtATimeAndActOnTheSecondTap) {
    showPause(0);
    tap(kRetryX, kRowY);
    EXPECT_EQ(armed(), "retry");
    EXPECT_TRUE(shows("button-retry-highlight.png"));
    // Arming the second button must disarm the first, so both images swap: retry loses its
    // highlight and main menu gains one.
    tap(kMenuX, kRowY);
    EXPECT_EQ(armed(), "toMainMenu");
    EXPECT_FALSE(shows("button-retry-highlight.png"));
    EXPECT_TRUE(shows("button-retry.png"));
    EXPECT_TRUE(shows("pause-tomainmenu-highlight.png"));
    EXPECT_FALSE(shows("pause-tomainmenu.png"));
    EXPECT_EQ(sounds(), (std::vector<std::string>{"tipped1", "tipped1"}));
    // More than twice the 450 ms in which a taken choice reaches the host, so a call made by mere
    // arming would show up.
    runFor(1000);
    EXPECT_TRUE(calls.empty()) << "nothing happens until an armed button is taken";
    tap(kMenuX, kRowY);
    runFor(450);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "backToMainMenu");
}

TEST_F(PauseTest, AnArmedRetryAsksForOneRestartMoreAndNoStartLevel) {
    showPause(1);
    tap(kRetryX, kRowY);
    tap(kRetryX, kRowY);
    runFor(450);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "restartFromGameOver");
    // The overlay was given 1 restart and hands back 2. The whole record is compared, and the
    // recorder leaves out an empty optional, so a start level would make this fail.
    EXPECT_EQ(calls[0].second, (Params{{"restarts", 2}}));
}

// The mode and the fade are replaced whatever came in: "other" becomes "arcade" and 1500 becomes
// 400. The rest passes through, and keys that were not received, such as restarts in the second
// row, are not made up.
TEST(RestartScene, PassesOnArcadeWithA400msFadeWhateverItReceived) {
    struct Case {
        Params received;
        Params next;
    };
    const Case cases[] = {
        {{{"mode", "other"}, {"santa", true}, {"restarts", 1}, {"startLevel", 13}},
         {{"mode", "arcade"},
          {"santa", true},
          {"restarts", 1},
          {"startLevel", 13},
          {"fadeDuration", 400}}},
        {{{"santa", false}, {"fadeDuration", 1500}},
         {{"mode", "arcade"}, {"santa", false}, {"fadeDuration", 400}}},
    };
    for (const Case& c : cases) EXPECT_EQ(match::RestartScene::nextParams(c.received), c.next);
}

struct TransitTest : ::testing::Test, HubFixture {};

// The file says German and the parameters say "vie", so the text found tells which of the two the
// scene obeys.
TEST_F(TransitTest, TheLoadingSceneShowsItsOwnLanguageAndEntersTheMatchAfter2000ms) {
    writeOptions([](core::OptionsRecord& r) { r.set("language", "de"); });
    go("start_level1",
       {{"mode", "arcade"}, {"santa", false}, {"fadeDuration", 1500}, {"lang", "vie"}});
    const Json objects = visibleObjects(rt.stage());
    bool loading = false;
    for (const Json& o : objects.items())
        if (const Json* t = o.find("text")) loading |= t->asString() == "I lod...";
    EXPECT_TRUE(loading) << "the language of the parameters, not of the file";
    // Stops 50 ms short of the 2000 and then goes 50 ms past it, which leaves room for the frame
    // that `go` has already run.
    runFor(1950);
    EXPECT_EQ(scene(), "start_level1");
    runFor(100);
    ASSERT_EQ(scene(), "level1");
    EXPECT_EQ(state("level1").find("levelNo")->asNumber(), 1);
}

// Brackets the 200 ms with checks at 180 and 220. The start level 7 must come out as the match's
// level number, where the loading scene above, given none, enters level 1.
TEST_F(TransitTest, RestartEntersTheMatchAfter200msAtTheLevelItWasGiven) {
    writeOptions();
    go("restart", {{"santa", false}, {"restarts", 1}, {"startLevel", 7}});
    runFor(180);
    EXPECT_EQ(scene(), "restart");
    runFor(40);
    ASSERT_EQ(scene(), "level1");
    EXPECT_EQ(state("level1").find("levelNo")->asNumber(), 7);
}

// Side overlays over the real menu. The device model decides which credits and store pages appear;
// the default argument also gives the test framework the constructor without arguments that it
// needs.
struct SideOverlayTest : ::testing::Test, HubFixture {
    explicit SideOverlayTest(const char* model = "desktop")
        : HubFixture(HeadlessOptions{.model = model}) {}
    // Can be called again within a test, as it enters the menu anew. A failed assertion in here
    // leaves this helper but not the calling test, which then runs on.
    void show(const char* name) {
        writeOptions();
        enterMenu();
        rt.scenes().showOverlay(name, Transition::fade(400));
        runFor(1500);
        ASSERT_EQ(overlay(), name);
        // Pages and sounds recorded while the menu and the overlay came up are thrown away.
        env.takeOpened();
        sounds();
    }
    // Returns the first visible text on the stage, so it relies on no other text being listed
    // before the credits. Empty when there is none.
    std::string credits() {
        const Json objects = visibleObjects(rt.stage());
        for (const Json& o : objects.items())
            if (const Json* t = o.find("text")) return t->asString();
        return "";
    }
};
struct AppleOverlayTest : SideOverlayTest {
    AppleOverlayTest() : SideOverlayTest("iPhone10,3") {}
};

// The site button leaves the overlay open, so two taps open two pages. The OK button closes it,
// and the menu must then take input again.
TEST_F(SideOverlayTest, CreditsOpenTheMakersSiteAsOftenAsAskedAndCloseOnOk) {
    show("info");
    EXPECT_NE(credits().find("v2.4.3"), std::string::npos);
    tap(kCx - 74, kCy + 175);
    tap(kCx - 74, kCy + 175);
    EXPECT_EQ(env.takeOpened(),
              (std::vector<std::string>{settings::makerSiteUrl, settings::makerSiteUrl}));
    EXPECT_EQ(overlay(), "info");
    tap(kCx + 110, kCy + 175);
    EXPECT_EQ(sounds(), (std::vector<std::string>{"tipped1", "tipped1", "tipped1"}));
    runFor(450);
    EXPECT_EQ(overlay(), "");
    EXPECT_TRUE(flag("menu", "menuInputEnabled"));
}

TEST_F(AppleOverlayTest, CreditsElsewhereShowTheOtherText) {
    show("info");
    EXPECT_NE(credits().find("v1.0"), std::string::npos);
}

// The page opens after the prompt has faded, so nothing may be recorded straight after the tap.
// The update overlay below differs: its page opens with the tap itself.
TEST_F(SideOverlayTest, RateThanksOpensTheStorePageOnceThePromptHasGone) {
    show("rate");
    tap(kCx + 91, kCy + 125);
    EXPECT_TRUE(env.takeOpened().empty());
    runFor(450);
    EXPECT_EQ(env.takeOpened(), std::vector<std::string>{menus::androidStorePage()});
}

TEST_F(AppleOverlayTest, RateThanksOpensTheReviewPage) {
    show("rate");
    tap(kCx + 91, kCy + 125);
    runFor(450);
    EXPECT_EQ(env.takeOpened(), std::vector<std::string>{menus::appleReviewPage()});
}

TEST_F(SideOverlayTest, UpdateGoOpensTheStoreAndNahOpensNothing) {
    show("update");
    tap(kCx + 92, kCy + 124);
    EXPECT_EQ(env.takeOpened(), std::vector<std::string>{menus::androidStorePage()});
    runFor(450);
    EXPECT_EQ(overlay(), "");
    // The first showing has closed, so the other button needs a new one.
    show("update");
    tap(kCx - 92, kCy + 124);
    runFor(450);
    EXPECT_EQ(overlay(), "");
    EXPECT_TRUE(env.takeOpened().empty());
}

TEST_F(AppleOverlayTest, UpdateGoShowsTheStoreSheetOfTheApp) {
    show("update");
    tap(kCx + 92, kCy + 124);
    EXPECT_EQ(env.takeOpened(), std::vector<std::string>{menus::appleStorePage()});
}

TEST(StorePages, AreMadeOfTheBuildsOwnSettings) {
    EXPECT_EQ(menus::androidStorePage(),
              std::string("https://play.google.com/store/apps/details?id=") +
                  settings::storePackageId);
    EXPECT_EQ(menus::appleStorePage(),
              std::string("https://apps.apple.com/app/id") + settings::appStoreId);
}

// An overlay finds what it hands back on the screen beneath by type: over a screen that takes
// none of it (as the driver may show one), it hides and leaves that screen as it was.
TEST(OverlayParents, AnOverlayOverAScreenWithoutItsParentInterfaceHidesQuietly) {
    // Implements none of the parent interfaces, unlike CallRecorder, so a lookup by type finds
    // nothing to call.
    struct Bare : Scene {};
    struct Case {
        const char* name;
        std::function<void(HubFixture&)> close;  // the overlay's own way out, when it has one
    };
    // For the overlays that are not closed through a button of their own here.
    const auto hide = [](HubFixture& f) { f.rt.scenes().hideOverlay(Transition::none()); };
    const Case cases[] = {
        {"pause", [](HubFixture& f) { f.tap(kResumeX, kRowY); }},
        {"gameover", [](HubFixture& f) { f.tap(632, 452); }},  // main menu
        {"name", hide},
        {"worldscore", hide},
        {"info", hide},
        {"languageselector", hide},
        {"rate", hide},
        {"update", hide},
        {"try-to-buy", hide},
    };
    for (const Case& c : cases) {
        HubFixture f;
        f.writeOptions();
        f.rt.scenes().registerScene("bare", [] { return std::make_unique<Bare>(); });
        f.go("bare");
        f.rt.scenes().showOverlay(c.name, Transition::none());
        f.runFor(200);
        ASSERT_EQ(f.overlay(), c.name);
        c.close(f);
        // Runs well past the fade, because the pause overlay hands its call back only once it has
        // gone.
        EXPECT_NO_THROW(f.runFor(1000)) << c.name;
        EXPECT_EQ(f.overlay(), "") << c.name;
        EXPECT_EQ(f.rt.scenes().currentName(), "bare") << c.name;
    }
}

// An overlay is modal from the moment it is asked for: while its view is still being made or
// fading in from nothing, a tap meant for it never reaches the screen beneath (the menu's sound
// button muted the game behind the credits that way).
TEST(OverlayModality, NoTouchReachesTheScreenBeneathFromTheRequestOn) {
    // A host whose probe covers the screen and claims what reaches it. It counts touch phases, so
    // one full tap adds 2.
    struct Host : CallRecorder {
        int* touched;
        Host(Calls* c, int* t) : CallRecorder(c), touched(t) {}
        void create(const Params&) override {
            Rect& probe = view().newRect({.fill = Color{0, 0, 0}});
            probe.setAnchor(0, 0);
            probe.holdToScreen(ScreenHold::Cover);
            probe.setTouchHandler([this](const TouchEvent&) {
                ++*touched;
                return true;
            });
        }
    };
    struct Case {
        const char* name;
        Params params;
    };
    const Case cases[] = {
        {"info", {}},  // the credits
        {"rate", {}},
        {"update", {}},
        {"languageselector", {}},
        {"name", {{"callingFunction", "menu"}}},
        {"worldscore", {{"callingFunction", "menu"}}},
        {"pause", {{"restarts", 0}}},
        {"gameover", {}},
        {"try-to-buy", {{"boxNo", 1}, {"price", 400}, {"skinName", "argentina"}}},
    };
    const TouchEvent::Phase kBegan = TouchEvent::Phase::Began, kEnded = TouchEvent::Phase::Ended;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HubFixture f;
        f.writeOptions();
        CallRecorder::Calls calls;
        int touched = 0, unclaimed = 0;
        f.rt.scenes().registerScene("host",
                                    [&] { return std::make_unique<Host>(&calls, &touched); });
        f.go("host");
        // Hears the touches that nothing on the stage claimed. The count is not reset after the
        // probe's tap, so the zero below covers that tap too.
        f.rt.addTouchListener([&](const TouchEvent&) { return ++unclaimed, true; });
        f.tap(920, 160);
        ASSERT_EQ(touched, 2) << "the probe takes touches before any overlay is asked for";
        touched = 0;

        f.rt.scenes().showOverlay(c.name, Transition::fade(400), c.params);
        // The phases are sent by hand, since `tap` runs a frame after each and would skip the
        // moment before the overlay is made.
        f.touch(kBegan, 920, 160);  // asked for, not made yet
        f.rt.frame();
        f.touch(kEnded, 920, 160);  // made, its view still at nothing
        f.runFor(100);
        f.tap(920, 160);  // fading in
        f.tap(40, 500);
        EXPECT_EQ(touched, 0);
        EXPECT_EQ(unclaimed, 0);
        // The overlay must swallow the touches without acting on them: no call is handed back and
        // it stays up.
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(f.overlay(), c.name);
    }
}

}  // namespace

}  // namespace hub_overlays_test
