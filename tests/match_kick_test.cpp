// Kick control and the booster.
#include "match/goalie_play.h"
#include "match/level_features.h"
#include "match_fixture.h"

#include <algorithm>

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace match_kick_test {

namespace {

using match_test::MatchFixture;
using platform::Params;
using platform::TouchEvent;
using Phase = TouchEvent::Phase;

// A point on the booster button. While the button shows, a tap here is taken by it. With no
// boosters stored the same point lies on open pitch, and a press starts a charge.
constexpr double kBoosterX = 615, kBoosterY = 500;

// A match ready to be kicked in. The options are written before the match is entered, so a test
// that needs stored boosters passes them to the constructor and doesn't change them afterwards.
struct Kicker : MatchFixture {
    explicit Kicker(const std::function<void(core::OptionsRecord&)>& options = {}) {
        writeOptions(options);
        enterMatch();
        runFor(1100);  // shown, the walk-in over
    }
    // Negative angles are forward and positive ones backward. The leg hangs at about 0.
    double legRotation() { return m().sprites.playerLeg->rotation; }
    /// The largest forward swing (most negative rotation) over the next ms.
    double swing(double ms) {
        // Starts from the present angle and samples after each single frame, since a longer run
        // would step over the peak of a fast swing.
        double most = legRotation();
        for (double t = 0; t < ms; t += platform::kFrameMs) {
            frames(1);
            most = std::min(most, legRotation());
        }
        return most;
    }
};

TEST(MatchKick, StrengthRunsFromTheMinimumToTheMaximumWithTheBar) {
    struct Case {
        double width, strength;
    };
    // The bar is 300 wide and adds 500 to the minimum of 150, in whole numbers only. A width of
    // 0.59 gives 0.98, which is cut to 0, while 0.6 gives exactly 1 and so 151. Half the bar gives
    // 150 + 250 = 400.
    for (const Case c :
         {Case{0, 150}, Case{0.59, 150}, Case{0.6, 151}, Case{150, 400}, Case{300, 650}})
        EXPECT_NEAR(match::kickStrength(c.width), c.strength, 1e-9) << "width " << c.width;
}

TEST(MatchKick, TheBarSweepsUpAndDownEverySecondWhileTheFingerIsDown) {
    Kicker f;
    const platform::Rect& bar = *f.m().parts->kick.barStrength.get();
    f.touch(Phase::Began, 480, 300);
    // A start time above 0 marks a running charge and 0 means none. The tests below use it to tell
    // whether a press was taken as a kick.
    EXPECT_GT(f.m().parts->kick.touchStartTime(), 0);
    struct Sample {
        double atMs, width;
    };
    double held = 0;
    // The width grows to 300 in 500 ms and shrinks back in the next 500. At 3500 ms three full
    // sweeps are done and the fourth is at its top, so the bar is full again.
    for (const Sample s : {Sample{250, 150}, Sample{500, 300}, Sample{750, 150}, Sample{1000, 0},
                           Sample{1250, 150}, Sample{3500, 300}}) {
        // The sample times count from the press, so only the difference is run: 250 ms at first,
        // and 3500 - 1250 = 2250 ms for the last one.
        f.runFor(s.atMs - held);
        held = s.atMs;
        // The bar moves in steps of a frame, so it may be off by what it grows in one frame, at
        // 300 per 500 ms.
        EXPECT_NEAR(bar.width, s.width, 300 * platform::kFrameMs / 500 + 1e-6) << s.atMs;
    }
    f.touch(Phase::Ended, 480, 300);
    EXPECT_EQ(f.m().parts->kick.touchStartTime(), 0);
    const double kept = bar.width;
    f.runFor(500);
    // The release starts a fade of about a second: half gone after 500 ms and fully gone after
    // 1000. The width has to hold meanwhile, or the player couldn't read how strong the kick was.
    EXPECT_DOUBLE_EQ(bar.width, kept) << "the bar stays at its width as it fades";
    EXPECT_NEAR(bar.alpha, 0.5, 0.02);
    f.runFor(500);
    EXPECT_EQ(bar.alpha, 0);
}

TEST(MatchKick, AFullKickSwingsTheLegForwardAndItComesBackToRest) {
    Kicker f;
    ASSERT_NEAR(f.legRotation(), 0, 1.5);
    f.kick(500);  // released at the full bar
    EXPECT_LT(f.swing(400), -80) << "the foot swings forward, up to the front stop";
    f.runFor(3000);
    // Gravity brings the leg back and the hip's friction lets it rest, hanging.
    double lo = 360, hi = -360;
    // The lowest angle shows that the leg hangs near 0, and the spread between lowest and highest
    // shows that it has stopped. A small swing around 0 would pass the first check but not the
    // second.
    for (int i = 0; i < 240; ++i) {
        f.frames(1);
        lo = std::min(lo, f.legRotation());
        hi = std::max(hi, f.legRotation());
    }
    EXPECT_NEAR(lo, 0, 2);
    EXPECT_LT(hi - lo, 0.2) << "still swinging";
}

TEST(MatchKick, AStrongerKickSwingsFaster) {
    std::vector<double> speeds;
    // Holds of about 20, 250 and 500 ms fill the bar to roughly 12, 150 and 300, for strengths
    // near 170, 400 and 650. Each one gets a fresh match, so that no swing carries over from the
    // kick before.
    for (double hold : {20.0, 250.0, 500.0}) {
        Kicker f;
        f.kick(hold);
        f.frames(1);
        // Forward is negative, so the sign is turned to make a faster kick the larger number.
        speeds.push_back(-f.m().world->angularVelocity(f.m().bodies.leg));
    }
    EXPECT_GT(speeds[0], 0);
    EXPECT_LT(speeds[0], speeds[1]);
    EXPECT_LT(speeds[1], speeds[2]);
}

TEST(MatchKick, EveryKickStartsFromRest) {
    Kicker f;
    f.m().world->setAngularVelocity(f.m().bodies.leg, 400);  // swinging backwards
    // A charge this short gives nearly the weakest kick, so the direction one frame later tells
    // whether the backward swing was dropped first or merely slowed.
    f.kick(20);
    f.frames(1);
    EXPECT_LT(f.m().world->angularVelocity(f.m().bodies.leg), 0);
}

TEST(MatchKick, TouchesThatNeverKick) {
    // One way to make a touch count for nothing. `before` runs ahead of the press, and `begin` set
    // to false leaves the press out, so that the release comes with no charge behind it.
    struct Case {
        const char* what;
        std::function<void(Kicker&)> before;
        bool begin = true;
        /// Runs right before the release, with no frame between, so that the pause overlay
        /// is not up yet to take the touch.
        std::function<void(Kicker&)> beforeRelease = {};
    };
    // `before` is called without a check, and calling an empty std::function throws, so cases with
    // nothing to prepare pass this instead. `beforeRelease` is tested first and may stay empty.
    const auto nothing = [](Kicker&) {};
    const std::vector<Case> cases = {
        {"paused before the charge", [](Kicker& f) { f.scene()->pauseSign(); }},
        {"paused during the charge", nothing, true, [](Kicker& f) { f.scene()->pauseSign(); }},
        {"leaving", [](Kicker& f) { f.m().isLeaving = true; }},
        {"after the last life", [](Kicker& f) { f.m().lives = 0; }},
        {"a release without a charge", nothing, false},
    };
    for (const Case& c : cases) {
        Kicker f;
        c.before(f);
        if (c.begin) f.touch(Phase::Began, 480, 300);
        // Half a second would fill the bar. A release wrongly taken as a kick would therefore be a
        // full one, far beyond the 3 degrees allowed below for the resting leg.
        f.runFor(500);
        if (c.beforeRelease) c.beforeRelease(f);
        f.touch(Phase::Ended, 480, 300);
        if (f.m().isPaused)
            f.scene()->resumeGame("true");  // a force given while paused would act now
        EXPECT_GT(f.swing(300), -3) << c.what;
    }
    // Before the scene is shown, during its entry transition.
    MatchFixture f;
    // The plain fixture is used here because a Kicker has already waited until the scene is shown.
    f.writeOptions();
    f.runtime->scenes().gotoScene("level1", platform::Transition::crossFade(1500),
                                  {{"mode", "arcade"}, {"fadeDuration", 1000}});
    f.runFor(1100);
    // The press must fall inside the 1500 ms crossfade. If the scene were already shown, the rest
    // would test an ordinary kick.
    ASSERT_FALSE(f.m().sceneShown);
    f.kick(500);
    EXPECT_EQ(f.m().parts->kick.touchStartTime(), 0);
    f.runFor(300);
    EXPECT_NEAR(f.m().sprites.playerLeg->rotation, 0, 1.5) << "before shown";
}

TEST(MatchKick, AChargeReleasedOverThePauseSignStillKicks) {
    Kicker f;
    f.touch(Phase::Began, 480, 300);
    f.runFor(300);
    // The finger goes down on the pitch and comes up on the pause sign. The release still belongs
    // to the charge, here 300 ms for a bar of about 180 and a strength near 450, and the sign must
    // not react to it.
    f.touch(Phase::Ended, 930, 30);
    EXPECT_FALSE(f.m().isPaused);
    EXPECT_LT(f.swing(300), -30);
}

TEST(MatchKick, TheShootingHeadShowsOnlyWhileTheFingerIsDownAfterTheWalkIn) {
    MatchFixture f;
    f.writeOptions([](core::OptionsRecord& r) { r.set("playerSkin", "chicken"); });
    f.enterMatch();
    match::Match& m = f.m();
    // Empties the list of sounds made on entering, so that the check below sees just those of this
    // press and release.
    f.takeSounds();
    f.touch(Phase::Began, 480, 300);  // during the walk-in
    EXPECT_EQ(m.sprites.anchorShoot->alpha, 0);
    f.touch(Phase::Ended, 480, 300);
    // The skin's two sounds play even during the walk-in, although the shooting head stays hidden
    // until the walk-in is over.
    EXPECT_EQ(f.takeSounds(), (std::vector<std::string>{"chicken2", "chicken1"}));
    f.runFor(1100);
    f.touch(Phase::Began, 480, 300);
    // The two heads swap by alpha, so both are checked on press and on release. Otherwise both
    // could show at once, or neither.
    EXPECT_EQ(m.sprites.anchorShoot->alpha, 1);
    EXPECT_EQ(m.sprites.anchorNormal->alpha, 0);
    f.runFor(100);
    f.touch(Phase::Ended, 480, 300);
    EXPECT_EQ(m.sprites.anchorShoot->alpha, 0);
    EXPECT_EQ(m.sprites.anchorNormal->alpha, 1);
}

TEST(MatchKick, TheGoalieAnswersTheStartOfAKickOncePerArming) {
    Kicker f;
    match::createGoalie(f.m(), f.m().group, 700);
    f.runFor(500);  // landed
    f.takeSounds();
    // Arms the answer by hand. The first kick uses the flag up, so the second finds it cleared and
    // the goalie doesn't jump again.
    f.m().flags.enableResponseAction = true;
    f.kick(100);
    f.kick(100);
    const std::vector<std::string> sounds = f.takeSounds();
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "goalieJumps"), 1);
    EXPECT_FALSE(f.m().flags.enableResponseAction);
}

