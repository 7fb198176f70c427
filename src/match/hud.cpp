/*
 * Builds the match's read-outs once and afterwards changes them in place. make() puts the objects
 * into the match's group, keeps refs to them and hands their drawing order to the back layer; the
 * other methods set text and alpha through those refs and pass over objects that are gone. Above
 * level 65 the level word stands without its number, and an infinity sign with a small number is
 * shown beside it. announceMultiball hides these read-outs, runs the banner through a chain of
 * tweens and brings them back.
 */
#include "match/hud.h"

#include "core/languages.h"
#include "match/match_layout.h"
#include "match/match_state.h"
#include "platform/runtime.h"

namespace match {

using platform::Color;
using platform::Easing;
using platform::Image;
using platform::Rect;
using platform::Text;

namespace {

constexpr double kCanvasW = platform::Stage::kWidth;
// Level 65 is the last to show its own number; from 66 on the endless read-outs appear.
constexpr int kLastScriptedLevel = 65;
constexpr double kHudRow = 30;  // below the screen origin
/// The multiball banner's easing.
constexpr Easing q = Easing::OutQuart;

// The heads-up read-outs hang from the screen origin, so a resized screen takes them along.
template <class T> T& onHudRow(T& obj, double dy = 0) {
    // dy has to repeat the offset from the row that the object was placed with, such as 11 for the
    // infinity sign, or the hold would put it at another height.
    obj.holdToScreen(platform::ScreenHold::HangFromTop, kHudRow + dy);
    return obj;
}

}  // namespace

std::string levelText(const std::string& lang, int levelNo) {
    const std::string& word = core::languages::text("level", lang);
    // For level 65 this is the word, a blank and 65; for 66 only the word and the blank.
    return levelNo > kLastScriptedLevel ? word + " " : word + " " + std::to_string(levelNo);
}

Hud::Hud(Match& match) : m(match), m_scope(match.runtime) {}

Hud::~Hud() = default;

void Hud::make() {
    const std::string& lang = m.state.lang;
    const double hud = m.hudRow();

    Rect& band = m.group.newRect({kCanvasW, 60, Color{0, 0, 0}});
    band.setAnchor(0, 0);
    // The canvas's width on a 16:9 screen; on a wider one it reaches the visible edges too.
    band.holdToScreen(platform::ScreenHold::SpanTop);
    band.alpha = 0.39;
    guiBg = band.ref<Rect>();

    // Made without a size and invisible; the Cover hold gives it its extent.
    Rect& veil = m.group.newRect({0, 0, Color{0, 0, 0}});
    veil.holdToScreen(platform::ScreenHold::Cover, 50);
    veil.alpha = 0;
    overlayImg = veil.ref<Rect>();

    // All five icons are made and those beyond the lives left are hidden: with 3 lives the icons
    // at x 60, 80 and 100 show, while those at 120 and 140 wait at alpha 0. Index 0 stays empty.
    for (int i = 1; i <= 5; ++i)
        lifeIcons[i] =
            onHudRow(placeImage(m, "ball-small.png", 40 + 20 * i, hud, i > m.lives ? 0 : 1))
                .ref<Image>();

    const std::string& scoreWord = core::languages::text("score", lang);
    scoreText = onHudRow(placeText(m, {scoreWord + " " + std::to_string(m.score), "Mecha", 40, 220},
                                   280, hud))
                    .ref<Text>();
    levelNoText = onHudRow(placeText(m, {levelText(lang, m.levelNo), "Mecha", 40, 150}, 810, hud))
                      .ref<Text>();
    const bool endless = m.levelNo > kLastScriptedLevel;
    // An 8 turned by 90 degrees reads as the infinity sign.
    Text& infinity = onHudRow(placeText(m, {"8", "Mecha", 45}, 840, hud + 11, endless ? 1 : 0), 11);
    infinity.rotation = 90;
    levelNoTextUnlimited = infinity.ref<Text>();
    // Empty until showLevelNumber fills it in.
    levelNoTextSmall =
        onHudRow(placeText(m, {"", "Mecha", 24}, 840, hud - 10, endless ? 1 : 0), -10).ref<Text>();

    // The tick and the banner take their places from the level read-out, so it must be made before
    // them.
    const Text& level = *levelNoText.get();
    Image& tick = placeImage(m, "selected2.png", level.x + 69, level.y - 2, 0);
    tick.setScale(0.5);
    levelSuccessful = onHudRow(tick, -2).ref<Image>();
    multiballImg =
        onHudRow(placeImage(m, core::langImage("multiball", lang), level.x - 20, level.y, 0))
            .ref<Image>();
    pauseResumeRect = onHudRow(placeImage(m, "pause_sign.png", 930, hud)).ref<Image>();
    // All ten lie hidden on one spot and, unlike the read-outs, do not hang from the top edge.
    for (int i = 1; i <= 10; ++i)
        multiplierImgArray[i] =
            placeImage(m, "x" + std::to_string(i) + ".png", 910, 500, 0).ref<Image>();

    // Sent back in this order, so the first ends in front of the others.
    auto& back = m.backLayer.readouts;
    // The test sees 6 and the body 5, and so on down to 1. The empty index 0 is not reached, and
    // the unsigned counter does not wrap.
    for (std::size_t i = lifeIcons.size(); i-- > 1;)
        back.push_back(lifeIcons[i]->ref<platform::DisplayObject>());
    for (const auto* t : {&levelNoTextSmall, &levelNoTextUnlimited, &levelNoText, &scoreText})
        back.push_back((*t)->ref<platform::DisplayObject>());
    back.push_back(levelSuccessful->ref<platform::DisplayObject>());
    // The band goes last, so it lies behind the read-outs.
    back.push_back(guiBg->ref<platform::DisplayObject>());
}

void Hud::showScore() {
    if (auto* t = scoreText.get())
        t->setText(core::languages::text("score", m.state.lang) + " " + std::to_string(m.score));
}

void Hud::showLevelNumber() {
    const bool endless = m.levelNo > kLastScriptedLevel;
    if (levelNoText) levelNoText->setText(levelText(m.state.lang, m.levelNo));
    if (levelNoTextUnlimited) levelNoTextUnlimited->alpha = endless ? 1 : 0;
    if (levelNoTextSmall) {
        levelNoTextSmall->alpha = endless ? 1 : 0;
        // levelNo only decides whether the endless look applies; the number shown is levelNoReal.
        if (endless) levelNoTextSmall->setText(std::to_string(m.state.levelNoReal));
    }
}

void Hud::announceMultiball() {
    Image* banner = multiballImg.get();
    if (!banner) return;
    // The start pose is set afresh, because an earlier run leaves the banner turned and scaled
    // otherwise than it was made.
    banner->alpha = 0;
    banner->rotation = 5;
    banner->setScale(0.5);
    platform::Text* texts[] = {levelNoText.get(), levelNoTextUnlimited.get(),
                               levelNoTextSmall.get()};
    // The fade takes 250 ms and the banner waits as long, so it enters once the read-outs are
    // gone.
    for (platform::Text* t : texts)
        if (t) m_scope.to(*t, {.alpha = 0.0, .timeMs = 250, .easing = q});

    // Each step's tween belongs to the HUD's scope, so the steps may hold the HUD.
    auto ref = banner->ref<Image>();
    // The steps are written last first, since each copies the one that follows it. The banner is
    // fully in at 500 ms, swings until 1000 and is gone at 1250; the level text returns between
    // 1150 and 1400.
    auto last = [this, ref] {
        Image* b = ref.get();
        if (!b) return;
        m_scope.to(*b, {.xScale = 0.5,
                        .yScale = 0.5,
                        .rotation = 5.0,
                        .alpha = 0.0,
                        .timeMs = 250,
                        .easing = q});
        if (auto* t = levelNoText.get())
            m_scope.to(*t, {.alpha = 1.0, .timeMs = 250, .delayMs = 150, .easing = q});
        // Up to level 65 the sign and the small number have to stay hidden.
        if (m.levelNo > 65)
            for (platform::Text* t : {levelNoTextUnlimited.get(), levelNoTextSmall.get()})
                if (t) m_scope.to(*t, {.alpha = 1.0, .timeMs = 250, .delayMs = 150, .easing = q});
    };
    auto third = [this, ref, last] {
        if (Image* b = ref.get())
            m_scope.to(*b, {.rotation = -5.0, .timeMs = 250, .easing = q, .onComplete = last});
    };
    auto second = [this, ref, third] {
        m.play(core::Sound::multiball);
        if (Image* b = ref.get())
            m_scope.to(*b, {.rotation = 5.0, .timeMs = 250, .easing = q, .onComplete = third});
    };
    m_scope.to(*banner, {.xScale = 1.0,
                         .yScale = 1.0,
                         .rotation = -5.0,
                         .alpha = 1.0,
                         .timeMs = 250,
                         .delayMs = 250,
                         .easing = q,
                         .onComplete = second});
}

}  // namespace match
