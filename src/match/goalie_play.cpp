/*
 * Builds the goalie as three jointed bodies, moves it with tweens and puts a jointless copy in its
 * place whenever it walks on or off. The piece table from goaliePieces and the helper pieceImage
 * serve both forms, so they look alike. An entrance runs through goalieEnter, goalieWalk and, on a
 * timer, createGoalie; an exit starts a copy at the goalie's place and then takes the goalie
 * apart. Bodies, joints, images and tweens of the jointed goalie belong to m.goalie and end with
 * it, while a copy's tweens belong to the match. The flag goalie1Exists decides whether an
 * entrance walks in or only stands up.
 */
#include "match/goalie_play.h"

#include "match/match_physics.h"
#include "match/match_state.h"
#include "platform/runtime.h"

#include <cmath>

namespace match {

using platform::BodyDef;
using platform::BodyHandle;
using platform::Easing;
using platform::Image;
using platform::Ref;
using platform::ShapeDef;

namespace {

// The shadow stays on this line whatever height the goalie is given.
constexpr double kShadowY = 455;
// Shared by createGoalie and the mending in goalieStandUp, so a remade neck sits where the first
// one did.
constexpr double kNeckBelowTop = 30;
constexpr double kNeckLimit = 30;
/// Landings harder than this impulse (newton-seconds) sound on the grass.
constexpr double kGrassLandingImpulse = 2.5;

// An empty option falls back to a fixed skin, so the file names built from it have no gap: the arm
// becomes arm-brazilgoalie.png.
std::string goalieSkinOf(const Match& m) {
    std::string skin = m.options.getString("goalieSkin");
    return skin.empty() ? "brazilgoalie" : skin;
}

// Decides the look of walking copies only. createGoalie goes by the useEvilGoalie flag, so the two
// have to agree or the look changes when the copy is replaced.
bool evilKind(const std::string& kind) {
    return kind == "evilGoalie";
}

/// The piece's image at the goalie's top point (x, y).
Image& pieceImage(platform::Group& group, const GoaliePieceDef& def, bool evil, double x,
                  double y) {
    Image& img = group.newImage(evil ? def.evilImage : def.standardImage);
    // Anchored at the middle of its top edge, the leg's position is the goalie's top point, which
    // goalieTop later reads back.
    if (def.hangsFromTop) img.setAnchor(0.5, 0);
    img.setPosition(x, y + def.offsetY);
    img.flipX = def.mirrored;
    img.name = def.myName;
    return img;
}

BodyHandle pieceBody(Match& m, Goalie& owner, const GoaliePieceDef& def, Image& img) {
    // A hanging image's position is its top edge, so the box moves down by half the height to
    // cover it: 50 for an image 100 high. The centred head needs no shift.
    ShapeDef box = ShapeDef::box(img.width, img.height, 0, def.hangsFromTop ? img.height / 2 : 0);
    box.density = def.density;
    box.friction = def.friction;
    BodyDef body;
    body.x = img.x;
    body.y = img.y;
    body.angularDamping = 0;
    body.myName = def.myName;
    BodyHandle h = owner.own(m.world->createBody(body, {box}));
    m.world->setBodyObject(h, img);
    return h;
}

void makeNeck(Match& m, double x, double y) {
    // Needs a goalie whose leg and head bodies are made, as nothing is checked here. The handle is
    // also kept in m.bodies, where goalieStandUp tests whether the neck still holds.
    Goalie& g = *m.goalie;
    m.bodies.myJoint2 = g.own(m.world->createPivotJoint({.bodyA = g.legBody,
                                                         .bodyB = g.headBody,
                                                         .x = x,
                                                         .y = y,
                                                         .enableLimit = true,
                                                         .lowerAngle = -kNeckLimit,
                                                         .upperAngle = kNeckLimit}));
}

/// Leg, arm and head behind every other play object, the shadow behind them.
void sendGoalieBack(Match& m, Image& leg, Image& arm, Image& head, Image& shadow) {
    m.sendToBackLayer(arm);
    m.sendToBackLayer(head);
    m.sendToBackLayer(leg, &shadow);
}

/// Takes the goalie apart: its owner removes joints, bodies, images, timers and tweens. Its
/// behaviour ends with it, so nothing is left for the match's timer walks to reach.
void takeApart(Match& m) {
    if (!m.goalie) return;
    if (m.goalie->legTimer.timerExists) m.goalie->legTimer.cancel();
    // The match's own copies of the joint handles are emptied too, since the joints they name go
    // with the goalie.
    m.bodies.myJoint2 = m.bodies.myJoint3 = {};
    m.goalie.reset();
}

/// Tweens one piece to a place and turn and stops its body when it gets there.
void tweenPiece(Match& m, Goalie& g, Image* img, BodyHandle body, platform::TweenDef def,
                std::function<void()> then = {}) {
    // Without an image there is no tween, so the follow-up does not run either.
    if (!img) return;
    // The body is stopped before the follow-up runs, so goalieStandUp joins the neck to a head at
    // rest.
    def.onComplete = [&m, body, then = std::move(then)] {
        m.stopBody(body);
        if (then) then();
    };
    g.scope().to(*img, std::move(def));
}

// Turns image and body together, so that the two do not disagree about the angle.
void setRotation(Match& m, Image* img, BodyHandle body, double rotation) {
    if (!img) return;
    img->rotation = rotation;
    m.world->setAngle(body, rotation);
}

}  // namespace

// Callers take the pieces by index: 0 leg, 1 arm, 2 head. The skin changes only the standard leg
// and arm; the head and the evil images are the same for each skin. At a density of 0.1 against
// 0.9 the head weighs little on the neck.
std::vector<GoaliePieceDef> goaliePieces(const std::string& skin) {
    return {
        {.myName = "obstacleLeg",
         .standardImage = "legonly-goalie-" + skin + ".png",
         .evilImage = "evilleg.png",
         .hangsFromTop = true,
         .offsetY = 0,
         .mirrored = true,
         .density = 0.9,
         .friction = 0.9},
        {.myName = "obstacleArm",
         .standardImage = "arm-" + skin + ".png",
         .evilImage = "evilarm.png",
         .hangsFromTop = true,
         .offsetY = 40,
         .mirrored = false,
         .density = 0.9,
         .friction = 0.9},
        {.myName = "obstacleHead",
         .standardImage = "head.png",
         .evilImage = "evilhead-norm.png",
         .hangsFromTop = false,
         .offsetY = 0,
         .mirrored = true,
         .density = 0.1,
         .friction = 0.9},
    };
}

// Loops, so several spins unwind: 800 becomes 440 and then 80, and -190 becomes 170. The tween to
// 0 in goalieStandUp then turns the leg by half a turn at most. Exactly 180 or -180 stays as it
// is.
double standUpLegRotation(double r) {
    while (r > 180) r -= 360;
    while (r < -180) r += 360;
    return r;
}

// Adds a single turn and takes none away: -200 becomes 160, while 400 stays 400.
double standUpPieceRotation(double r) {
    return r < -180 ? r + 360 : r;
}

// Gives a default point when there is no goalie or its leg image is gone, so callers who need the
// real place must ask before the goalie is taken apart.
platform::PhysicsVec goalieTop(const Match& m) {
    const Image* leg = m.goalie ? m.goalie->leg.get() : nullptr;
    return leg ? platform::PhysicsVec{leg->x, leg->y} : platform::PhysicsVec{};
}

void createGoalie(Match& m, platform::Group& group, double x, std::optional<double> yIn) {
    // A goalie still standing is replaced, so there is one at a time.
    takeApart(m);
    const double y = yIn.value_or(m.state.playerY);
    const bool evil = m.flags.useEvilGoalie;
    const std::vector<GoaliePieceDef> defs = goaliePieces(goalieSkinOf(m));

    // The owner has to exist first, because each image, body and joint below is handed to it as it
    // is made. Within a piece the image comes before the body, which takes its size and position
    // from it.
    m.goalie.emplace(m);
    Goalie& g = *m.goalie;
    g.evil = evil;
    Image& leg = pieceImage(group, defs[0], evil, x, y);
    g.leg = g.own(leg);
    g.legBody = pieceBody(m, g, defs[0], leg);
    Image& shadow = group.newImage("playershadow.png");
    g.shadow = g.own(shadow);
    shadow.setPosition(x, kShadowY);
    shadow.width = 40;
    Image& arm = pieceImage(group, defs[1], evil, x, y);
    g.arm = g.own(arm);
    g.armBody = pieceBody(m, g, defs[1], arm);
    Image& head = pieceImage(group, defs[2], evil, x, y);
    g.head = g.own(head);
    g.headBody = pieceBody(m, g, defs[2], head);

    // The shoulder has no angle limits, unlike the neck. Its pivot lies obstacleArmPoint below the
    // top, the same offset to which goalieStandUp and goalieTurnTo bring the arm.
    m.bodies.myJoint3 = g.own(m.world->createPivotJoint(
        {.bodyA = g.legBody, .bodyB = g.armBody, .x = x, .y = y + m.state.obstacleArmPoint}));
    makeNeck(m, x, y + kNeckBelowTop);
    m.flags.goalie1Exists = true;
    sendGoalieBack(m, leg, arm, head, shadow);

    // Only contacts of the leg are listened to, and an impulse of exactly 2.5 stays silent. The
    // sound is recorded as a contact event instead of being played inside the physics callback.
    g.scope().onPostSolve(*m.contacts, g.legBody,
                          [&m](const platform::PostSolveContact& c, const platform::ContactSide&,
                               const platform::ContactSide& other) {
                              if (other.myName == "grass" && c.normalImpulse > kGrassLandingImpulse)
                                  m.contactEvents.record(
                                      [&m] { m.play(core::Sound::goalieHitsGrass); });
                          });
}

// The tweens and the strip belong to the match's scope and not to m.goalie, so goalieLeave can
// start a copy and take the real goalie apart straight after.
void goalieWalk(Match& m, platform::Group& group, double durationMs, double fromX, double toX,
                std::optional<double> yIn, const std::string& kind) {
    // Never lower on the screen than the standing line.
    const double y = std::min(yIn.value_or(m.state.playerY), m.state.playerY);
    const bool evil = evilKind(kind);
    const std::vector<GoaliePieceDef> defs = goaliePieces(goalieSkinOf(m));
    Image& leg = pieceImage(group, defs[0], evil, fromX, y);
    Image& arm = pieceImage(group, defs[1], evil, fromX, y);
    Image& head = pieceImage(group, defs[2], evil, fromX, y);
    Image& shadow = group.newImage("playershadow.png");
    shadow.setPosition(fromX, kShadowY);
    shadow.width = 50;

    // Stays an empty handle on a walk to the right; the arrival callback passes it to destroyBody
    // in both cases.
    BodyHandle strip;
    if (toX < fromX) {
        // A strip just behind the goalie's back that sweeps balls along as it walks in.
        const double cy = leg.height / 2;
        // The corners count from the leg's top point, and cy lowers them to the middle of the leg.
        // With a leg 200 high, cy is 100 and the strip reaches from -12 to 209, between 55 and 80
        // to the right.
        ShapeDef s =
            ShapeDef::polygon({{55, 109 + cy}, {55, -112 + cy}, {80, -112 + cy}, {80, 109 + cy}});
        s.density = 0;
        s.friction = 0;
        BodyDef def;
        // Static, so neither gravity nor a ball moves it; it is tied to the leg image, whose tween
        // carries it along.
        def.type = platform::BodyType::Static;
        def.x = leg.x;
        def.y = leg.y;
        strip = m.world->createBody(def, {s});
        m.world->setBodyObject(strip, leg);
        m.scope.own(*m.world, strip);
    }
    sendGoalieBack(m, leg, arm, head, shadow);

    // Same target and time for each piece, so the copy keeps its shape on the way.
    for (Image* copy : {&leg, &arm, &shadow}) m.scope.to(*copy, {.x = toX, .timeMs = durationMs});
    const Ref<Image> refs[] = {leg.ref<Image>(), arm.ref<Image>(), head.ref<Image>(),
                               shadow.ref<Image>()};
    // The head's tween clears up for the whole copy, as the others last just as long. The images
    // are looked up again through refs because one may already be gone.
    m.scope.to(head, {.x = toX, .timeMs = durationMs, .onComplete = [&m, refs, strip] {
                          m.world->destroyBody(strip);
                          for (const Ref<Image>& r : refs)
                              if (Image* img = r.get()) img->removeSelf();
                      }});
}

double goalieEnter(Match& m, platform::Group& group, double entryTimeMs, double fromX, double toX,
                   const std::string& kind, int previousLevel, int newLevel,
                   std::optional<double> yIn) {
    m.levelGoalieUsed[m.levelNo] = true;
    // A level without an entry counts as kind "none", so going from such a level to one with a
    // kind is a change too.
    auto kindOf = [&m](int level) {
        auto it = m.levelGoalieKind.find(level);
        return it == m.levelGoalieKind.end() ? std::string("none") : it->second;
    };
    double entry = entryTimeMs;
    // A change of kind needs a visible walk, so an entry time of 0 becomes 300 ms. With the same
    // kind 0 is kept.
    if (kindOf(previousLevel) != kindOf(newLevel) && entry == 0) entry = 300;
    const double y = yIn.value_or(m.state.playerY);
    // Taken now for the returned delay. The timer reads the flag afresh 10 ms later to choose
    // between standing up and walking in.
    const bool wasOnField = m.flags.goalie1Exists;

    m.timers.addMatchTimer(10, [&m, &group, entry, fromX, toX, kind, y] {
        if (m.flags.goalie1Exists) return goalieStandUp(m, toX, y);
        goalieWalk(m, group, entry, fromX, toX, y, kind);
        // The goalie stands where its copy arrives, never below the standing line.
        const double at = std::min(y, m.state.playerY);
        m.timers.addMatchTimer(entry, [&m, &group, toX, at] { createGoalie(m, group, toX, at); });
    });
    // Both results leave about 100 ms to spare: 10 for the timer and 200 for standing up give 310,
    // and an entry of 300 gives 410 for a goalie assembled at about 310.
    return wasOnField ? 310 : entry + 110;
}

void goalieLeave(Match& m, platform::Group& group, const std::string& kind) {
    if (!m.flags.goalie1Exists) return;
    // Cleared first, so a second call returns at once and an entrance timer that fires from now on
    // walks a new goalie in.
    m.flags.goalie1Exists = false;
    // Has to be read, and the copy started, before takeApart removes the leg.
    const platform::PhysicsVec top = goalieTop(m);
    goalieWalk(m, group, 500, top.x, platform::Stage::kWidth + 100, top.y, kind);
    takeApart(m);
}

void goalieStandUp(Match& m, double x, std::optional<double> yIn) {
    if (!m.goalie) return;
    Goalie& g = *m.goalie;
    const double y = yIn.value_or(m.state.playerY);
    // Rotations are folded before the tweens start, so a goalie that has spun does not unwind
    // whole turns on its way to 0.
    if (Image* leg = g.leg.get()) setRotation(m, leg, g.legBody, standUpLegRotation(leg->rotation));
    if (Image* arm = g.arm.get())
        setRotation(m, arm, g.armBody, standUpPieceRotation(arm->rotation));
    if (Image* head = g.head.get())
        setRotation(m, head, g.headBody, standUpPieceRotation(head->rotation));
    // Speed left from a fall would work against the tweens.
    for (BodyHandle b : {g.armBody, g.headBody, g.legBody}) m.stopBody(b);

    tweenPiece(m, g, g.leg.get(), g.legBody,
               {.x = x, .y = y, .rotation = 0.0, .timeMs = 200, .easing = Easing::OutQuart});
    // The head takes 1 ms longer than the leg, so the leg has arrived and stopped when the neck is
    // tested and, if broken, remade at the leg's position.
    tweenPiece(m, g, g.head.get(), g.headBody,
               {.x = x, .y = y, .rotation = 0.0, .timeMs = 201, .easing = Easing::OutQuart}, [&m] {
                   // Runs only while the goalie exists: the tween is the goalie's.
                   if (m.world->isValid(m.bodies.myJoint2)) return;
                   const platform::PhysicsVec top = goalieTop(m);
                   makeNeck(m, top.x, top.y + kNeckBelowTop);
               });
    tweenPiece(m, g, g.arm.get(), g.armBody,
               {.x = x,
                .y = y + m.state.obstacleArmPoint,
                .rotation = 0.0,
                .timeMs = 200,
                .easing = Easing::OutQuart});
}

// Unlike goalieStandUp, this neither folds the rotations, nor stops the bodies first, nor mends
// the neck. The height is the standing line, whatever the goalie's present one.
void goalieTurnTo(Match& m, double x, double durationMs, double rotation) {
    if (!m.goalie) return;
    Goalie& g = *m.goalie;
    const double y = m.state.playerY;
    tweenPiece(m, g, g.head.get(), g.headBody,
               {.x = x, .y = y, .rotation = rotation, .timeMs = durationMs});
    tweenPiece(m, g, g.leg.get(), g.legBody,
               {.x = x, .y = y, .rotation = rotation, .timeMs = durationMs});
    tweenPiece(
        m, g, g.arm.get(), g.armBody,
        {.x = x, .y = y + m.state.obstacleArmPoint, .rotation = rotation, .timeMs = durationMs});
}

void standGoalieIfStaying(Match& m) {
    if (m.flags.goalieStaysAtHitMiss && m.goalie) goalieStandUp(m, goalieTop(m).x, m.state.playerY);
}

void showJumpSign(Match& m, double x, double y) {
    const int n = m.runtime.random(1, 2);
    // A draw of 2 with useSanta set gives jumpsign2-black.png.
    const std::string file =
        "jumpsign" + std::to_string(n) + (m.flags.useSanta ? "-black" : "") + ".png";
    Image& sign = m.group.newImage(file);
    sign.setPosition(x, y + 220);
    sign.toFront();
    m.scope.to(sign, {.alpha = 0.0, .timeMs = 500, .onComplete = [ref = sign.ref()] {
                          if (auto* s = ref.get()) s->removeSelf();
                      }});
}

}  // namespace match