// The booster.

void withBoosts(core::OptionsRecord& r, int n) {
    r.set("boosts", n);
}

TEST(MatchBooster, TheLastStoredBoosterHidesTheButtonAndIsSavedSpent) {
    Kicker f([](core::OptionsRecord& r) { withBoosts(r, 1); });
    match::Match& m = f.m();
    ASSERT_EQ(m.parts->kick.booster->alpha, 1);
    f.takeSounds();
    f.tap(kBoosterX, kBoosterY);
    // The fallback of -1 keeps a missing entry from passing as a stored 0. The count is read from
    // the file, not from the match's own options.
    EXPECT_EQ(f.readOptions().getNumber("boosts", -1), 0) << "saved at once";
    EXPECT_EQ(f.takeSounds(), std::vector<std::string>{"startfire"});
    EXPECT_EQ(f.m().parts->kick.touchStartTime(), 0) << "the press is no kick";
    // Long enough for the button's press animation to end, after which its scale must be back at
    // 1. With none left in store the grey button doesn't take its place.
    f.runFor(120);
    EXPECT_EQ(m.parts->kick.booster->alpha, 0);
    EXPECT_EQ(m.parts->kick.boosterGrey->alpha, 0);
    EXPECT_EQ(m.parts->kick.booster->xScale, 1);
    EXPECT_TRUE(m.flags.flagNextBallBoosts) << "no ball on the field: the next one burns";
    // Arming isn't using: this flag is set once a ball burns, and a level start goes by the
    // difference, as the next two tests show.
    EXPECT_FALSE(m.flags.aBoosterWasUsed);
}

