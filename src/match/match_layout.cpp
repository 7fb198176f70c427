/*
 * Builds the match's picture and leaves refs to it in Match, Hud and KickControl for the frame,
 * physics and kick code. Objects made later are drawn in front, so the order of calls and of lines
 * within them is the layering. Several invisible objects are here for their place and size, which
 * the physics bodies copy; moving one moves its body too. Much else starts at alpha 0 and is shown
 * by later events.
 */
#include "match/match_layout.h"

#include "core/languages.h"
#include "core/skins.h"
#include "match/crowd.h"
#include "match/effects.h"
#include "match/hud.h"
#include "match/kick.h"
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

}  // namespace

// The group holds the image; callers that need it later keep a ref, which has to be tested because
// the image may have been removed by then.
Image& placeImage(Match& m, const std::string& file, double x, double y, double alpha) {
    Image& img = m.group.newImage(file);
    img.setPosition(x, y);
    img.alpha = alpha;
    return img;
}

Text& placeText(Match& m, TextDef def, double x, double y, double alpha) {
    Text& t = m.group.newText(std::move(def));
    t.setPosition(x, y);
    t.alpha = alpha;
    return t;
}

void makeField(Match& m, Hud& hud, Crowd& crowd, Effects& effects) {
    m.sprites.background = placeImage(m, m.flags.useSanta ? "snowfield.png" : "gameplayscreen6.png",
                                      kCanvasW / 2, kCanvasH / 2)
                               .ref<Image>();
    m.backLayer.field = m.sprites.background->ref<platform::DisplayObject>();
    hud.make();

    const std::string skin = m.playerSkin();
    // The winter crowd walks in during the first seconds; so does a crowd for store pictures.
    auto walkIn = [&m, &crowd](int members) {
        // Members come 100 ms apart: the first after 600 ms, the sixtieth after 6500 ms.
        for (int i = 1; i <= members; ++i)
            m.timers.addMatchTimer(500 + 100 * i, [&crowd] { crowd.addMember(); });
    };
    // Both are needed: santa with an ordinary skin still gets the snowy pictures, but the usual
    // crowd and no snowfall.
    if (m.flags.useSanta && core::isWinterSkin(skin)) {
        walkIn(60);
        effects.startSnow();
    } else {
        crowd.addMember();
        if (m.flags.screenShotMode) walkIn(screenShotModeGuys);
    }

    m.sprites.bande =
        placeImage(m, m.flags.useSanta ? "bande-snow.png" : "bande5.png", kCanvasW / 2, 300)
            .ref<Image>();
    m.backLayer.boards = m.sprites.bande->ref<platform::DisplayObject>();
}

void makeGoalAndGrass(Match& m) {
    Image& goal = placeImage(m, "goal33b.png", m.state.playerX + 810, 79);
    // With this anchor the position is the top-left corner, which makeGoalBody takes as the body's
    // origin.
    goal.setAnchor(0, 0);
    goal.name = "goal";
    m.sprites.goal = goal.ref<Image>();

    // It covers x from -100 to 960 and y from 458 to 640, and makeGrassBody makes the ground from
    // exactly this rectangle.
    Rect& grass = m.group.newRect({1060, 182});
    grass.setAnchor(0, 0);
    grass.setPosition(-100, 458);
    grass.isVisible = false;
    grass.name = "grass";
    m.sprites.grass = grass.ref<Rect>();
}

