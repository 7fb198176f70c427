/*
 * Keeps the extras a level can put on the pitch: the target area with its arrows, the stone and
 * the extra life. Their state lives in LevelFeatures, reached through m.parts, so the match's
 * parts must exist before a function here is called. A pattern text becomes flags in arrowPattern
 * and a band in arrowBand; setTargetArrows then shows the arrows and makes that band the target
 * area, which setFullGoalTarget can replace with the whole goal. Making a feature again first
 * clears or reuses the earlier one.
 */
#include "match/level_features.h"

#include "match/hud.h"
#include "match/match_parts.h"
#include "match/match_physics.h"
#include "match/match_state.h"
#include "match/scoring.h"
#include "platform/runtime.h"

namespace match {

using platform::BodyDef;
using platform::BodyType;
using platform::Easing;
using platform::Image;
using platform::ShapeDef;

namespace {

constexpr double kGoalX = 870, kGoalY = 79;
constexpr double kStoneY = 453;

LevelFeatures& features(Match& m) {
    return m.parts->features;
}

// Falls back to 376 when the goal image is gone, so a target can still be made.
double goalHeight(const Match& m) {
    const Image* goal = m.sprites.goal.get();
    return goal ? goal->height : 376;
}

/// The invisible target rectangle on the goal line and its bounds.
void makeTargetArea(Match& m, platform::Group& group, double top, double height) {
    removeTargetArea(m);
    platform::Rect& r = group.newRect({19, height, platform::Color{0.7f, 0, 0}});
    // Anchored at its top left corner, the rectangle's x and y are the left and top bounds stored
    // below.
    r.setAnchor(0, 0);
    r.setPosition(kGoalX, top);
    r.alpha = 0;
    r.name = "targetArea";
    LevelFeatures& f = features(m);
    f.targetArea = r.ref<platform::Rect>();
    f.target = {.targetAreaActive = true,
                .targetAreaLeft = r.x,
                .targetAreaTop = top,
                .targetAreaBottom = top + height};
}

void removeArrow(Match& m, const TargetArrow& a) {
    // The image may have gone before the tween ended, and the body is an empty handle unless
    // knockArrowsAway gave the arrow one.
    if (Image* img = a.image.get()) img->removeSelf();
    m.world->destroyBody(a.body);
}

}  // namespace

LevelFeatures::LevelFeatures(Match& m) : scope(m.runtime) {}

LevelFeatures::~LevelFeatures() = default;

// Takes exactly nine capital letters, G for a green arrow and R for a red one: RRRGGRRRR sets
// flags 3 and 4. Another length, another letter or a pattern without a G gives nothing.
std::optional<ArrowFlags> arrowPattern(const std::string& text) {
    if (text.size() != 9) return std::nullopt;
    ArrowFlags flags{};
    bool any = false;
    for (std::size_t i = 0; i < 9; ++i) {
        if (text[i] != 'G' && text[i] != 'R') return std::nullopt;
        flags[i] = text[i] == 'G';
        any = any || flags[i];
    }
    // With no green arrow there would be no band to aim at.
    if (!any) return std::nullopt;
    return flags;
}

std::optional<TargetBand> arrowBand(const ArrowFlags& flags, double goalY) {
    int first = -1, last = -1;
    for (int i = 0; i < 9; ++i)
        if (flags[static_cast<std::size_t>(i)]) {
            if (first < 0) first = i;
            last = i;
        }
    if (first < 0) return std::nullopt;
    const double top = goalY + arrowOffsets[static_cast<std::size_t>(first)] - 30;
    // The band runs from the first green arrow to the last and includes red ones between them.
    // Flags 3 and 4 give a height of 2 * 40 + 20 = 100; flags 2 and 5 give 4 * 40 + 20 = 180.
    return TargetBand{top, top + (last - first + 1) * 40 + 20};
}

void removeTargetArea(Match& m) {
    LevelFeatures& f = features(m);
    if (auto* r = f.targetArea.get()) r->removeSelf();
    f.targetArea.reset();
}

void setFullGoalTarget(Match& m, platform::Group& group) {
    // The top is 79 + 17 = 96, so with the fallback height of 376 the target ends at 472.
    makeTargetArea(m, group, kGoalY + 17, goalHeight(m));
}

void setTargetArrows(Match& m, platform::Group& group, const ArrowFlags& flags) {
    const std::optional<TargetBand> band = arrowBand(flags, kGoalY);
    // Flags without a green arrow change nothing: arrows and target already there stay.
    if (!band) return;
    removeTargetArrows(m);  // arrows still shown fly out: they never pile up
    LevelFeatures& f = features(m);
    for (std::size_t i = 0; i < 9; ++i) {
        const bool green = flags[i];
        // Counted from 1, so the first arrow starts after 100 ms and the ninth after 900, landing
        // at 1400. Each sound comes 50 ms after its arrow starts.
        const double k = static_cast<double>(i + 1);
        Image& arrow = group.newImage(green ? "arrow-green.png" : "arrow-red.png");
        arrow.setPosition(kGoalX - 10, kGoalY + arrowOffsets[i]);
        arrow.name = "arrow";
        // The tween runs from these values to the present ones, so the arrow must already stand at
        // its final place.
        f.scope.from(arrow, {.x = -80.0,
                             .alpha = 0.0,
                             .timeMs = 500,
                             .delayMs = k * 100,
                             .easing = Easing::OutExpo});
        m.timers.addMatchTimer(k * 100 + 50,
                               [&m, green] { m.play(green ? core::Sound::xb : core::Sound::xa); });
        f.targetAreaArrowsImgs.push_back({arrow.ref<Image>(), green, {}});
    }
    f.arrowsShown = true;
    // The target counts at once, while the arrows are still flying in.
    makeTargetArea(m, group, band->top, band->bottom - band->top);
}

void removeTargetArrows(Match& m) {
    LevelFeatures& f = features(m);
    // Each arrow knocked away ends its fade by calling this function; the first call does the work
    // and the others return here.
    if (!f.arrowsShown) return;
    for (std::size_t k = 0; k < f.targetAreaArrowsImgs.size(); ++k) {
        // Copied, because the list is cleared below while the tweens still need the image and
        // body.
        const TargetArrow a = f.targetAreaArrowsImgs[k];
        Image* img = a.image.get();
        if (!img) {
            m.world->destroyBody(a.body);
            continue;
        }
        // The index is capped at 8, the last of the nine offsets. The ninth arrow waits 400 ms and
        // is gone after 700.
        f.scope.to(*img, {.y = arrowOffsets[std::min<std::size_t>(k, 8)] + 100,
                          .rotation = 45.0,
                          .alpha = 0.0,
                          .timeMs = 300,
                          .delayMs = static_cast<double>(k) * 50,
                          .easing = Easing::InExpo,
                          .onComplete = [&m, a] { removeArrow(m, a); }});
    }
    // Cleared at once and not when the tweens end, so setTargetArrows can fill the list with new
    // arrows while the old ones fly out.
    f.targetAreaArrowsImgs.clear();
    f.arrowsShown = false;
}

void knockArrowsAway(Match& m) {
    auto& tweens = m.runtime.tweens();
    for (TargetArrow& a : features(m).targetAreaArrowsImgs) {
        Image* img = a.image.get();
        // An arrow that has a body was knocked away before and is not struck again.
        if (!img || a.body) continue;
        // A fly-in still running would pull the image against its new body.
        tweens.cancelObject(*img);
        ShapeDef box = ShapeDef::box(img->width, img->height);
        box.friction = 1;
        box.density = 1;
        box.categoryBits = 1;
        box.maskBits = 2;  // the grass only
        BodyDef def;
        def.x = img->x;
        def.y = img->y;
        def.angle = img->rotation;
        a.body = m.world->createBody(def, {box});
        m.world->setBodyObject(a.body, *img);
        // One draw a statement: runs must replay.
        const int r1 = m.runtime.random(5, 25);
        const int r2 = m.runtime.random(5, 25);
        const int r3 = m.runtime.random(-10, 10);
        // Pushes the arrow up and to the left with 35 to 55 each way. The point of attack lies up
        // to 10 above or below the centre, which makes it spin.
        m.world->applyForce(a.body, -30 - r1, -30 - r2, img->x, img->y + r3);
        features(m).scope.to(
            *img, {.alpha = 0.0, .timeMs = 1000, .onComplete = [&m] { removeTargetArrows(m); }});
    }
}

void placeStone(Match& m, platform::Group& group, double x, double height) {
    LevelFeatures& f = features(m);
    // A stone already there is only moved, image and body together, and keeps its shape; the
    // height counts for a new stone alone.
    if (Image* stone = f.stone.get()) {
        stone->setPosition(x, kStoneY);
        m.world->setPosition(f.stoneBody, x, kStoneY);
        return;
    }
    Image& stone = group.newImage("stone.png");
    stone.setPosition(x, kStoneY);
    stone.name = "stone";
    // 10 high, or only the lower half; either way its bottom lies on the grass line.
    ShapeDef s = height <= 5 ? ShapeDef::polygon({{-5, 0}, {5, 0}, {5, 5}, {-5, 5}})
                             : ShapeDef::polygon({{-5, -5}, {5, -5}, {5, 5}, {-5, 5}});
    s.friction = 0.3;
    BodyDef def;
    def.type = BodyType::Static;
    def.x = x;
    def.y = kStoneY;
    def.myName = "stone";
    f.stoneBody = m.world->createBody(def, {s});
    m.world->setBodyObject(f.stoneBody, stone);
    m.sendToBackLayer(stone);
    f.stone = stone.ref<Image>();
}

void removeStone(Match& m) {
    LevelFeatures& f = features(m);
    if (Image* stone = f.stone.get()) stone->removeSelf();
    m.world->destroyBody(f.stoneBody);
    // Both are emptied so that the next placeStone makes a new stone instead of moving this one.
    f.stone.reset();
    f.stoneBody = {};
}

void offerExtraLife(Match& m, platform::Group& group, double x, double y) {
    // Five lives are the most the HUD has icons for. A life ball offered earlier is left as it is.
    if (m.lives >= 5) return;
    removeExtraLife(m);
    LevelFeatures& f = features(m);
    Image& life = group.newImage("balllife.png");
    life.setPosition(x, y);
    life.name = "lifeBall";
    ShapeDef circle = ShapeDef::circle(19);
    circle.friction = 0;
    BodyDef def;
    def.type = BodyType::Static;
    def.x = x;
    def.y = y;
    f.lifeBallBody = m.world->createBody(def, {circle});
    m.world->setBodyObject(f.lifeBallBody, life);
    f.lifeBall = life.ref<Image>();
    f.lifeBallShown = true;
    f.lifeBallRule =
        f.scope.onPreSolve(*m.contacts, f.lifeBallBody,
                           [&m](platform::PreSolveContact& c, const platform::ContactSide&,
                                const platform::ContactSide& other) {
                               c.setEnabled(false);  // nothing bounces off it
                               // Only the first ball: a second one touching it in the same step
                               // finds it taken. The rule stays until the step is over, so the
                               // ball passes through it for the rest of the step too.
                               if (other.myName != "ball" || !features(m).lifeBallShown) return;
                               features(m).lifeBallShown = false;
                               // Removing the ball destroys its body and this very rule, so it is
                               // put off as a contact event until the step is over.
                               m.contactEvents.record([&m] {
                                   removeExtraLife(m);
                                   addLife(m);
                                   m.play(core::Sound::oneup);
                               });
                           });

    auto spin = std::make_shared<std::function<void()>>();
    *spin = [&m, ref = life.ref<Image>(), weak = std::weak_ptr(spin)] {
        Image* img = ref.get();
        auto again = weak.lock();
        if (!img || !again) return;
        features(m).scope.to(
            *img, {.rotation = 360.0, .timeMs = 10000, .onComplete = [&m, ref, again] {
                       // The ball may have been taken during the turn, so the image is looked up
                       // again before it turns back.
                       if (Image* img = ref.get())
                           features(m).scope.to(
                               *img, {.rotation = 0.0, .timeMs = 10000, .onComplete = *again});
                   }});
    };
    (*spin)();
}

void removeExtraLife(Match& m) {
    LevelFeatures& f = features(m);
    if (Image* life = f.lifeBall.get()) life->removeSelf();
    // The rule listens on the life ball's body, so it is cancelled before that body is destroyed.
    f.lifeBallRule.cancel();
    m.world->destroyBody(f.lifeBallBody);
    f.lifeBall.reset();
    f.lifeBallBody = {};
    f.lifeBallShown = false;
}

void announceMultiball(Match& m) {
    m.parts->hud.announceMultiball();
}

}  // namespace match