TEST(MatchBooster, WithMoreStoredTheGreyButtonStaysUntilTheLevelAfterTheBallBurned) {
    Kicker f([](core::OptionsRecord& r) { withBoosts(r, 3); });
    match::Match& m = f.m();
    match::setTargetArrows(m, m.group, *match::arrowPattern("RRRRGRRRR"));
    f.runFor(1000);  // flown in
    // The ball is on the field before the tap, so the booster lights it at once and has nothing to
    // arm for later.
    match::Ball& ball = f.addBall(300, 300);
    f.tap(kBoosterX, kBoosterY);
    EXPECT_EQ(f.readOptions().getNumber("boosts", -1), 2);
    EXPECT_TRUE(ball.onFire);
    ASSERT_TRUE(ball.referenceToRedBall);
    EXPECT_EQ(ball.referenceToRedBall->file(), "ballboost.png");
    EXPECT_TRUE(m.flags.aBoosterWasUsed);
    EXPECT_FALSE(m.flags.flagNextBallBoosts) << "the level's only ball burns already";
    const match::LevelFeatures& features = m.parts->features;
    EXPECT_DOUBLE_EQ(features.target.targetAreaTop, 96) << "the whole goal mouth counts";
    EXPECT_DOUBLE_EQ(features.target.targetAreaBottom, 96 + 376);
    // One arrow for each letter of the pattern. The size is asserted first, because the loop would
    // pass on an empty list.
    ASSERT_EQ(features.targetAreaArrowsImgs.size(), 9u);
    for (const match::TargetArrow& a : features.targetAreaArrowsImgs)
        EXPECT_TRUE(m.world->isValid(a.body)) << "each arrow is knocked off as a body";
    f.runFor(120);
    EXPECT_EQ(m.parts->kick.booster->alpha, 0);
    EXPECT_EQ(m.parts->kick.boosterGrey->alpha, 1);
    // The overlay follows its ball.
    m.world->setPosition(ball.body, 350, 200);
    f.frames(2);
    EXPECT_NEAR(ball.referenceToRedBall->x, ball.image->x, 1e-9);
    EXPECT_NEAR(ball.referenceToRedBall->y, ball.image->y, 1e-9);

    // Two boosters are still stored, yet neither button returns, since a ball has already burned
    // in this match.
    f.scene()->beginLevel(1, 2);
    EXPECT_EQ(m.parts->kick.booster->alpha, 0);
    EXPECT_EQ(m.parts->kick.boosterGrey->alpha, 0) << "one booster per match";
}

