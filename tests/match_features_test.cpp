// Level features: the target area of the goal or of the arrows, the booster knocking the arrows
// off, the stone, the extra-life ball and the multiball banner.
#include "match/level_features.h"
#include "match_play_fixture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace match_features_test {

namespace {

using match::arrowPattern;
using match_test::PlayFixture;
using platform::kFrameMs;

// Y of the goal's top. The expected band edges, arrow heights and target tops below are offsets
// from it, and y grows downwards.
constexpr double kGoalY = 79;

// The pattern is read from the top arrow down, and the same edges are checked twice: straight from
// arrowBand, then as setTargetArrows stores them in the match.
TEST(MatchFeatures, TheArrowBandReachesFrom30AboveTheFirstGreenTo30BelowTheLast) {
    struct Case {
        const char* pattern;
        double top, bottom;  // below the goal's top
    };
    // The arrow centres these numbers imply lie 35 + 40 * i below the goal's top, with i from 0 to
    // 8. In RRGGGRRRR the greens are i = 2 to 4, centred at 115 and 195 at the ends, so the band
    // runs from 115 - 30 = 85 to 195 + 30 = 225. A single green gives a band 60 high.
    for (const Case c :
         {Case{"GRRRRRRRR", 5, 65}, Case{"RRRRRRRRG", 325, 385}, Case{"GGGGGGGGG", 5, 385},
          Case{"RRRRRRGGG", 245, 385}, Case{"RRGGGRRRR", 85, 225}}) {
        SCOPED_TRACE(c.pattern);
        const auto flags = arrowPattern(c.pattern);
        ASSERT_TRUE(flags);
        const auto band = match::arrowBand(*flags, kGoalY);
        ASSERT_TRUE(band);
        EXPECT_DOUBLE_EQ(band->top, kGoalY + c.top);
        EXPECT_DOUBLE_EQ(band->bottom, kGoalY + c.bottom);

        PlayFixture f;
        match::setTargetArrows(f.m(), f.m().group, *flags);
        EXPECT_TRUE(f.m().parts->features.target.targetAreaActive);
        EXPECT_DOUBLE_EQ(f.m().parts->features.target.targetAreaLeft, 870);
        EXPECT_DOUBLE_EQ(f.m().parts->features.target.targetAreaTop, kGoalY + c.top);
        EXPECT_DOUBLE_EQ(f.m().parts->features.target.targetAreaBottom, kGoalY + c.bottom);
    }
    // Refused patterns: nine letters without a green, too few letters, a letter other than G or R,
    // and an empty text. The first matters most, since a band needs at least one green arrow to
    // have edges.
    for (const char* bad : {"RRRRRRRRR", "GGGG", "GRRRRRRRX", ""})
        EXPECT_FALSE(arrowPattern(bad)) << bad;
}

// Arrow i sounds (i + 1) * 100 + 50 ms after the start: the top one at 150 ms, the ninth at 950
// ms, so 1500 ms covers all nine and their flights.
TEST(MatchFeatures, TheArrowsFlyInTopFirstEachWithItsSound) {
    PlayFixture f;
    match::setTargetArrows(f.m(), f.m().group, *arrowPattern("RRRRRRGGG"));
    const auto& arrows = f.m().parts->features.targetAreaArrowsImgs;
    ASSERT_EQ(arrows.size(), 9u);
    EXPECT_TRUE(f.m().parts->features.arrowsShown);
    const auto sounds = f.play(1500);
    ASSERT_EQ(sounds.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(sounds[i].name, i < 6 ? "xa" : "xb");
        // A sound can only start on a frame, so it may come up to one frame after its due time but
        // not before it.
        EXPECT_GE(sounds[i].atMs, (i + 1) * 100.0 + 50);
        EXPECT_LT(sounds[i].atMs, (i + 1) * 100.0 + 50 + kFrameMs);
        const platform::Image& a = *arrows[i].image.get();
        EXPECT_EQ(a.file(), i < 6 ? "arrow-red.png" : "arrow-green.png");
        EXPECT_NEAR(a.x, 860, 1e-6);
        EXPECT_NEAR(a.y, kGoalY + match::arrowOffsets[i], 1e-6);
        EXPECT_EQ(a.alpha, 1);
    }
}

// Removal empties the arrow list and clears the shown flag at once, while the images are still
// flying out. The second call therefore finds no arrows to move and must not disturb the flights
// under way.
TEST(MatchFeatures, RemovingTheArrowsFliesThemOutAndASecondRemovalDoesNothing) {
    PlayFixture f;
    match::setTargetArrows(f.m(), f.m().group, *arrowPattern("GRRRRRRRR"));
    f.runFor(1500);
    const std::size_t objects = f.displayObjectCount();
    match::removeTargetArrows(f.m());
    EXPECT_FALSE(f.m().parts->features.arrowsShown);
    EXPECT_TRUE(f.m().parts->features.targetAreaArrowsImgs.empty());
    match::removeTargetArrows(f.m());
    // The last of nine arrows starts 8 * 50 = 400 ms after the first and flies for 300 ms; the
    // extra frame lets its image be deleted before the count.
    f.runFor(8 * 50 + 300 + kFrameMs);
    EXPECT_EQ(f.displayObjectCount(), objects - 9);
}

// Unlike removal, the knock leaves the arrows in the list while they fall, so the test can still
// follow the first one through it. Setting the full goal as target straight afterwards must not
// take the falling arrows away.
TEST(MatchFeatures, TheBoosterKnocksTheArrowsOffOntoTheGrassAndTheWholeGoalCounts) {
    PlayFixture booster;
    match::setTargetArrows(booster.m(), booster.m().group, *arrowPattern("RRRRGRRRR"));
    booster.runFor(1500);
    const std::size_t objects = booster.displayObjectCount();
    const std::size_t bodies = booster.m().world->bodyCount();
    match::knockArrowsAway(booster.m());
    match::setFullGoalTarget(booster.m(), booster.m().group);
    EXPECT_EQ(booster.m().world->bodyCount(), bodies + 9) << "each arrow falls as a body";
    EXPECT_DOUBLE_EQ(booster.m().parts->features.target.targetAreaTop, kGoalY + 17);
    EXPECT_DOUBLE_EQ(booster.m().parts->features.target.targetAreaBottom, kGoalY + 17 + 376);
    const platform::Image& first = *booster.m().parts->features.targetAreaArrowsImgs[0].image.get();
    const double x0 = first.x;
    booster.runFor(600);
    EXPECT_LT(first.x, x0) << "knocked to the left";
    // With the 600 ms already run this makes 1000 ms, then eight steps of 50 ms and a 300 ms exit.
    // The images are gone after it, so the reference to the first arrow must not be used any more.
    booster.runFor(400 + 8 * 50 + 300 + 2 * kFrameMs);
    EXPECT_EQ(booster.displayObjectCount(), objects - 9);
    EXPECT_EQ(booster.m().world->bodyCount(), bodies);
}

// Both heights must leave the stone at the same resting y.
TEST(MatchFeatures, TheStoneSitsOnTheGrassAndABallStrikingItSounds) {
    for (const double height : {10.0, 5.0}) {
        SCOPED_TRACE(height);
        PlayFixture f;
        match::placeStone(f.m(), f.m().group, 300, height);
        ASSERT_TRUE(f.m().parts->features.stone);
        EXPECT_NEAR(f.m().parts->features.stone->y, 453, 1e-3);
        match::placeStone(f.m(), f.m().group, 400, height);  // a retry only moves it
        EXPECT_DOUBLE_EQ(f.m().parts->features.stone->x, 400);
        // A ball pushed to roll right along the grass.
        f.throwBall("hoverPhysics", {.x = 250, .y = 438, .fx = 60});
        const auto sounds = f.play(600);
        EXPECT_FALSE(PlayFixture::timesOf(sounds, "ballHitsStone").empty());
    }
}

// Both contacts are recorded before either effect is applied, so the second effect has to notice
// that the life is already taken. Without that check the match would gain two lives and play the
// sound twice.
TEST(MatchFeatures, TwoBallsTouchingTheExtraLifeBallInOneStepGiveOneLife) {
    PlayFixture f;
    match::offerExtraLife(f.m(), f.m().group, 400, 300);
    ASSERT_TRUE(f.m().parts->features.lifeBallShown);
    const int lives = f.m().lives;
    // Two balls falling onto it side by side, reaching it in the same step.
    match::Ball& a = f.addBall(395, 240);
    // Adding this ball leaves the reference to the first one valid, because the match holds its
    // balls through unique_ptr.
    match::Ball& b = f.addBall(405, 240);
    const auto sounds = f.play(600);
    EXPECT_EQ(f.m().lives, lives + 1);
    EXPECT_FALSE(f.m().parts->features.lifeBallShown);
    EXPECT_FALSE(f.m().parts->features.lifeBall);
    EXPECT_EQ(PlayFixture::timesOf(sounds, "oneup").size(), 1u);
    EXPECT_GT(a.image->y, 330) << "it passed through, not deflected";
    EXPECT_GT(b.image->y, 330);
}

TEST(MatchFeatures, NoExtraLifeBallWithFiveLives) {
    PlayFixture f;
    f.m().lives = 5;
    match::offerExtraLife(f.m(), f.m().group, 400, 300);
    EXPECT_FALSE(f.m().parts->features.lifeBallShown);
    EXPECT_FALSE(f.m().parts->features.lifeBall);
}

// Levels 12 and 70 lie on either side of 65, above which the second level text has to come back as
// well.
TEST(MatchFeatures, TheMultiballBannerPlaysAndTheLevelReadOutComesBack) {
    for (const int level : {12, 70}) {
        SCOPED_TRACE(level);
        PlayFixture f;
        f.m().levelNo = level;
        match::announceMultiball(f.m());
        // The banner is faded to alpha 0 rather than deleted, so this reference is still good
        // after the animation.
        const platform::Image& banner = *f.m().parts->hud.multiballImg.get();
        const auto sounds = f.play(600);
        ASSERT_EQ(PlayFixture::timesOf(sounds, "multiball").size(), 1u);
        EXPECT_NEAR(PlayFixture::timesOf(sounds, "multiball")[0], 500, kFrameMs);
        f.runFor(1000);
        EXPECT_EQ(banner.alpha, 0);
        EXPECT_EQ(f.m().parts->hud.levelNoText->alpha, 1);
        EXPECT_EQ(f.m().parts->hud.levelNoTextUnlimited->alpha, level > 65 ? 1 : 0);
    }
}

}  // namespace

}  // namespace match_features_test
