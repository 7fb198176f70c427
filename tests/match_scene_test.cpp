// The match scene: set-up, layers, the pause sign, keys, the overlays' methods and leaving.
#include "match/match_frame.h"
#include "match/match_physics.h"
#include "match_fixture.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace match_scene_test {

namespace {

using match_test::MatchFixture;
using platform::KeyEvent;
using platform::Params;
using platform::TouchEvent;
using Phase = TouchEvent::Phase;

// Stage position the tests touch to hit the pause sign. The overlays' buttons are given instead as
// offsets from kCx and kCy, so those taps move along if the centre changes.
constexpr double kPauseX = 930, kPauseY = 30;
constexpr double kCx = 480, kCy = 270;

// Builds the entry parameters from fixed defaults and then assigns the extras over them, so an
// extra with a known key replaces the default and a new key is added. For example,
// {"fadeDuration", 400} turns the 1000 into 400 and leaves the mode as it is.
Params arcade(std::initializer_list<std::pair<const std::string, platform::Value>> extra = {}) {
    Params p = {{"mode", "arcade"}, {"santa", false}, {"fadeDuration", 1000}, {"lang", "en"}};
    for (const auto& [k, v] : extra) p[k] = v;
    return p;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

/// A match at play: shown, the walk-in over.
struct PlayingMatch : MatchFixture {
    // The options are written before the match is entered, since the set-up reads them. The 1100
    // ms then carry the match past the 1000 ms walk-in, so the tests start with a striker who can
    // play and a pause sign that answers.
    explicit PlayingMatch(Params params = arcade()) {
        writeOptions();
        enterMatch(std::move(params));
        runFor(1100);
    }
};

// Runs the set-up with three parameter sets and checks two things: what the match holds right
// after entering, and when it asks for its first level.
TEST(MatchScene, SetUpFollowsTheParameters) {
    struct Case {
        Params params;
        int firstLevel, restarts;
        double firstLevelAfter;
        bool endless;
    };
    // The expected start is the later of 1000 ms and the fade: a fade of 400 still gives 1000, a
    // fade of 1500 gives 1500. Level 66 is the endless case, where the number is dropped from the
    // level text and the separate unlimited sign becomes visible.
    const std::vector<Case> cases = {
        {arcade(), 1, 0, 1000, false},
        {arcade({{"fadeDuration", 400}, {"restarts", 1}, {"startLevel", 7}}), 7, 1, 1000, false},
        {arcade({{"fadeDuration", 1500}, {"startLevel", 66}}), 66, 0, 1500, true},
    };
    for (const Case& c : cases) {
        MatchFixture f;
        f.writeOptions();
        f.enterMatch(c.params);
        // Taken before any further time runs, so that the delay of the first level can be measured
        // from the moment the match is entered.
        const double createdAt = f.runtime->now();
        match::Match& m = f.m();
        EXPECT_EQ(m.state.firstLevel, c.firstLevel);
        EXPECT_EQ(m.state.levelNoReal, c.firstLevel);
        EXPECT_EQ(m.levelNo, c.firstLevel);
        EXPECT_EQ(m.state.numberOfRestarts, c.restarts);
        EXPECT_EQ(m.lives, 3);
        EXPECT_EQ(m.state.lang, "en");
        EXPECT_EQ(m.parts->hud.levelNoText->text(),
                  c.endless ? "Level " : "Level " + std::to_string(c.firstLevel));
        EXPECT_EQ(m.parts->hud.levelNoTextUnlimited->alpha, c.endless ? 1 : 0);
        EXPECT_EQ(m.parts->hud.scoreText->text(), "Score 0");

        std::optional<std::pair<int, int>> started;
        double startedAt = 0;
        // Stands in for the real level start, so nothing of the level runs and the two level
        // numbers and the time are merely recorded.
        f.scene()->replaceLevelStart([&](int prev, int next) {
            started = {prev, next};
            startedAt = f.runtime->now();
        });
        // Brackets the start from both sides: for 1000 ms nothing may have happened at 980, and by
        // 1020 the call must have come.
        f.runFor(c.firstLevelAfter - 20);
        EXPECT_FALSE(started);
        f.runFor(40);
        // This has to be an ASSERT, because the next line reads the optional, which must not be
        // done while it is empty.
        ASSERT_TRUE(started);
        EXPECT_EQ(*started, std::make_pair(0, c.firstLevel));
        // Timers fire on frames, so the measured delay may differ from the nominal one by up to a
        // frame.
        EXPECT_NEAR(startedAt - createdAt, c.firstLevelAfter, platform::kFrameMs);
    }
}

TEST(MatchScene, LoadingSetsUpTheInterstitialAndAPausedWorld) {
    MatchFixture f;
    f.writeOptions();
    // With a cross-fade of 400 ms, the single frame that follows lies well inside the entry: the
    // match exists, but it is not yet shown and its world stands still.
    f.runtime->scenes().gotoScene("level1", platform::Transition::crossFade(400), arcade());
    f.frames(1);
    EXPECT_EQ(f.ads.takeCalls(),
              (std::vector<std::string>{"interstitial:init", "interstitial:load"}));
    EXPECT_FALSE(f.m().world->isRunning());
    EXPECT_FALSE(f.m().sceneShown);
    // Together with the first frame this passes the 400 ms of the fade, after which the scene
    // counts as shown and the physics run.
    f.runFor(420);
    EXPECT_TRUE(f.m().world->isRunning());
    EXPECT_TRUE(f.m().sceneShown);
    // An error of the ad service is only logged.
    EXPECT_TRUE(f.ads.report("failed", true));
    EXPECT_EQ(f.runtime->scenes().currentName(), "level1");
}

TEST(MatchScene, TheStrikerWalksInAndThenStandsWithHisLeg) {
    MatchFixture f;
    // The skin must be stored before the match is entered. Its name becomes part of the image
    // files, as in head_panda.png, head_panda-shoot.png and leg-panda.png.
    f.writeOptions([](core::OptionsRecord& r) { r.set("playerSkin", "panda"); });
    f.enterMatch();
    match::Match& m = f.m();
    EXPECT_TRUE(m.flags.legAnimActive);
    EXPECT_EQ(m.sprites.anchorNormal->file(), "head_panda.png");
    EXPECT_EQ(m.sprites.anchorShoot->file(), "head_panda-shoot.png");
    EXPECT_EQ(m.sprites.playerLeg->file(), "leg-panda.png");
    EXPECT_EQ(m.sprites.playerLeg->alpha, 0);
    // The walking copies: the head in front of the leg, as the real head stands after.
    auto copyIndex = [&](const std::string& file) {
        // Finds the first visible image with the given file. The real leg uses the same file as
        // its copy but has alpha 0 during the walk-in, so it is passed over. When nothing matches,
        // the number of children comes back, which is no valid index; the ASSERT below relies on
        // that.
        for (std::size_t i = 0; i < m.group.numChildren(); ++i) {
            // Not every child of the group has to be an image; for the others the cast gives null
            // and they are skipped.
            auto* img = dynamic_cast<platform::Image*>(&m.group.child(i));
            if (img && img->file() == file && img->alpha > 0) return i;
        }
        return m.group.numChildren();
    };
    ASSERT_LT(copyIndex("leg-panda.png"), m.group.numChildren());
    EXPECT_GT(copyIndex("head_panda.png"), copyIndex("leg-panda.png"));
    // The real head and leg must have the same order as the copies, otherwise the picture would
    // visibly change when the copies are swapped for them.
    EXPECT_GT(m.group.indexOf(*m.sprites.anchorNormal.get()),
              m.group.indexOf(*m.sprites.playerLeg.get()));
    // Counted while the walk-in copies still exist, as the reference for the later check that
    // exactly three objects have gone.
    const std::size_t during = f.displayObjectCount();
    f.runFor(1000);
    EXPECT_FALSE(m.flags.legAnimActive);
    EXPECT_EQ(m.sprites.playerLeg->alpha, 1);
    EXPECT_EQ(m.sprites.playerShadow->alpha > 0, true);
    EXPECT_EQ(m.sprites.anchorNormal->alpha, 1);
    EXPECT_EQ(m.sprites.anchorShoot->alpha, 0);
    f.frames(1);
    EXPECT_EQ(f.displayObjectCount(), during - 3) << "the three walk-in copies are gone";
    EXPECT_NEAR(m.sprites.playerLeg->x, 60, 1e-3);
    EXPECT_NEAR(m.sprites.playerLeg->y, 235, 1e-3);
}

TEST(MatchScene, SendToBackLayerPutsPlayObjectsBehindTheGoalAndInFrontOfTheField) {
    // Draw order is what this test is about: the position in the match's group decides which
    // object covers which, and a higher index lies further in front.
    PlayingMatch f;
    match::Match& m = f.m();
    platform::Image& crowd1 = m.group.newImage("guy.png");
    m.backLayer.crowd.push_back(crowd1.ref<platform::DisplayObject>());
    m.sendToBackLayer(crowd1);
    platform::Image& crowd2 = m.group.newImage("guy.png");
    m.backLayer.crowd.push_back(crowd2.ref<platform::DisplayObject>());
    // Sent back after crowd1, crowd2 ends up behind it: each newcomer goes directly in front of
    // the background and pushes the earlier ones forward.
    m.sendToBackLayer(crowd2);
    match::Ball& ball = f.addBall(400, 300);

    auto at = [&](const platform::DisplayObject* o) { return m.group.indexOf(*o); };
    // The expected order from the background to the booster. The ball and its shadow lie between
    // the life icons and the overlay image, hence behind the goal, although they were added last.
    const std::vector<const platform::DisplayObject*> backToFront = {
        m.sprites.background.get(),
        &crowd2,
        &crowd1,
        m.sprites.bande.get(),
        m.parts->hud.guiBg.get(),
        m.parts->hud.levelSuccessful.get(),
        m.parts->hud.scoreText.get(),
        m.parts->hud.levelNoText.get(),
        m.parts->hud.levelNoTextUnlimited.get(),
        m.parts->hud.levelNoTextSmall.get(),
        m.parts->hud.lifeIcons[1].get(),
        m.parts->hud.lifeIcons[5].get(),
        ball.referenceToShadow.get(),
        ball.image.get(),
        m.parts->hud.overlayImg.get(),
        m.sprites.goal.get(),
        m.sprites.playerLeg.get(),
        m.parts->kick.barStrength.get(),
        m.parts->kick.booster.get()};
    // Comparing neighbours is enough, since the order of the whole list follows from its pairs.
    // Writing i + 1 < size() rather than i < size() - 1 keeps the unsigned arithmetic from
    // wrapping should the list ever be empty.
    for (std::size_t i = 0; i + 1 < backToFront.size(); ++i)
        EXPECT_LT(at(backToFront[i]), at(backToFront[i + 1])) << "pair " << i;
}

TEST(MatchScene, HeadsUpReadOutsHangFromTheScreenOrigin) {
    MatchFixture f;
    f.writeOptions();
    // The size is changed before the match is entered, because the set-up places the read-outs by
    // the stage's origin and visible size at that time.
    f.runtime->stage().setScreenSize(1200, 540);  // wider than 16:9: bars left and right
    f.enterMatch();
    match::Match& m = f.m();
    const platform::Stage& stage = f.runtime->stage();
    EXPECT_DOUBLE_EQ(m.hudRow(), stage.originY() + 30);
    EXPECT_DOUBLE_EQ(m.parts->hud.pauseResumeRect->y, stage.originY() + 30);
    EXPECT_DOUBLE_EQ(m.parts->hud.guiBg->y, stage.originY());
    // The overlay image is 100 larger than the visible stage in both directions, so it also covers
    // the bars beside the 16:9 area.
    EXPECT_DOUBLE_EQ(m.parts->hud.overlayImg->width, stage.visibleWidth() + 100);
    EXPECT_DOUBLE_EQ(m.parts->hud.overlayImg->height, stage.visibleHeight() + 100);
}

TEST(MatchScene, ThePauseSignFreezesTheMatchAndShowsThePause) {
    PlayingMatch f;
    match::Match& m = f.m();
    // Discards the sounds made so far, so that the later comparison sees just the one that the
    // pause makes.
    f.takeSounds();
    int started = 0;
    // A timer of 500 ms with 400 ms run before the pause has 100 ms left. The 5000 ms spent paused
    // must not count, and the 100 ms after the resume must be just enough to fire it once.
    m.timers.addLevelTimer(500, [&] { ++started; });
    f.runFor(400);
    f.touch(Phase::Began, kPauseX, kPauseY);
    EXPECT_TRUE(m.isPaused);
    EXPECT_FALSE(m.world->isRunning());
    EXPECT_EQ(f.takeSounds(), std::vector<std::string>{"whistlePause"});
    // The pause itself takes effect at once, as the checks above show, while the overlay is looked
    // for a little later, after two more frames.
    f.frames(2);
    EXPECT_EQ(f.runtime->scenes().overlayName(), "pause");

    f.touch(Phase::Began, kPauseX, kPauseY);  // a second pause does nothing
    f.runFor(5000);
    EXPECT_EQ(started, 0) << "the level's timer waits while paused";
    EXPECT_TRUE(f.takeSounds().empty());

    // The method is called directly, without the overlay's button. Its fxOn parameter is carried
    // into the match's options, which is how a sound setting changed during the pause reaches the
    // running match.
    EXPECT_TRUE(f.scene()->call("resumeGame", {{"fxOn", "false"}}).boolean());
    EXPECT_FALSE(m.isPaused);
    EXPECT_TRUE(m.world->isRunning());
    EXPECT_EQ(m.options.getString("fxOn"), "false");
    f.runFor(100);
    EXPECT_EQ(started, 1);
}

// Tries the three ways to pause (the sign, the back key and a lost focus) in two states in which
// the match must refuse them.
TEST(MatchScene, NoPauseBeforeTheSceneIsShownNorAfterTheLastLife) {
    {
        MatchFixture f;
        f.writeOptions();
        f.runtime->scenes().gotoScene("level1", platform::Transition::crossFade(400), arcade());
        // Three frames into a fade of 400 ms the match exists but is not yet shown.
        f.frames(3);
        f.touch(Phase::Began, kPauseX, kPauseY);
        f.key(KeyEvent::Key::Back, KeyEvent::Phase::Down);
        f.runtime->suspend();
        // Checked at once and without running on: a focus lost this early is remembered and turns
        // into a pause when the scene is shown, as a later test checks.
        EXPECT_FALSE(f.m().isPaused);
    }
    {
        PlayingMatch f;
        // Setting the count directly is enough, since the refusal depends on the lives and not on
        // a game-over overlay being open.
        f.m().lives = 0;
        f.touch(Phase::Began, kPauseX, kPauseY);
        f.key(KeyEvent::Key::Back, KeyEvent::Phase::Down);
        f.runtime->suspend();
        EXPECT_FALSE(f.m().isPaused);
    }
}

TEST(MatchScene, KeysStayInTheMatchExceptTheVolumeKeys) {
    PlayingMatch f;
    std::vector<KeyEvent::Key> leftToPlatform;
    // Receives the keys that the match does not claim for itself, so the list shows which ones it
    // lets through to the platform.
    f.runtime->setDefaultKeyAction([&](const KeyEvent& e) { leftToPlatform.push_back(e.key); });
    f.key(KeyEvent::Key::Other, KeyEvent::Phase::Down);
    f.key(KeyEvent::Key::VolumeUp, KeyEvent::Phase::Down);
    // One volume key is sent going down and the other coming up, so both phases are seen to pass
    // through.
    f.key(KeyEvent::Key::VolumeDown, KeyEvent::Phase::Up);
    EXPECT_FALSE(f.m().isPaused);
    f.key(KeyEvent::Key::Back, KeyEvent::Phase::Down);
    EXPECT_TRUE(f.m().isPaused) << "the back key going down acts as the pause sign";
    // The release of the back key must be kept in the match as well. Otherwise the platform would
    // still get half of the key press that paused the game; the list below therefore holds nothing
    // but the volume keys.
    f.key(KeyEvent::Key::Back, KeyEvent::Phase::Up);
    EXPECT_EQ(leftToPlatform,
              (std::vector<KeyEvent::Key>{KeyEvent::Key::VolumeUp, KeyEvent::Key::VolumeDown}));
}

TEST(MatchScene, LosingTheWindowFocusPausesLikeThePauseSign) {
    PlayingMatch f;
    f.runtime->suspend();
    EXPECT_TRUE(f.m().isPaused);
    f.frames(2);
    EXPECT_EQ(f.runtime->scenes().overlayName(), "pause");
    f.scene()->call("backToMainMenu", {});
    // Gives the match time to leave and the menu to become the current scene before the focus is
    // lost a second time.
    f.runFor(600);
    ASSERT_EQ(f.runtime->scenes().currentName(), "menu");
    f.runtime->suspend();  // the match is gone: nothing happens
    f.frames(2);
    EXPECT_FALSE(f.runtime->scenes().isOverlayShown());
}

TEST(MatchScene, ASuspendDuringTheCrossFadeBetweenTwoMatchesReachesOnlyTheOneInPlay) {
    PlayingMatch f;
    // A reference that turns false once the scene is destroyed. A plain pointer could not tell
    // whether the old match still lives, which the test asks both during and after the fade.
    const platform::Ref<platform::Scene> old = f.scene()->ref();
    f.runtime->scenes().gotoScene("level1", platform::Transition::crossFade(600), arcade());
    // Half of the 600 ms fade: both matches exist at this point, and both could react to the
    // suspend.
    f.runFor(300);
    ASSERT_TRUE(old) << "the old match lives on while it fades out";
    ASSERT_NE(f.scene(), old.get());
    // Clears the sounds of the old match, so that the single whistle expected later can only come
    // from the new one.
    f.takeSounds();
    f.runtime->suspend();  // the leaving match pauses nothing, the new one not while it enters
    f.frames(2);
    EXPECT_FALSE(f.runtime->scenes().isOverlayShown());
    EXPECT_FALSE(f.m().isPaused);

    // Runs past the end of the fade. The old match is then destroyed, and the focus loss that the
    // new one could not act on while entering becomes its pause.
    f.runFor(1500);
    ASSERT_FALSE(old);
    EXPECT_TRUE(f.m().isPaused) << "the new match pauses once it is shown";
    EXPECT_EQ(f.runtime->scenes().overlayName(), "pause");
    EXPECT_EQ(f.takeSounds(), std::vector<std::string>{"whistlePause"});
    f.runtime->suspend();  // the old match is gone; the new one is paused already
    f.frames(2);
    EXPECT_TRUE(f.takeSounds().empty());
}

// Each case loses the focus at a moment when no new pause can begin. In the first three the loss
// must be kept and become a pause later; in the last the match is already paused, so nothing may
// be left over to pause it again after the resume.
TEST(MatchScene, FocusLostBeforeTheMatchCanPauseIsAPauseAsSoonAsItCan) {
    struct Case {
        const char* when;
        /// Brings the match to where the focus is lost; the match in play where it has one.
        std::function<void(MatchFixture&)> before;
        bool resumesAfter;  // the player comes back and taps resume
        bool paused;        // once the match could pause
    };
    auto pauseAndResume = [](MatchFixture& f) {
        // The overlay must be open before its resume button can be tapped, hence the two frames.
        // The 100 ms at the end leave about 300 ms of its fade, during which the match is still
        // paused and the focus is then lost.
        f.touch(Phase::Began, kPauseX, kPauseY);
        f.frames(2);
        f.tap(kCx - 127, kCy + 32);  // resume: the overlay fades out for 400 ms
        f.runFor(100);
    };
    const Case cases[] = {
        {"during Loading",
         [](MatchFixture& f) {
             // Enters through the start_level1 scene, which leads on to level1. After 500 ms there
             // may be no match yet, so the case must not touch f.m() here.
             f.runtime->scenes().gotoScene("start_level1", platform::Transition::none(), arcade());
             f.runFor(500);
         },
         false, true},
        {"during the entry's cross-fade",
         [](MatchFixture& f) {
             f.runtime->scenes().gotoScene("level1", platform::Transition::crossFade(1500),
                                           arcade());
             // 300 ms into a fade of 1500 ms leaves 1200 ms, which the later run of 3000 ms
             // covers.
             f.runFor(300);
         },
         false, true},
        {"during the resume fade",
         [&](MatchFixture& f) {
             f.enterMatch(arcade());
             f.runFor(1100);
             pauseAndResume(f);
         },
         false, true},
        {"while paused, then resumed",
         [](MatchFixture& f) {
             f.enterMatch(arcade());
             f.runFor(1100);
             f.touch(Phase::Began, kPauseX, kPauseY);
             f.frames(2);
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        MatchFixture f;
        f.writeOptions();
        c.before(f);
        // Two of the cases have paused the match already. Without this their whistle would be
        // counted along with the one under test.
        f.takeSounds();
        f.runtime->suspend();
        if (c.resumesAfter) {
            // Comes after the suspend, so the focus loss meets a match that is already paused.
            // Once the overlay has hidden, the match must run on instead of pausing anew.
            f.tap(kCx - 127, kCy + 32);
            f.takeSounds();  // the resume's whistle
        }
        f.runFor(3000);
        ASSERT_EQ(f.runtime->scenes().currentName(), "level1");
        EXPECT_EQ(f.m().isPaused, c.paused);
        EXPECT_EQ(f.m().world->isRunning(), !c.paused);
        EXPECT_EQ(f.runtime->scenes().overlayName(), c.paused ? "pause" : "");
        const auto sounds = f.takeSounds();
        // Counts this sound alone, because the match may play others during the 3000 ms. A count
        // of 1 also rules out that the kept pause is carried out twice.
        EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "whistlePause"), c.paused ? 1 : 0);
    }
}

TEST(MatchScene, AnUnknownMethodIsAnErrorWhileTheKnownOnesAnswer) {
    PlayingMatch f;
    // The misspelt name is the unknown method here: it throws instead of returning a value, so a
    // typing error in an overlay's call cannot pass unnoticed.
    EXPECT_THROW(f.scene()->call("resumeGmae", {{"fxOn", "true"}}), platform::UnknownMethod);
    EXPECT_TRUE(f.scene()->call("resumeGame", {{"fxOn", "true"}}).boolean());
}

TEST(MatchScene, ThePauseOverlayLeadsBackToTheMatchOrToTheMenu) {
    PlayingMatch f;
    // Written after the match has been set up, so the match does not hold this value yet. It must
    // have it after the resume, which shows that the way through the overlay brings the stored
    // setting along.
    f.writeOptions([](core::OptionsRecord& r) { r.set("fxOn", "false"); });
    f.touch(Phase::Began, kPauseX, kPauseY);
    f.frames(2);
    f.tap(kCx - 127, kCy + 32);  // resume
    EXPECT_TRUE(f.m().isPaused) << "the call waits until the overlay has hidden";
    // The overlay takes 400 ms to fade out and calls the match afterwards; the other 50 ms are
    // margin.
    f.runFor(450);
    EXPECT_FALSE(f.m().isPaused);
    EXPECT_EQ(f.m().options.getString("fxOn"), "false");
    EXPECT_FALSE(f.runtime->scenes().isOverlayShown());

    f.touch(Phase::Began, kPauseX, kPauseY);
    f.frames(2);
    // Kept because the flag of this match is read while it is on its way out. The pointer may be
    // used only until the run of 600 ms further down, by whose end the menu has replaced the
    // match.
    match::MatchScene* leaving = f.scene();
    // A single tap does not leave the match: the first arms the button, and the second on the same
    // spot carries it out.
    f.tap(kCx + 128, kCy + 32);  // arms the main-menu button
    f.tap(kCx + 128, kCy + 32);  // to the menu
    f.runFor(450);
    EXPECT_TRUE(leaving->match().isLeaving);
    // Leaving cancels the timers right away, before the scene is gone, so no action can reach a
    // match that is being taken down.
    EXPECT_EQ(f.runtime->timers().pendingCount(), 0u);
    f.runFor(600);
    EXPECT_EQ(f.runtime->scenes().currentName(), "menu");
}

TEST(MatchScene, RestartingFromThePauseTwiceShowsOneInterstitial) {
    PlayingMatch f;
    // Removes the calls of the set-up, init and load, from the record.
    f.ads.takeCalls();
    // Walks the whole way a player takes: pause, two taps on the restart button, then the
    // overlay's fade. It ends about 50 ms after the match was asked to restart, which matters for
    // the timing of the ad below.
    auto restartFromPause = [&] {
        f.touch(Phase::Began, kPauseX, kPauseY);
        f.frames(2);
        f.tap(kCx + 43, kCy + 32);  // armed, then taken
        f.tap(kCx + 43, kCy + 32);
        f.runFor(450);  // the overlay hides, the match asks for the restart
    };
    // The first restart raises the count from 0 to 1 without an ad. The second finds the count at
    // 1, shows the ad and sets the count back to 0, so the ad comes with every other restart.
    restartFromPause();
    f.runFor(1500);
    ASSERT_EQ(f.runtime->scenes().currentName(), "level1");
    EXPECT_EQ(f.m().state.numberOfRestarts, 1);
    // Searched rather than compared as a whole, because the new match adds its own set-up calls to
    // the record.
    EXPECT_FALSE(contains(f.ads.takeCalls(), "interstitial:show"));

    restartFromPause();
    EXPECT_EQ(f.ads.takeCalls(), std::vector<std::string>{"interstitial:show"});
    // The restart was asked for about 50 ms ago, so this reaches about 450 of the 500 ms. The old
    // match is still the current scene and is marked as leaving.
    f.runFor(400);
    EXPECT_TRUE(f.m().isLeaving) << "the ad is given 500 ms before the match is left";
    f.runFor(1500);
    ASSERT_EQ(f.runtime->scenes().currentName(), "level1");
    // f.m() now gives the new match, whose flag starts out false again.
    EXPECT_FALSE(f.m().isLeaving);
    EXPECT_EQ(f.m().state.numberOfRestarts, 0);
    EXPECT_EQ(f.m().state.firstLevel, 1);

    // From the game-over overlay no count is passed: the match keeps its own, and no ad.
    f.ads.takeCalls();
    // The level passed here replaces the match's own first level, 1, while the count of restarts,
    // which is not passed, stays at 0.
    f.scene()->call("restartFromGameOver", {{"startLevel", 9}});
    f.runFor(1500);
    EXPECT_EQ(f.m().state.firstLevel, 9);
    EXPECT_EQ(f.m().state.numberOfRestarts, 0);
    EXPECT_FALSE(contains(f.ads.takeCalls(), "interstitial:show"));
}

TEST(MatchScene, TheRestartSceneEntersANewMatchWithItsParameters) {
    MatchFixture f;
    f.writeOptions([](core::OptionsRecord& r) { r.set("playerSkin", "reindeer"); });
    // Values that differ from the defaults, so that finding them in the new match proves they were
    // carried over and not simply set afresh.
    f.enterMatch(arcade({{"startLevel", 12}, {"restarts", 1}}));
    f.runFor(1100);
    // With no parameters given, the match falls back on its own start level and count of restarts.
    f.scene()->call("restartFromGameOver", {});
    f.frames(1);
    EXPECT_EQ(f.runtime->scenes().currentName(), "restart");
    f.runFor(400 + 200 + 400 + 50);
    ASSERT_EQ(f.runtime->scenes().currentName(), "level1");
    // Fetched anew, because the match entered above has been replaced by this one.
    const match::Match& m = f.m();
    EXPECT_EQ(m.params.mode, "arcade");
    // The first match was entered with santa false, so this is not a copy of the old parameter;
    // the options written above name the reindeer skin.
    EXPECT_TRUE(m.params.santa);
    EXPECT_EQ(m.params.restarts, 1);
    EXPECT_EQ(m.params.startLevel, 12);
    // The first match was entered with a fade of 1000 ms, so this value is not carried over
    // either.
    EXPECT_EQ(m.params.fadeDuration, 400);
}

TEST(MatchScene, GameOverMethodsShowTheirOverlays) {
    PlayingMatch f;
    // Written after the match was entered, and yet expected in the parameters below: the boosts
    // reported at the end are those in the stored options.
    f.writeOptions([](core::OptionsRecord& r) { r.set("boosts", 4); });
    match::Match& m = f.m();
    m.score = 450;
    m.ballsPlayed = 7;
    m.goalsScored = 3;
    m.state.coins = 4;
    m.state.levelsCompleted = 2;
    const Params p = f.scene()->gameOverParams(false);
    // Compares the whole map, so a missing key, an additional one or a value of another type fails
    // as well. The level is the 1 the match began with, and paramFinal repeats the argument of the
    // call.
    EXPECT_EQ(p, (Params{{"paramScore", 450},
                         {"paramBalls", 7},
                         {"paramLevel", 1},
                         {"paramGoals", 3},
                         {"paramCoins", 4},
                         {"paramBoosts", 4},
                         {"paramLevelsCompleted", 2},
                         {"paramFinal", false}}));

    EXPECT_TRUE(f.scene()->call("nameToGameOverScreen", {}).boolean());
    f.frames(1);
    EXPECT_EQ(f.runtime->scenes().overlayName(), "gameover");
    // Called while the summary is open: the ranking takes its place instead of waiting for it to
    // be closed.
    f.scene()->call("goToWorldScore", {{"lastSavedWorldRank", 17}});
    f.frames(1);
    EXPECT_EQ(f.runtime->scenes().overlayName(), "worldscore");
    // Closing the ranking shows the summary again, in its final mode.
    f.runFor(1000);               // grown in
    f.tap(kCx + 405, kCy - 215);  // its close button
    f.runFor(450);
    EXPECT_EQ(f.runtime->scenes().overlayName(), "gameover");
    f.tap(kCx + 152, 452);  // to the menu
    f.runFor(1000);
    EXPECT_EQ(f.runtime->scenes().currentName(), "menu");
}

TEST(MatchScene, GoalShakesForNineFramesAndRestsOnTheTenth) {
    PlayingMatch f;
    match::Match& m = f.m();
    // The amount falls by one per frame: 9 after the first, 1 after the ninth and 0 after the
    // tenth, when the goal must be exactly back at 870, 79.
    m.state.shakeamount = 10;
    int moved = 0;
    for (int frame = 1; frame <= 10; ++frame) {
        f.frames(1);
        const bool atRest = m.sprites.goal->x == 870 && m.sprites.goal->y == 79;
        if (frame < 10) {
            EXPECT_EQ(m.state.shakeamount, 10 - frame);
            // A shaken frame may happen to leave the goal in its place, so no single frame is
            // required to move it. The check after the loop asks just for some movement.
            moved += atRest ? 0 : 1;
            // The offset is bounded by the amount the frame started with, one more than what is
            // left after it: up to 10 in frame 1, up to 2 in frame 9.
            EXPECT_LE(std::abs(m.sprites.goal->x - 870), 10 - frame + 1);
        } else {
            EXPECT_TRUE(atRest);
            EXPECT_EQ(m.state.shakeamount, 0);
        }
    }
    EXPECT_GT(moved, 0);
    f.frames(1);  // the body follows its image at the next step
    EXPECT_NEAR(m.world->position(m.bodies.goal).x, 870, 1e-3);
    EXPECT_NEAR(m.world->position(m.bodies.goal).y, 79, 1e-3);
}

TEST(MatchScene, GoalieShadowOpacity) {
    struct Case {
        double legY, alpha;
    };
    // The opacity falls with the foot's height above its rest at 235: a rise of 50 gives 0.75 and
    // a rise of 100 gives 0.5, where it stays at 85 and 35. At 0 and at 300, outside that range,
    // the shadow is at full strength.
    for (const Case c : {Case{235, 1}, Case{135, 0.5}, Case{85, 0.5}, Case{35, 0.5}, Case{0, 1},
                         Case{185, 0.75}, Case{300, 1}})
        EXPECT_DOUBLE_EQ(match::goalieShadowAlpha(235, c.legY), c.alpha) << c.legY;
}

TEST(MatchScene, TheHeadsTiltWithTheLegAndTheShadowFollowsTheFoot) {
    PlayingMatch f;
    match::Match& m = f.m();
    // The leg is turned directly in the physics world and its spin is removed, so the next step
    // starts from a known, raised position instead of a kick in motion.
    m.world->setAngle(m.bodies.leg, -60);
    m.world->setAngularVelocity(m.bodies.leg, 0);
    f.frames(1);
    // The angle is read back from the image and not assumed to be -60, since the step in between
    // may already have moved the leg. What matters is that the three heads take over exactly this
    // value.
    const double rot = m.sprites.playerLeg->rotation;
    EXPECT_NE(rot, 0);
    EXPECT_DOUBLE_EQ(m.sprites.head->rotation, rot);
    EXPECT_DOUBLE_EQ(m.sprites.anchorNormal->rotation, rot);
    EXPECT_DOUBLE_EQ(m.sprites.anchorShoot->rotation, rot);
    // The foot is forward and up: the shadow reaches ahead of the striker and is fainter.
    EXPECT_NEAR(m.sprites.playerShadow->x, 60, 1e-3);
    EXPECT_GT(m.sprites.playerShadow->width, 150);
    EXPECT_LT(m.sprites.playerShadow->alpha, 0.9);
}

TEST(MatchScene, LegStopsLimitTheLegButLetBallsAndTheGoalieThrough) {
    struct Case {
        const char* name;
        bool passes;
    };
    for (const Case c : {Case{"ball", true}, Case{"obstacleLeg", true}, Case{"obstacleHead", true},
                         Case{"obstacleArm", true}, Case{"crate", false}}) {
        // A new match for each name, so a body left lying on the stop cannot get in the way of the
        // next one.
        PlayingMatch f;
        match::Match& m = f.m();
        platform::BodyDef def;
        def.x = 70;  // straight above the top stop
        def.y = -30;
        // The name is the sole difference between the cases; place, shape and size are the same,
        // so it alone decides whether the stop holds the body.
        def.myName = c.name;
        platform::BodyHandle body = m.world->createBody(def, {platform::ShapeDef::circle(19)});
        f.runFor(600);
        if (c.passes) {
            EXPECT_GT(m.world->position(body).y, 100) << c.name;
            // An unchanged x shows that there was no contact at all; a body that had slipped off
            // the edge of the stop would also get below 100, but sideways.
            EXPECT_NEAR(m.world->position(body).x, 70, 1e-3) << c.name << " falls undeflected";
        } else {
            EXPECT_LT(m.world->position(body).y, 40) << c.name << " rests on the stop";
        }
    }
}

TEST(MatchScene, BodiesDestroyedInsideContactCallbacksNeverCrash) {
    PlayingMatch f;
    match::Match& m = f.m();
    int contacts = 0;
    // Destroys the balls from inside the physics step, at the moment when their contact has just
    // been resolved. The world has to cope with bodies that vanish while it is still working on
    // them.
    m.contacts->setGenericPostSolve([&](const platform::PostSolveContact& c) {
        ++contacts;
        // Looks at both sides, as a ball can be either one. If two balls meet, both go in the same
        // callback.
        for (const platform::ContactSide* s : {&c.a, &c.b})
            if (s->myName == "ball") {
                // First the contact handlers registered for the body are dropped, then the body
                // itself is destroyed, so no handler stays behind for a body that no longer
                // exists.
                m.contacts->forget(s->body);
                m.world->destroyBody(s->body);
            }
    });
    std::vector<platform::BodyHandle> balls;
    // Places six balls in a rising row, from 300, 400 to 500, 350, each 40 further right and 10
    // higher than the one before.
    for (int i = 0; i < 6; ++i) balls.push_back(f.addBall(300 + 40 * i, 400 - 10 * i).body);
    // One ball also destroys itself and a neighbour before its contact is resolved.
    m.contacts->onPreSolve(balls[0],
                           [&](platform::PreSolveContact&, const platform::ContactSide& self,
                               const platform::ContactSide&) {
                               // The body destroys itself before the solver has dealt with this
                               // contact, and its neighbour goes with it although it need not be
                               // part of the contact.
                               m.world->destroyBody(self.body);
                               m.world->destroyBody(balls[1]);
                           });
    f.runFor(2000);
    EXPECT_GT(contacts, 0);
    // The handles outlive their bodies: asking about a destroyed one is allowed and answers false.
    for (platform::BodyHandle b : balls) EXPECT_FALSE(m.world->isValid(b));
}

TEST(MatchScene, StateForTheDriver) {
    PlayingMatch f;
    match::Match& m = f.m();
    platform::Json s = f.scene()->state();
    for (const char* key : {"matchState", "matchFlags", "lives", "score", "ballsPlayed",
                            "goalsScored", "levelNo", "isPaused", "sceneShown", "isLeaving",
                            "targetAreaLeft", "targetAreaTop", "targetAreaBottom", "balls",
                            "goalie", "legRotation", "barWidth", "touchStartTime", "timers"})
        EXPECT_TRUE(s.find(key)) << key;
    // Without a target area the key is still there and holds null, so a reader of the state must
    // check the type before taking a number.
    EXPECT_EQ(s.find("targetAreaLeft")->type(), platform::Json::Type::Null);
    EXPECT_EQ(s.find("goalie")->find("exists")->asBool(), false);
    EXPECT_TRUE(s.find("balls")->items().empty());
    EXPECT_EQ(s.find("matchState")->find("playerX")->asNumber(), 60);

    f.addBall(200, 100, 300, -50);
    // The 96 set here is what the state must report as targetAreaTop.
    m.parts->features.target = {true, 870, 96, 472};
    // The state is a snapshot, so it has to be fetched again to show the ball and the target.
    // References into the earlier one must not be used after this assignment.
    s = f.scene()->state();
    ASSERT_EQ(s.find("balls")->items().size(), 1u);
    const platform::Json& ball = s.find("balls")->items()[0];
    EXPECT_NEAR(ball.find("x")->asNumber(), 200, 1e-3);
    EXPECT_NEAR(ball.find("vx")->asNumber(), 300, 1e-3);
    // The value of a ball whose countdown has not begun.
    EXPECT_EQ(ball.find("countdown")->asNumber(), -1);
    EXPECT_EQ(ball.find("doCheckOOB")->asBool(), true);
    EXPECT_EQ(s.find("targetAreaTop")->asNumber(), 96);
}

/// Counts of everything a match could leave behind.
struct Leftovers {
    // Four separate counts rather than a sum, so a leak of one kind cannot be hidden by a loss of
    // another, and a failed comparison covers each kind.
    std::size_t objects, timers, tweens, listeners;
    bool operator==(const Leftovers&) const = default;
};

// Reads the whole runtime and not just the match, so the current scene's own objects are included.
// Two readings can be compared only when the same scene is showing.
Leftovers leftovers(const MatchFixture& f) {
    return {f.displayObjectCount(), f.runtime->timers().pendingCount(),
            f.runtime->tweens().activeCount(), f.runtime->listenerCount()};
}

TEST(MatchScene, LeavingAndEnteringAHundredTimesLeavesNothingBehind) {
    MatchFixture f;
    f.writeOptions([](core::OptionsRecord& r) { r.set("boosts", 2); });
    // The rounds begin and end in the menu, which makes the counts taken there comparable.
    f.runtime->scenes().gotoScene("menu", platform::Transition::none());
    f.runFor(100);
    std::optional<Leftovers> first;
    for (int round = 0; round < 100; ++round) {
        // Santa alternates every third round and the way of leaving every fourth, so all twelve
        // combinations come up, again and again, within the hundred rounds.
        f.enterMatch(arcade({{"santa", round % 3 == 0}}));
        f.runFor(1200);  // the first level starts
        // Leaves a ball in flight and a kick just made, so the match has bodies, timers and
        // handlers to clean up when it is left.
        f.addBall(250, 300, 100, -200);
        f.kick(300);
        f.frames(10);
        switch (round % 4) {
        case 0:  // from the pause to the menu
            f.touch(Phase::Began, kPauseX, kPauseY);
            f.frames(2);
            f.tap(kCx + 128, kCy + 32);
            f.tap(kCx + 128, kCy + 32);
            break;
        case 1:  // from the pause to a restart, then away from the new match
            f.touch(Phase::Began, kPauseX, kPauseY);
            f.frames(2);
            f.tap(kCx + 43, kCy + 32);
            f.tap(kCx + 43, kCy + 32);
            // Lets the restart finish first, so that the call below reaches the new match and not
            // the one being left.
            f.runFor(1500);
            f.scene()->call("backToMainMenu", {});
            break;
        case 2:  // paused and left while the booster animates
            f.tap(615, 500);
            // The pause begins while the booster is still moving, so its animation is stopped
            // halfway and has to be cleared away in that state.
            f.runtime->suspend();
            f.scene()->call("backToMainMenu", {});
            break;
        default:  // straight to the menu in the middle of a charge
            // The touch is never ended: the match disappears while the strength bar is charging
            // and the finger is still down.
            f.touch(Phase::Began, 480, 300);
            f.frames(5);
            // Goes around the match's own backToMainMenu, so the cleaning up must also work when
            // the scene is simply replaced.
            f.runtime->scenes().gotoScene("menu", platform::Transition::none());
        }
        f.runFor(1200);
        ASSERT_EQ(f.runtime->scenes().currentName(), "menu") << "round " << round;
        const Leftovers now = leftovers(f);
        // The first round supplies the reference and not the menu before it, so anything set up
        // once and then kept does not count as left behind. Growth from round to round does.
        if (!first) first = now;
        EXPECT_EQ(now, *first) << "round " << round;
    }
    // Equal counts alone would also hold if the first round had left something behind. For timers
    // and tweens the menu needs none, so zero can be demanded; objects and listeners may belong to
    // the menu itself.
    EXPECT_EQ(first->timers, 0u);
    EXPECT_EQ(first->tweens, 0u);
}

}  // namespace

}  // namespace match_scene_test