TEST(MatchBooster, PressedBetweenLevelsTheGreyButtonWaitsForTheBurningBall) {
    Kicker f([](core::OptionsRecord& r) { withBoosts(r, 3); });
    match::Match& m = f.m();
    f.tap(kBoosterX, kBoosterY);
    f.runFor(120);
    EXPECT_TRUE(m.flags.flagNextBallBoosts);
    // The tap found no ball, so the booster is still armed when the next level starts, and the
    // grey button must go on showing that.
    f.scene()->beginLevel(1, 2);
    EXPECT_EQ(m.parts->kick.boosterGrey->alpha, 1) << "the armed booster has not burned a ball yet";
    EXPECT_EQ(m.parts->kick.booster->alpha, 0);
    // Without an armed booster a level start brings the button back while boosts are stored.
    m.flags.flagNextBallBoosts = false;
    // Two boosters are left and none has burned a ball, so with the flag cleared the level start
    // shows the normal button again.
    f.scene()->beginLevel(2, 3);
    EXPECT_EQ(m.parts->kick.booster->alpha, 1);
    EXPECT_EQ(m.parts->kick.boosterGrey->alpha, 0);
}

TEST(MatchBooster, ASecondPressDuringThePressSpendsNothingAndKicksNothing) {
    Kicker f([](core::OptionsRecord& r) { withBoosts(r, 3); });
    f.tap(kBoosterX, kBoosterY);
    // Still inside the press animation, which the other tests give 120 ms to end. The button must
    // take this second touch without spending, and must not let it through to the pitch as a
    // charge.
    f.runFor(50);
    f.touch(Phase::Began, kBoosterX, kBoosterY);
    EXPECT_EQ(f.m().options.getNumber("boosts"), 2);
    EXPECT_EQ(f.readOptions().getNumber("boosts", -1), 2);
    EXPECT_EQ(f.m().parts->kick.touchStartTime(), 0);
}