// Makes the striker twice: copies that slide in, and the real parts, which stand at their final
// place from the start because bodies and hip joint are built from them straight afterwards. When
// the slide ends the copies are removed and the real parts become visible.
void makeStriker(Match& m) {
    const std::string skin = m.playerSkin();
    const double px = m.state.playerX, py = m.state.playerY;
    const std::string legFile = core::legImage(skin);

    // The walk-in: copies of head, leg and shadow slide in from the left.
    Image& headCopy = placeImage(m, core::headImage(skin), px, py);
    Image& legCopy = placeImage(m, legFile, px, py);
    legCopy.setAnchor(0.5, 0);
    Image& shadowCopy = placeImage(m, "playershadow.png", px, 455);
    shadowCopy.width = 50;
    // Drawn as the real head will be, in front of the leg, so the collar never hides the face.
    m.group.insertAt(legCopy, m.group.indexOf(headCopy));

    Image& shadow = placeImage(m, "playershadow.png", px - 20, 455, 0);
    shadow.setAnchor(0, 0.5);
    shadow.width = 40;
    m.sprites.playerShadow = shadow.ref<Image>();

    Image& leg = placeImage(m, legFile, px, py, 0);
    // The middle of the top edge is the hip; the leg's outlines and the pivot joint count on the
    // leg turning about that point.
    leg.setAnchor(0.5, 0);
    leg.name = "playerLeg";
    m.sprites.playerLeg = leg.ref<Image>();

    Image& head = placeImage(m, "head.png", px, py);
    head.isVisible = false;
    m.sprites.head = head.ref<Image>();

    m.sprites.anchorNormal = placeImage(m, core::headImage(skin), px, py, 0).ref<Image>();
    m.sprites.anchorShoot = placeImage(m, core::shootHeadImage(skin), px, py, 0).ref<Image>();

    auto legRef = legCopy.ref<Image>();
    auto shadowRef = shadowCopy.ref<Image>();
    auto headRef = headCopy.ref<Image>();
    for (Image* copy : {&legCopy, &shadowCopy}) {
        // The final place is read before the copy is moved off the stage, as it is the tween's
        // goal.
        const double place = copy->x;
        copy->x = -100;
        m.scope.to(*copy, {.x = place, .timeMs = 1000});
    }
    headCopy.x = -100;
    // All three slides last 1000 ms, so the head's end stands for them all. Clearing legAnimActive
    // lets followHead take over the shadow; the shooting head stays transparent.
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
    Image& sorry = placeImage(m, core::langImage("sorry", m.state.lang), px + 50, 235, 0);
    sorry.setAnchor(0, 0.5);
    m.sprites.sorryImg = sorry.ref<Image>();

    const std::array<platform::PhysicsVec, 3> stops = {
        {{px + 10, 40}, {px + 200, 185}, {px - 40, 430}}};
    // Place and radius are used again by makeHipAndLegStops under the same index, so these circles
    // decide how far the leg can swing.
    for (std::size_t i = 0; i < stops.size(); ++i) {
        platform::Circle& stop = m.group.newCircle(10);
        stop.setPosition(stops[i].x, stops[i].y);
        stop.isVisible = false;
        m.sprites.legStops[i] = stop.ref<platform::Circle>();
    }

    // Parked off the stage and transparent; followGoalie moves it onto the goalie's head and makes
    // it transparent again when there is none.
    Image& evil = placeImage(m, "evilhead.png", -200, -200, 0);
    evil.flipX = true;
    m.sprites.evilheadOn = evil.ref<Image>();
}

void makeControls(Match& m, KickControl& kick) {
    const double left = m.state.playerX - 10, top = kCanvasH - 55;
    Rect& border = m.group.newRect({300, 30, Color::hex(m.flags.useSanta ? "#394a4c" : "#282828")});
    border.setAnchor(0, 0);
    border.setPosition(left, top);
    kick.barStrengthBorder = border.ref<Rect>();

    // Width 0 is an empty bar. Anchored at the border's top-left corner, it fills to the right as
    // its width grows, up to the border's 300.
    Rect& bar = m.group.newRect({0, 30, Color{0.65f, 0, 0}});
    bar.gradient = true;
    bar.fillRight = Color{0.95f, 0, 0};
    bar.setAnchor(0, 0);
    bar.setPosition(left, top);
    bar.name = "barStrength";
    kick.barStrength = bar.ref<Rect>();

    // Read from the options, which therefore have to be loaded before this call. The grey button
    // lies on the same spot, transparent for now.
    const double boosts = m.options.getNumber("boosts");
    kick.booster =
        placeImage(m, "boost-1.png", kCanvasW / 2 + 135, kCanvasH - 40, boosts > 0 ? 1 : 0)
            .ref<Image>();
    kick.boosterGrey =
        placeImage(m, "boost-1-grey.png", kCanvasW / 2 + 135, kCanvasH - 40, 0).ref<Image>();

    m.sprites.gameoverInter =
        placeImage(m, core::langImage("gameoverInter", m.state.lang), kCanvasW / 2, 170, 0)
            .ref<Image>();
}

}  // namespace match
