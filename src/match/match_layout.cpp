/*
 * Builds the display objects of the match in its group and leaves references to them in m.sprites
 * and m.texts, through which the frame handlers, the physics set-up and the scene reach them.
 * Creation order is drawing order, so moving a call changes what covers what. Many objects are
 * made at once but fully transparent, and are shown later by raising their alpha instead of being
 * created in mid-play. The goal, grass, striker and leg stops also supply the positions and sizes
 * for the physics bodies, so they must exist before those are made.
 */
#include "match/match_layout.h"

#include "core/languages.h"
#include "core/skins.h"
#include "match/match_state.h"
#include "platform/runtime.h"

#include <array>

namespace match {

using platform::Color;
using platform::Image;
using platform::Rect;
using platform::Text;
using platform::TextDef;

namespace {

constexpr double kCanvasW = platform::Stage::kWidth, kCanvasH = platform::Stage::kHeight;
constexpr int kLastScriptedLevel = 65;
constexpr double kHudRow = 30;  // below the screen origin

// The group owns the image. Callers that need it later keep a ref, which can be tested for a
// removed object.
Image& image(Match& m, const std::string& file, double x, double y, double alpha = 1) {
    Image& img = m.group.newImage(file);
    img.setPosition(x, y);
    img.alpha = alpha;
    return img;
}

Text& text(Match& m, TextDef def, double x, double y, double alpha = 1) {
    Text& t = m.group.newText(std::move(def));
    t.setPosition(x, y);
    t.alpha = alpha;
    return t;
}

// The heads-up read-outs hang from the screen origin, so a resized screen takes them along.
template <class T> T& onHudRow(T& obj, double dy = 0) {
    // dy must repeat the offset from the row that was used for the object's y, as with hud + 11
    // and 11 for the infinity sign.
    obj.holdToScreen(platform::ScreenHold::HangFromTop, kHudRow + dy);
    return obj;
}

}  // namespace

std::string levelText(const std::string& lang, int levelNo) {
    const std::string& word = core::languages::text("level", lang);
    // Level 65 gives the word and "65"; level 66 gives the word and a blank, leaving the number to
    // the infinity sign and the small text.
    return levelNo > kLastScriptedLevel ? word + " " : word + " " + std::to_string(levelNo);
}

void showLevelNumber(Match& m) {
    const bool endless = m.levelNo > kLastScriptedLevel;
    // levelNo decides the form of the read-out, while the small number above 65 comes from
    // levelNoReal.
    if (m.texts.levelNoText) m.texts.levelNoText->setText(levelText(m.state.lang, m.levelNo));
    if (m.texts.levelNoTextUnlimited) m.texts.levelNoTextUnlimited->alpha = endless ? 1 : 0;
    if (m.texts.levelNoTextSmall) {
        m.texts.levelNoTextSmall->alpha = endless ? 1 : 0;
        if (endless) m.texts.levelNoTextSmall->setText(std::to_string(m.state.levelNoReal));
    }
}

void makeField(Match& m) {
    const std::string& lang = m.state.lang;
    const double hud = m.hudRow();
    auto& s = m.sprites;
    auto& t = m.texts;

    s.background = image(m, m.flags.useSanta ? "snowfield.png" : "gameplayscreen6.png",
                         kCanvasW / 2, kCanvasH / 2)
                       .ref<Image>();

    Rect& band = m.group.newRect({kCanvasW, 60, Color{0, 0, 0}});
    band.setAnchor(0, 0);
    // The canvas's width on a 16:9 screen; on a wider one it reaches the visible edges too.
    band.holdToScreen(platform::ScreenHold::SpanTop);
    band.alpha = 0.39;
    s.guiBg = band.ref<Rect>();

    // Made without a size of its own, leaving its extent to the Cover hold, and transparent until
    // something raises its alpha.
    Rect& veil = m.group.newRect({0, 0, Color{0, 0, 0}});
    veil.holdToScreen(platform::ScreenHold::Cover, 50);
    veil.alpha = 0;
    s.overlayImg = veil.ref<Rect>();

    // All five icons exist whatever the number of lives, at x 60 to 140 and indexed from 1. With 3
    // lives, icons 4 and 5 start transparent.
    for (int i = 1; i <= 5; ++i)
        s.lifeIcons[i] = onHudRow(image(m, "ball-small.png", 40 + 20 * i, hud, i > m.lives ? 0 : 1))
                             .ref<Image>();

    const std::string& scoreWord = core::languages::text("score", lang);
    t.scoreText =
        onHudRow(text(m, {scoreWord + " " + std::to_string(m.score), "Mecha", 40, 220}, 280, hud))
            .ref<Text>();
    t.levelNoText =
        onHudRow(text(m, {levelText(lang, m.levelNo), "Mecha", 40, 150}, 810, hud)).ref<Text>();
    const bool endless = m.levelNo > kLastScriptedLevel;
    Text& infinity = onHudRow(text(m, {"8", "Mecha", 45}, 840, hud + 11, endless ? 1 : 0), 11);
    // An "8" turned on its side serves as the infinity sign.
    infinity.rotation = 90;
    t.levelNoTextUnlimited = infinity.ref<Text>();
    // Starts empty even above level 65; showLevelNumber fills in the number.
    t.levelNoTextSmall =
        onHudRow(text(m, {"", "Mecha", 24}, 840, hud - 10, endless ? 1 : 0), -10).ref<Text>();

    // The tick and the multiball image take their places from this text, so it has to be made
    // before them.
    const Text& level = *t.levelNoText.get();
    Image& tick = image(m, "selected2.png", level.x + 69, level.y - 2, 0);
    tick.setScale(0.5);
    s.levelSuccessful = onHudRow(tick, -2).ref<Image>();
    s.multiballImg =
        onHudRow(image(m, core::langImage("multiball", lang), level.x - 20, level.y, 0))
            .ref<Image>();
    s.pauseResumeRect = onHudRow(image(m, "pause_sign.png", 930, hud)).ref<Image>();
    // The ten images lie on top of each other, indexed by their factor from 1, so no more than one
    // should be visible at a time.
    for (int i = 1; i <= 10; ++i)
        s.multiplierImgArray[i] =
            image(m, "x" + std::to_string(i) + ".png", 910, 500, 0).ref<Image>();

    // Santa mode alone is not enough for the winter crowd: without a winter skin a single
    // addCrowdMember call is made and no snow starts. With both, the 60 calls come 100 ms apart,
    // from 600 to 6500 ms.
    const std::string skin = m.playerSkin();
    if (m.flags.useSanta && core::isWinterSkin(skin)) {
        // The winter crowd walks in during the first seconds.
        for (int i = 1; i <= 60; ++i)
            m.timers.addMatchTimer(500 + 100 * i, [&m] {
                if (m.hooks.addCrowdMember) m.hooks.addCrowdMember();
            });
        if (m.hooks.startSnow) m.hooks.startSnow();
    } else if (m.hooks.addCrowdMember) {
        m.hooks.addCrowdMember();
    }

    s.bande = image(m, m.flags.useSanta ? "bande-snow.png" : "bande5.png", kCanvasW / 2, 300)
                  .ref<Image>();
}

void makeGoalAndGrass(Match& m) {
    Image& goal = image(m, "goal33b.png", m.state.playerX + 810, 79);
    // makeGoalBody uses x and y as the body's origin and shifts its shapes by half the image size,
    // which relies on this top-left anchor.
    goal.setAnchor(0, 0);
    goal.name = "goal";
    m.sprites.goal = goal.ref<Image>();

    // Never drawn; makeGrassBody takes the ground from it, which spans x -100 to 960 and y 458 to
    // 640.
    Rect& grass = m.group.newRect({1060, 182});
    grass.setAnchor(0, 0);
    grass.setPosition(-100, 458);
    grass.isVisible = false;
    grass.name = "grass";
    m.sprites.grass = grass.ref<Rect>();
}

// The real parts are made at their final place at once, so the bodies and the hip joint can be
// built while the walk-in still runs. Until it ends the copies are what the player sees.
void makeStriker(Match& m) {
    const std::string skin = m.playerSkin();
    const double px = m.state.playerX, py = m.state.playerY;
    const std::string legFile = core::legImage(skin);

    // The walk-in: copies of head, leg and shadow slide in from the left.
    Image& headCopy = image(m, core::headImage(skin), px, py);
    Image& legCopy = image(m, legFile, px, py);
    legCopy.setAnchor(0.5, 0);
    Image& shadowCopy = image(m, "playershadow.png", px, 455);
    shadowCopy.width = 50;
    // Drawn as the real head will be, in front of the leg, so the collar never hides the face.
    m.group.insertAt(legCopy, m.group.indexOf(headCopy));

    Image& shadow = image(m, "playershadow.png", px - 20, 455, 0);
    // The left-edge anchor is what followHead counts on when it sets x and width. Here px - 20 and
    // width 40 centre the shadow on the striker.
    shadow.setAnchor(0, 0.5);
    shadow.width = 40;
    m.sprites.playerShadow = shadow.ref<Image>();

    Image& leg = image(m, legFile, px, py, 0);
    // The top-centre anchor is the hip: the leg turns about it, and legShapes measures its
    // outlines from there.
    leg.setAnchor(0.5, 0);
    leg.name = "playerLeg";
    m.sprites.playerLeg = leg.ref<Image>();

    // Stays invisible for good, but carries the position and rotation that followHead reads and
    // the size of the head's body.
    Image& head = image(m, "head.png", px, py);
    head.isVisible = false;
    m.sprites.head = head.ref<Image>();

    m.sprites.anchorNormal = image(m, core::headImage(skin), px, py, 0).ref<Image>();
    m.sprites.anchorShoot = image(m, core::shootHeadImage(skin), px, py, 0).ref<Image>();

    // The tween's end may come after a copy has gone, so the callback holds refs and tests them.
    auto legRef = legCopy.ref<Image>();
    auto shadowRef = shadowCopy.ref<Image>();
    auto headRef = headCopy.ref<Image>();
    for (Image* copy : {&legCopy, &shadowCopy}) {
        // The target has to be read before x is overwritten with the start position.
        const double place = copy->x;
        copy->x = -100;
        m.scope.to(*copy, {.x = place, .timeMs = 1000});
    }
    headCopy.x = -100;
    // The head's tween finishes the walk-in for all three copies, which share the 1000 ms.
    // Clearing legAnimActive lets followHead take over the shadow; the shooting head stays
    // transparent.
    m.scope.to(headCopy, {.x = px, .timeMs = 1000, .onComplete = [&m, legRef, shadowRef, headRef] {
                              for (auto* copy : {headRef.get(), legRef.get(), shadowRef.get()})
                                  if (copy) copy->removeSelf();
                              if (m.sprites.playerLeg) m.sprites.playerLeg->alpha = 1;
                              if (m.sprites.playerShadow) m.sprites.playerShadow->alpha = 1;
                              m.flags.legAnimActive = false;
                              if (m.sprites.anchorNormal) m.sprites.anchorNormal->alpha = 1;
                          }});
}

void makeStopsAndOverlays(Match& m) {
    const double px = m.state.playerX;
    Image& sorry = image(m, core::langImage("sorry", m.state.lang), px + 50, 235, 0);
    sorry.setAnchor(0, 0.5);
    m.sprites.sorryImg = sorry.ref<Image>();

    // makeHipAndLegStops reads these circles' centres and radius. With playerX 60 they stand at
    // (70, 40), (260, 185) and (20, 430).
    const std::array<platform::PhysicsVec, 3> stops = {
        {{px + 10, 40}, {px + 200, 185}, {px - 40, 430}}};
    for (std::size_t i = 0; i < stops.size(); ++i) {
        platform::Circle& stop = m.group.newCircle(10);
        stop.setPosition(stops[i].x, stops[i].y);
        stop.isVisible = false;
        m.sprites.legStops[i] = stop.ref<platform::Circle>();
    }

    // Waits outside the stage until followGoalie puts it on the goalie's head.
    Image& evil = image(m, "evilhead.png", -200, -200, 0);
    evil.flipX = true;
    m.sprites.evilheadOn = evil.ref<Image>();
}

void makeControls(Match& m) {
    const double left = m.state.playerX - 10, top = kCanvasH - 55;
    Rect& border = m.group.newRect({300, 30, Color::hex(m.flags.useSanta ? "#394a4c" : "#282828")});
    border.setAnchor(0, 0);
    border.setPosition(left, top);
    m.sprites.barStrengthBorder = border.ref<Rect>();

    // Shares the border's top-left corner, so added width extends the bar to the right, filling
    // the border at 300.
    Rect& bar = m.group.newRect({0, 30, Color{0.65f, 0, 0}});
    bar.gradient = true;
    bar.fillRight = Color{0.95f, 0, 0};
    bar.setAnchor(0, 0);
    bar.setPosition(left, top);
    bar.name = "barStrength";
    m.sprites.barStrength = bar.ref<Rect>();

    // Without boosts the button is still created, only transparent, because registerHandlers
    // attaches its touch handler unconditionally.
    const double boosts = m.options.getNumber("boosts");
    m.sprites.booster =
        image(m, "boost-1.png", kCanvasW / 2 + 135, kCanvasH - 40, boosts > 0 ? 1 : 0).ref<Image>();
    m.sprites.boosterGrey =
        image(m, "boost-1-grey.png", kCanvasW / 2 + 135, kCanvasH - 40, 0).ref<Image>();

    m.sprites.gameoverInter =
        image(m, core::langImage("gameoverInter", m.state.lang), kCanvasW / 2, 170, 0).ref<Image>();
}

}  // namespace match