TEST(MatchBooster, APressOnAMatchOutOfPlaySpendsNothing) {
    struct Case {
        const char* what;
        std::function<void(Kicker&)> stop;
    };
    const std::vector<Case> cases = {
        {"leaving, as after a restart chosen in the pause overlay",
         [](Kicker& f) { f.m().isLeaving = true; }},
        {"after the last life, while the end of the match plays",
         [](Kicker& f) { f.m().lives = 0; }},
        // The pause overlay fades in from nothing, so in its first frame touches still pass it.
        {"paused, before the pause overlay's first frame",
         [](Kicker& f) { f.scene()->pauseSign(); }},
    };
    // Count, flag, sound and button are all checked, so a press that is only partly refused fails
    // too.
    for (const Case& c : cases) {
        Kicker f([](core::OptionsRecord& r) { withBoosts(r, 3); });
        c.stop(f);
        f.takeSounds();
        f.tap(kBoosterX, kBoosterY);
        f.runFor(120);
        EXPECT_EQ(f.readOptions().getNumber("boosts", -1), 3) << c.what;
        EXPECT_FALSE(f.m().flags.flagNextBallBoosts) << c.what;
        EXPECT_TRUE(f.takeSounds().empty()) << c.what;
        EXPECT_EQ(f.m().parts->kick.booster->alpha, 1) << c.what;
    }
}

TEST(MatchBooster, WithoutBoostersTheButtonIsHiddenAndTouchesReachThePitch) {
    Kicker f([](core::OptionsRecord& r) { withBoosts(r, 0); });
    EXPECT_EQ(f.m().parts->kick.booster->alpha, 0);
    // A hidden button must not swallow touches, so the same point now starts a charge.
    f.touch(Phase::Began, kBoosterX, kBoosterY);
    EXPECT_GT(f.m().parts->kick.touchStartTime(), 0);
    EXPECT_EQ(f.readOptions().getNumber("boosts", -1), 0);
}

TEST(MatchBooster, ThrowsAGoalieOnTheFieldBackAndStopsItsTimers) {
    Kicker f([](core::OptionsRecord& r) { withBoosts(r, 1); });
    match::Match& m = f.m();
    // A stand-in goalie leg: a box hanging from its hip.
    platform::Image& legImg = m.group.newImage("obstacle-leg.png");
    legImg.setAnchor(0.5, 0);
    legImg.setPosition(700, 235);
    platform::BodyDef def;
    def.x = 700;
    def.y = 235;
    def.myName = "obstacleLeg";
    def.gravityScale = 0;
    // The goalie is put together by hand with a leg and nothing else. The box is shifted down by
    // 100, half its height, so the body's origin is at the hip, like the image's anchor. Without
    // gravity, any speed seen later comes from the throw.
    m.goalie.emplace(m);
    m.goalie->legBody = m.world->createBody(def, {platform::ShapeDef::box(30, 200, 0, 100)});
    m.world->setBodyObject(m.goalie->legBody, legImg);
    m.goalie->leg = legImg.ref<platform::Image>();
    m.flags.goalie1Exists = true;
    std::vector<std::string> calls;
    // The tick does nothing, as what matters is that the timer is cancelled, and exactly once.
    m.goalie->legTimer.startTicks(m.goalie->timerHost(), 10, [] {});
    m.goalie->legTimer.whenCancelled = [&] { calls.push_back("cancel"); };

    f.tap(kBoosterX, kBoosterY);
    EXPECT_EQ(calls, std::vector<std::string>{"cancel"});
    EXPECT_FALSE(m.timers.obstacleLegTimerExists());
    f.frames(2);
    const platform::PhysicsVec v = m.world->linearVelocity(m.goalie->legBody);
    // To the right and up, since y grows downwards.
    EXPECT_GT(v.x, 0);
    EXPECT_LT(v.y, 0);
}

