// The match's heads-up read-outs in the shipped font and art: the level read-out on its line, the
// infinity sign clear of its word, and everything that hangs from the screen origin following a
// resized screen, with touches still landing where things are drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/languages.h"
#include "core/loadsave.h"
#include "core/options.h"
#include "game/game.h"
#include "match/match_parts.h"
#include "match/match_scene.h"
#include "match/match_state.h"
#include "platform/headless/headless_app.h"
#include "platform/headless/headless_env.h"

namespace match_hud_test {

using namespace platform;

namespace {

struct HudMatch {
    HeadlessEnv env;
    Runtime& rt = env.runtime();

    explicit HudMatch(const std::string& lang, int startLevel = 1) {
        core::OptionsRecord options = core::defaultOptions();
        options.set("language", lang);
        core::saveData(env.files(), options, core::optionsFileName);
        game::registerScenes(rt);
        game::gotoDirect(rt, "level1",
                         {{"mode", "arcade"}, {"startLevel", startLevel}, {"fadeDuration", 1000}});
        env.runFor(1200);  // shown, the walk-in over, the first level begun
    }
    match::Match& m() {
        auto* scene = dynamic_cast<match::MatchScene*>(rt.scenes().current());
        if (!scene) throw std::runtime_error("not in the match");
        return scene->match();
    }
    Stage& stage() { return rt.stage(); }
};

TEST(MatchHud, TheLevelReadOutStandsOnOneLineInsideTheBandInEveryLanguage) {
    for (std::string_view lang : core::languages::codes) {
        SCOPED_TRACE(std::string(lang));
        HudMatch f{std::string(lang), 65};
        const Text& level = *f.m().parts->hud.levelNoText.get();
        const Bounds text = level.contentBounds(), band = f.m().parts->hud.guiBg->contentBounds();
        EXPECT_EQ(level.text(), core::languages::text("level", lang) + " 65");
        // One line: as high as the word alone, which cannot wrap.
        const Size oneLine = f.stage().measurer().textSize("Level", level.def().font, 40, 0);
        EXPECT_DOUBLE_EQ(text.height(), oneLine.h);
        EXPECT_GE(text.yMin, band.yMin);
        EXPECT_LE(text.yMax, band.yMax);
    }
}

TEST(MatchHud, TheInfinitySignStandsClearOfTheWordInEveryLanguage) {
    for (std::string_view lang : core::languages::codes) {
        SCOPED_TRACE(std::string(lang));
        HudMatch f{std::string(lang), 66};
        const Text& level = *f.m().parts->hud.levelNoText.get();
        const Text& sign = *f.m().parts->hud.levelNoTextUnlimited.get();
        ASSERT_EQ(level.text(), core::languages::text("level", lang) + " ");
        // The level drawn at random may open with a banner that hides the read-out for a while.
        for (int i = 0; i < 180 && sign.alpha < 1; ++i) f.rt.frame();
        ASSERT_EQ(sign.alpha, 1);
        // The word's ink ends where its measured line does; the sign's box is wider than its ink.
        const double wordEnd =
            level.contentBounds().xMin +
            f.stage().measurer().textSize(level.text(), level.def().font, 40, 0).w;
        EXPECT_LT(wordEnd, sign.contentBounds().xMin);
    }
}

TEST(MatchHud, TheMultiballBannerSwingsClearOfThePauseSignInEveryLanguage) {
    for (std::string_view lang : core::languages::codes) {
        SCOPED_TRACE(std::string(lang));
        HudMatch f{std::string(lang), 8};  // six balls: the banner opens the level
        const Image& banner = *f.m().parts->hud.multiballImg.get();
        const Bounds sign = f.m().parts->hud.pauseResumeRect->contentBounds();
        double widest = 0;
        for (int i = 0; i < 120; ++i, f.rt.frame()) {
            if (banner.alpha <= 0) continue;
            const Bounds b = banner.contentBounds();
            widest = std::max(widest, b.width());
            ASSERT_LT(b.xMax, sign.xMin) << "frame " << i << ", rotation " << banner.rotation;
        }
        EXPECT_GT(widest, 0.9 * banner.width) << "the banner was seen at its full size";
    }
}

TEST(MatchHud, ResizingMovesWhatHangsFromTheScreenOriginAndTouchesFollow) {
    struct Screen {
        int w, h;
    };
    for (const Screen s :
         {Screen{1200, 540}, Screen{960, 720}, Screen{640, 480}, Screen{2400, 1080}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        HudMatch f{"de", 13};
        match::Match& m = f.m();
        const Bounds signBefore = m.parts->hud.pauseResumeRect->contentBounds();
        f.env.app().setScreenSize(s.w, s.h);
        const Stage& st = f.stage();
        const double ox = st.originX(), oy = st.originY();

        const Bounds band = m.parts->hud.guiBg->contentBounds();
        EXPECT_DOUBLE_EQ(band.yMin, oy);
        EXPECT_DOUBLE_EQ(band.xMin, std::min(ox, 0.0));
        EXPECT_GE(band.xMax, std::max(ox + st.visibleWidth(), 960.0));
        EXPECT_DOUBLE_EQ(band.height(), 60);
        // The row keeps its distance from the band's top; x stays on the canvas.
        EXPECT_DOUBLE_EQ(m.parts->hud.scoreText->y, oy + 30);
        EXPECT_DOUBLE_EQ(m.parts->hud.levelNoText->y, oy + 30);
        EXPECT_DOUBLE_EQ(m.parts->hud.levelNoTextUnlimited->y, oy + 41);
        EXPECT_DOUBLE_EQ(m.parts->hud.levelNoTextSmall->y, oy + 20);
        EXPECT_DOUBLE_EQ(m.parts->hud.levelSuccessful->y, oy + 28);
        EXPECT_DOUBLE_EQ(m.parts->hud.multiballImg->y, oy + 30);
        for (int i = 1; i <= 5; ++i) EXPECT_DOUBLE_EQ(m.parts->hud.lifeIcons[i]->y, oy + 30);
        const Bounds sign = m.parts->hud.pauseResumeRect->contentBounds();
        EXPECT_DOUBLE_EQ(sign.yMin - oy, signBefore.yMin);
        EXPECT_DOUBLE_EQ(sign.xMin, signBefore.xMin);
        // The game-over dim covers the new visible screen with 50 to spare.
        const Bounds dim = m.parts->hud.overlayImg->contentBounds();
        EXPECT_DOUBLE_EQ(dim.xMin, ox - 50);
        EXPECT_DOUBLE_EQ(dim.yMin, oy - 50);
        EXPECT_DOUBLE_EQ(dim.xMax, ox + st.visibleWidth() + 50);
        EXPECT_DOUBLE_EQ(dim.yMax, oy + st.visibleHeight() + 50);

        // A finger on the screen pixel where the pause sign is drawn reaches it.
        const double px = (930 - ox) * st.scale(), py = (oy + 30 - oy) * st.scale();
        double cx = 0, cy = 0;
        st.screenToCanvas(px, py, cx, cy);
        f.rt.deliverTouch({TouchEvent::Phase::Began, cx, cy, 0});
        EXPECT_TRUE(m.isPaused);
        // And back; the pause overlay's dim, made at the other size, covers the screen too.
        f.env.runFor(100);
        f.env.app().setScreenSize(960, 540);
        EXPECT_DOUBLE_EQ(m.parts->hud.guiBg->contentBounds().yMin, 0);
        EXPECT_DOUBLE_EQ(m.parts->hud.scoreText->y, 30);
        ASSERT_NE(f.rt.scenes().overlay(), nullptr);
        const Bounds pauseDim = f.rt.scenes().overlay()->view().child(0).contentBounds();
        EXPECT_DOUBLE_EQ(pauseDim.xMin, 0);
        EXPECT_DOUBLE_EQ(pauseDim.yMin, 0);
        EXPECT_DOUBLE_EQ(pauseDim.xMax, 960);
        EXPECT_DOUBLE_EQ(pauseDim.yMax, 540);
    }
}

}  // namespace

}  // namespace match_hud_test