using platform::KeyEvent;

// The desktop's keys: Space held down is a finger on the pitch, P is the pause sign.
TEST(MatchKeys, SpaceChargesAndKicksExactlyAsATouchOnThePitch) {
    struct Press {
        const char* how;
        std::function<void(Kicker&, bool down)> press;
    };
    // Both ways run the same steps in matches of their own, so the results can be compared for
    // exact equality and not just closeness.
    const std::vector<Press> presses = {
        {"touch",
         [](Kicker& f, bool down) { f.touch(down ? Phase::Began : Phase::Ended, 480, 300); }},
        {"space",
         [](Kicker& f, bool down) {
             f.key(KeyEvent::Key::Space, down ? KeyEvent::Phase::Down : KeyEvent::Phase::Up);
         }},
    };
    struct Result {
        double width, swing;
        bool shootHead;
    };
    std::vector<Result> results;
    for (const Press& p : presses) {
        SCOPED_TRACE(p.how);
        Kicker f;
        p.press(f, true);
        f.runFor(350);
        const bool shootHead = f.m().sprites.anchorShoot->alpha == 1;
        p.press(f, false);
        EXPECT_EQ(f.m().parts->kick.touchStartTime(), 0);
        // Values in braces are evaluated from left to right, so the bar's width is read before
        // swing() runs the frames that follow.
        results.push_back({f.m().parts->kick.barStrength->width, f.swing(400), shootHead});
    }
    EXPECT_DOUBLE_EQ(results[0].width, results[1].width);
    EXPECT_DOUBLE_EQ(results[0].swing, results[1].swing);
    EXPECT_LT(results[1].swing, -40) << "the leg swings forward";
    EXPECT_TRUE(results[1].shootHead);
}

TEST(MatchKeys, SpaceKicksNothingWhereATouchWouldNot) {
    Kicker paused;
    paused.key(KeyEvent::Key::P, KeyEvent::Phase::Down);
    ASSERT_TRUE(paused.m().isPaused) << "P is the pause sign";
    paused.key(KeyEvent::Key::Space, KeyEvent::Phase::Down);
    EXPECT_EQ(paused.m().parts->kick.touchStartTime(), 0);

    MatchFixture entering;
    entering.writeOptions();
    // Three frames into a 400 ms crossfade the scene isn't shown yet, so both keys must be
    // ignored.
    entering.runtime->scenes().gotoScene("level1", platform::Transition::crossFade(400),
                                         {{"mode", "arcade"}, {"fadeDuration", 1000}});
    entering.frames(3);
    entering.key(KeyEvent::Key::Space, KeyEvent::Phase::Down);
    entering.key(KeyEvent::Key::P, KeyEvent::Phase::Down);
    EXPECT_EQ(entering.m().parts->kick.touchStartTime(), 0) << "not before the scene is shown";
    EXPECT_FALSE(entering.m().isPaused);

    Kicker over;
    // With no lives left neither key may act: Space starts no charge and P doesn't pause.
    over.m().lives = 0;
    over.key(KeyEvent::Key::Space, KeyEvent::Phase::Down);
    over.key(KeyEvent::Key::P, KeyEvent::Phase::Down);
    EXPECT_EQ(over.m().parts->kick.touchStartTime(), 0) << "not after the last life";
    EXPECT_FALSE(over.m().isPaused);
}

}  // namespace

}  // namespace match_kick_test
