/*
 * Makes the match's balls, puts them in play and takes them out again. throwBall and goalieThrow
 * both get a hidden ball from createBall, place it, show it, push it with a force and hand it to
 * m.balls, which owns it from then on. A delayed throw first blinks on a frozen body, then release
 * sets it moving; a hovering ball gets repeated upward pushes from its force timer. Contact rules
 * run inside the physics step, so they only record sounds and cancellations in m.contactEvents for
 * later. Waits are guarded by the scope of the ball or goalie they act on, so they lapse when it
 * goes.
 */
#include "match/balls.h"

#include "match/force_timing.h"
#include "match/match_parts.h"
#include "match/match_physics.h"
#include "match/match_state.h"
#include "platform/runtime.h"

#include <algorithm>
#include <cmath>

namespace match {

using platform::BodyDef;
using platform::BodyType;
using platform::ContactSide;
using platform::Easing;
using platform::Image;
using platform::PreSolveContact;
using platform::Ref;
using platform::ShapeDef;
using platform::TweenDef;

namespace {

constexpr double kSignY = 466;         // the jump signs under a hovering ball
constexpr double kSignRiseFrom = 480;  // where they rise from at each push
constexpr double kHoverPeriodMs = 2000;
constexpr double kShadowY = 455;

struct BallLook {
    double radius, density;
    const char* shadow;
};

// Goes by the size asked for, not by Ball::bigBall: a burning big ball has bigBall false but still
// gets radius 39 and density 2.
BallLook lookOf(bool big) {
    return big ? BallLook{39, 2, "ball-shadow-big.png"} : BallLook{19, 1, "ball-shadow.png"};
}

const char* ballImage(bool big, bool burning) {
    if (burning) return big ? "ball-bigboost.png" : "ballboost.png";
    return big ? "ball-big.png" : "ball.png";
}

// A missing component counts as 0, and the limit itself does not pass: with limit 10, (10, none)
// is false and (-25, -50) is true.
bool bigger(std::optional<double> fx, std::optional<double> fy, double limit) {
    return std::abs(fx.value_or(0)) > limit || std::abs(fy.value_or(0)) > limit;
}

/// Puts the ball and its body at a place and turn at once (never called inside a step).
void place(Match& m, Ball& b, double x, double y, double rotation) {
    if (Image* img = b.image.get()) {
        img->setPosition(x, y);
        img->rotation = rotation;
    }
    m.world->setTransform(b.body, x, y, rotation);
}

void show(Ball& b, double alpha) {
    if (Image* img = b.image.get()) img->alpha = alpha;
}

// Gives (0, 0) once the image is gone, so forces and signs are only placed correctly while the
// ball still has its image.
platform::PhysicsVec where(const Ball& b) {
    const Image* img = b.image.get();
    return img ? platform::PhysicsVec{img->x, img->y} : platform::PhysicsVec{};
}

void bringBarToFront(Match& m) {
    KickControl& kick = m.parts->kick;
    if (auto* border = kick.barStrengthBorder.get()) border->toFront();
    if (auto* bar = kick.barStrength.get()) bar->toFront();
}

// The offset (dx, dy) is counted from the image's position, so the ball must be placed first. An
// offset of (0, 10) on a ball at y 50 pushes at y 60, below the centre, which also makes it spin.
void applyAt(Match& m, Ball& b, double fx, double fy, double dx, double dy) {
    const platform::PhysicsVec p = where(b);
    m.world->applyForce(b.body, fx, fy, p.x + dx, p.y + dy);
}

/// The ball's own rules, in their order, before a contact is resolved.
void ballPreSolve(Match& m, Ball& self, PreSolveContact& c, const ContactSide& other) {
    if (other.myName == "leg") {
        // hadForceTimer stays true after the timer is cancelled, so a ball that hovered once still
        // qualifies here. As soon as wasHitByLeg is set, further leg contacts no longer stop the
        // ball.
        if (!self.wasHitByLeg && self.hadForceTimer) {
            // A hovering ball meets the kick standing still; its pushes end after the step.
            m.stopBody(self.body);
            m.contactEvents.record(self.scope().guard([&m, &self] {
                if (Image* img = self.image.get()) m.runtime.tweens().cancelObject(*img);
                self.forceTimer.cancel();
            }));
        }
        return;
    }
    if (other.myName == "ball") {
        const Ball* o = ballOfBody(m, other.body);
        const Image* oi = o ? o->image.get() : nullptr;
        if (!oi) return;
        // A ball blinked out (alpha 0) or marked restartLevel lets others pass through. Only the
        // other ball is tested here; its own rule, registered in createBall, tests this one.
        if (oi->alpha < 1 || o->restartLevel.value_or(false)) {
            c.setEnabled(false);
            return;
        }
        // Touching another ball counts like a kick: a later leg contact will not bring this ball
        // to a standstill.
        self.wasHitByLeg = true;
        // Recorded only for a hovering ball: touching balls meet in every step.
        if (self.forceTimer.timerExists)
            m.contactEvents.record(self.scope().guard([&self] {
                // Tested again because this runs later: several contacts in one step can each
                // record a cancellation, and the first one already ends the timer.
                if (self.forceTimer.timerExists) self.forceTimer.cancel();
            }));
        return;
    }
    // The contact is not resolved yet, so this is still the speed of impact. The threshold of 100
    // keeps a resting or slowly rolling ball silent.
    const platform::PhysicsVec v = m.world->linearVelocity(self.body);
    if (other.myName == "grass" && v.y > 100)
        m.contactEvents.record([&m] { m.play(core::Sound::ballHitsGrass); });
    if (other.myName == "stone" && (v.y > 100 || v.x > 100))
        m.contactEvents.record([&m] { m.play(core::Sound::ballHitsStone); });
}

// Builds a pin from two convex shapes sharing the edge at y -8.5: a cup widening upwards and a
// straight stem, 27 high together. The pin body, its image and its rule belong to the ball, so
// they go when the ball goes.
void makePin(Match& m, platform::Group& group, Ball& b, double x, double y) {
    Image& pin = group.newImage("pin.png");
    b.referenceToPin = b.own(pin);
    pin.setPosition(x, y);
    pin.name = "pin";
    ShapeDef cup = ShapeDef::polygon({{5.5, -13.5}, {3.5, -8.5}, {-3.5, -8.5}, {-5.5, -13.5}});
    ShapeDef stem = ShapeDef::polygon({{3.5, -8.5}, {3.5, 13.5}, {-3.5, 13.5}, {-3.5, -8.5}});
    for (ShapeDef* s : {&cup, &stem}) {
        s->density = 10;
        s->friction = 1;
        s->bounce = 0;
    }
    BodyDef def;
    def.x = x;
    def.y = y;
    def.bullet = true;
    def.myName = "pin";
    b.pinBody = b.own(m.world->createBody(def, {cup, stem}));
    m.world->setBodyObject(b.pinBody, pin);
    b.scope().onPreSolve(*m.contacts, b.pinBody,
                         [&m](PreSolveContact& c, const ContactSide&, const ContactSide& other) {
                             // The pin ignores a ball that is blinked out, just as other balls do.
                             if (other.myName != "ball") return;
                             const Ball* o = ballOfBody(m, other.body);
                             if (const Image* oi = o ? o->image.get() : nullptr;
                                 oi && oi->alpha < 1)
                                 c.setEnabled(false);
                         });
    m.sendToBackLayer(pin);
}

/// The grey and the red jump sign under a hovering ball; the red one starts invisible.
void makeJumpSigns(Match& m, platform::Group& group, Ball& b) {
    // The x is read once, so the ball must already stand at its hover place; the later pushes move
    // the signs only in y.
    const double x = where(b).x;
    Image& grey = group.newImage("balljumpsign-grey.png");
    grey.setPosition(x, kSignY);
    Image& red = group.newImage("balljumpsign-red.png");
    red.setPosition(x, kSignY);
    red.alpha = 0;
    m.sendToBackLayer(red);
    m.sendToBackLayer(grey);
    b.arrowUp = b.own(grey);
    b.arrowUpRed = b.own(red);
}

/// The hover's start, at once or at the end of the blinking.
void startHover(Match& m, Ball& b, std::optional<double> fx, std::optional<double> fy,
                bool withSound) {
    // Fades towards 0.9 over 2000 ms, the same length as the hover period, to announce the first
    // push. Without makeJumpSigns beforehand there is no sign and this is skipped.
    if (Image* red = b.arrowUpRed.get())
        b.scope().to(*red, {.alpha = 0.9, .timeMs = 2000, .easing = Easing::InQuart});
    addForceTimer(m, b);
    bringBarToFront(m);
    if (fx || fy) applyAt(m, b, fx.value_or(0), fy.value_or(0), 0, 0);
    // Only release asks for the sound; a hover started directly by throwBall begins silently.
    if (withSound && bigger(fx, fy, 10)) m.play(core::Sound::ballThrown);
}

void release(Match& m, Ball& b, ReleaseMode mode, std::optional<double> fx,
             std::optional<double> fy) {
    // Must come before any push: blinkThenRelease made the body static, and a static body does not
    // respond to forces.
    m.world->setType(b.body, BodyType::Dynamic);
    switch (mode) {
    case ReleaseMode::Thrown:
        // One given component is enough to drop the default push; the other then counts as 0, not
        // as -25 or -50.
        if (fx || fy) {
            applyAt(m, b, fx.value_or(0), fy.value_or(0), 0, 10);
            if (bigger(fx, fy, 10)) m.play(core::Sound::ballThrown);
        } else {
            applyAt(m, b, -25, -50, 0, 10);
            m.play(core::Sound::ballThrown);
        }
        break;
    case ReleaseMode::Hover:
        startHover(m, b, fx, fy, true);
        break;
    case ReleaseMode::Fall:
        break;
    }
}

/// A match timer that acts on the ball only while it exists.
void afterForBall(Match& m, Ball& b, double ms, std::function<void()> fn) {
    m.timers.addMatchTimer(ms, b.scope().guard(std::move(fn)));
}

// Copied into each waiting callback. The plain ball pointer is good there because afterForBall
// drops the callback once the ball is gone.
struct Blink {
    Ball* ball;
    ReleaseMode mode;
    std::optional<double> fx, fy;
};

/// Hidden after `shownMs`, shown again 90 later, then on with the period p.
void blinkOnce(Match& m, const Blink& blink, double shownMs, double p);

/// Step 2 of the blinking: shown for 0.6 p, hidden for 90, and again, until 0.6 p is 10 or less.
void blinkFrom(Match& m, const Blink& blink, double p) {
    // Each round shortens the shown time to 0.6 of the last. From p = 500 it runs 300, 180, 108,
    // 64.8, 38.9, 23.3, 14.0; the next would be 8.4, so the ball is released at that point, just
    // after being shown again.
    const double d = 0.6 * p;
    if (d <= 10) return release(m, *blink.ball, blink.mode, blink.fx, blink.fy);
    blinkOnce(m, blink, d, d);
}

void blinkOnce(Match& m, const Blink& blink, double shownMs, double p) {
    afterForBall(m, *blink.ball, shownMs, [&m, blink, p] {
        show(*blink.ball, 0);
        afterForBall(m, *blink.ball, kBlinkHiddenMs, [&m, blink, p] {
            show(*blink.ball, 1);
            blinkFrom(m, blink, p);
        });
    });
}

}  // namespace

// Finds only balls already in m.balls; a ball fresh from createBall, or one already erased, gives
// null.
Ball* ballOfBody(Match& m, platform::BodyHandle body) {
    for (auto& b : m.balls)
        if (b->body == body) return b.get();
    return nullptr;
}

// Returns a ball that is not yet in m.balls, hidden and without a position. The caller must place
// and show it and then hand it to the list; the counters have gone up already.
std::unique_ptr<Ball> createBall(Match& m, platform::Group& group, bool big) {
    ++m.ballsPlayed;
    ++m.state.numOfBallsThrownIn;

    auto ball = std::make_unique<Ball>(m);
    bool burning = false;
    if (m.flags.flagNextBallBoosts && !m.flags.aBoosterWasUsed) {
        burning = true;
        m.flags.aBoosterWasUsed = true;
        if (!m.parts->effects.fireRunning()) m.parts->effects.startFire();
        // This ball is already counted, so with 5 balls in the level the fifth one thrown meets
        // the condition and ends the boost.
        if (m.state.numOfBallsThrownIn == m.state.numOfBallsInLevel)
            m.flags.flagNextBallBoosts = false;
    }
    ball->onFire = burning;
    ball->bigBall = big && !burning;

    const BallLook look = lookOf(big);
    Image& shadow = group.newImage(look.shadow);
    // Parked off the screen to the left.
    shadow.setPosition(-500, kShadowY);
    platform::TextDef text{.text = " ", .font = "Mecha", .size = 20};
    if (m.flags.useSanta) text.color = platform::Color{0.2f, 0.2f, 0.2f};
    platform::Text& crate = group.newText(std::move(text));
    crate.setPosition(480, 520);
    Image& img = group.newImage(ballImage(big, burning));
    img.name = "ball";

    ball->image = ball->own(img);
    ball->referenceToShadow = ball->own(shadow);
    ball->crateText = ball->own(crate);
    m.sendToBackLayer(img, &shadow);

    ShapeDef circle = ShapeDef::circle(look.radius);
    circle.density = look.density;
    circle.friction = 0.3;
    circle.bounce = 0.3;
    BodyDef def;
    def.bullet = true;
    def.myName = "ball";
    ball->body = ball->own(m.world->createBody(def, {circle}));
    m.world->setBodyObject(ball->body, img);
    // The raw pointer stays good: the rule lives in the ball's own scope, and moving the
    // unique_ptr into m.balls does not move the Ball.
    ball->scope().onPreSolve(
        *m.contacts, ball->body,
        [&m, self = ball.get()](PreSolveContact& c, const ContactSide&, const ContactSide& other) {
            ballPreSolve(m, *self, c, other);
        });
    img.isVisible = false;
    return ball;
}

// An unknown type returns null before createBall, so no counter changes. Otherwise the result
// points into m.balls and is good only until that ball is removed. The group must outlive the
// waits started here.
Ball* throwBall(Match& m, platform::Group& group, const std::string& type, const ThrowArgs& args) {
    if (std::find_if(std::begin(kThrowTypes), std::end(kThrowTypes),
                     [&](const char* t) { return type == t; }) == std::end(kThrowTypes))
        return nullptr;
    std::unique_ptr<Ball> owned = createBall(m, group, type == "bigBall");
    Ball& b = *owned;
    const double px = m.state.playerX, py = m.state.playerY;
    ReleaseMode mode = ReleaseMode::Fall;

    if (type == "pin") {
        place(m, b, px + 125, 0, 0);
        if (Image* s = b.referenceToShadow.get()) s->isVisible = false;
        afterForBall(m, b, 10, [&m, &group, self = &b, px] {
            place(m, *self, px + 125, 410, 0);
            if (Image* img = self->image.get()) img->isVisible = true;
            if (Image* s = self->referenceToShadow.get()) s->isVisible = true;
            // The numbers fit the small ball: at y 410 with radius 19 its lowest point is 429, and
            // the cup's rim is at 443 - 13.5 = 429.5, so the ball settles on the pin.
            makePin(m, group, *self, px + 125, 443);
        });
    } else {
        const double rotation = m.runtime.random(1, 45);
        double x = 0, y = 0;
        if (type == "hoverPhysics") {
            x = args.x.value_or(px + 120);
            y = args.y.value_or(py);
        } else if (type == "throwleft") {
            x = args.x.value_or(px + 550);
            y = args.y.value_or(50);
            mode = ReleaseMode::Thrown;
        } else if (type == "throwFromGoal") {
            x = args.x.value_or(px + 960);
            y = args.y.value_or(50);
        } else if (type == "bigBall") {
            // Starts above the screen and takes no position from args, as do the two falldown
            // types.
            x = px + 250;
            y = -100;
        } else if (type == "falldownNearHead") {
            x = px + 120;
            y = py;
        } else {  // "falldownHighAboveHead"
            x = px + 110;
            y = py - 100;
        }
        place(m, b, x, y, rotation);
        if (Image* img = b.image.get()) img->isVisible = true;

        if (type == "hoverPhysics") {
            mode = ReleaseMode::Hover;
            makeJumpSigns(m, group, b);
            // The signs are made either way, so they already stand there during the blinking; a
            // delayed hover starts in release instead.
            if (!args.delayed) startHover(m, b, args.fx, args.fy, false);
        } else if (type == "throwFromGoal") {
            b.doCheckOOB = false;
            if (Image* s = b.referenceToShadow.get()) s->x = 960;
            applyAt(m, b, args.fx.value_or(-55), args.fy.value_or(-30), 0, -5);
            m.play(core::Sound::balljump);
        } else if (type == "bigBall") {
            applyAt(m, b, -50, 0, 0, 0);
        }
    }

    // Listed before the blinking starts; b stays valid because only the pointer moves.
    m.balls.push_back(std::move(owned));
    // The mode is used only on this path.
    if (args.delayed) blinkThenRelease(m, b, 500, mode, args.fx, args.fy);
    return &b;
}

void blinkThenRelease(Match& m, Ball& ball, double period, ReleaseMode mode,
                      std::optional<double> fx, std::optional<double> fy) {
    // A static body hangs still while blinking, unmoved by gravity or contacts, until release
    // makes it dynamic.
    m.world->setType(ball.body, BodyType::Static);
    blinkOnce(m, Blink{&ball, mode, fx, fy}, kBlinkHiddenMs, period);
}

void addForceTimer(Match& m, Ball& ball) {
    ball.hadForceTimer = true;
    // All of it runs only while the ball exists: the ball's scope holds the pending push.
    Ball* self = &ball;
    // Takes both signs away with the hover. The refs are reset too, so later code finds no sign to
    // animate.
    ball.forceTimer.whenCancelled = [self] {
        for (Ref<Image>* sign : {&self->arrowUp, &self->arrowUpRed}) {
            if (Image* s = sign->get()) s->removeSelf();
            sign->reset();
        }
    };
    ball.forceTimer.startPushes(ball.timerHost(), kHoverPeriodMs, [&m, self] {
        applyAt(m, *self, 0, -60, 0, 0);
        m.play(core::Sound::ballThrown);
        const double period = self->forceTimer.timerPeriod;
        platform::Scope& scope = self->scope();
        if (Image* grey = self->arrowUp.get()) {
            // A rise still running would keep writing y. The sign is set to its end value first
            // because from() animates from the given value to the current one: y from 480 to 466,
            // and for the red sign alpha from 0 to 0.9.
            m.runtime.tweens().cancelObject(*grey);
            grey->y = kSignY;
            scope.from(*grey, {.y = kSignRiseFrom, .timeMs = period, .easing = Easing::OutQuart});
        }
        if (Image* red = self->arrowUpRed.get()) {
            m.runtime.tweens().cancelObject(*red);
            red->y = kSignY;
            red->alpha = 0.9;
            scope.from(*red, {.y = kSignRiseFrom, .timeMs = period, .easing = Easing::OutQuart});
            scope.from(*red, {.alpha = 0.0, .timeMs = period, .easing = Easing::InQuart});
        }
    });
}

// Does nothing without a goalie or its arm. The throw plays out in steps: a ball picture appears
// in the hand at once, the real ball replaces it after 180 ms, and arm, leg and head are settled
// at 750 and 800 ms.
void goalieThrow(Match& m, platform::Group& group, double fx, double fy, double dx, double dy) {
    if (!m.flags.goalie1Exists || !m.goalie) return;
    Goalie& g = *m.goalie;
    Image* arm = g.arm.get();
    if (!arm) return;

    // Only a picture without a body, made once and reused by later throws.
    if (!m.sprites.heldBall) m.sprites.heldBall = group.newImage("ball.png").ref<Image>();
    Image& held = *m.sprites.heldBall.get();
    held.setPosition(arm->x, arm->y);
    held.alpha = 1;
    held.isVisible = true;

    // Each toFront goes above the one before, so the goal ends up over the goalie's parts, and the
    // target arrows over the goal.
    for (Image* piece :
         {g.leg.get(), g.arm.get(), g.head.get(), m.sprites.evilheadOn.get(), m.sprites.goal.get()})
        if (piece) piece->toFront();
    for (const TargetArrow& a : m.parts->features.targetAreaArrowsImgs)
        if (Image* img = a.image.get()) img->toFront();

    // Holds the leg still while the arm swings; the 750 ms step frees it again.
    m.world->setType(g.legBody, BodyType::Static);
    m.world->applyForce(g.armBody, -20, 0, arm->x, arm->y + arm->height - 3);
    m.play(core::Sound::goalieThrowsBall);

    // The waits act on the goalie only while it is on the field.
    Goalie* goalie = &g;
    // The ball is created and counted only now, not when the throw begins; if the goalie has gone
    // by then, neither happens.
    m.timers.addMatchTimer(180, g.scope().guard([&m, &group, goalie, fx, fy, dx, dy] {
        const Image* arm = goalie->arm.get();
        if (!arm) return;
        std::unique_ptr<Ball> owned = createBall(m, group, false);
        Ball& b = *owned;
        const double rotation = m.runtime.random(1, 45);
        place(m, b, arm->x - 60, arm->y, rotation);
        if (Image* img = b.image.get()) img->isVisible = true;
        applyAt(m, b, fx, fy, dx, dy);
        m.balls.push_back(std::move(owned));
        if (Image* held = m.sprites.heldBall.get()) held->alpha = 0;
    }));
    m.timers.addMatchTimer(750, g.scope().guard([&m, goalie] {
        m.world->setType(goalie->legBody, BodyType::Dynamic);
        m.stopBody(goalie->armBody);
        m.world->setAngle(goalie->armBody, 0);
        if (Image* arm = goalie->arm.get()) arm->rotation = 0;
    }));
    m.timers.addMatchTimer(800, g.scope().guard([&m, goalie] {
        m.stopBody(goalie->headBody);
        if (Image* evil = m.sprites.evilheadOn.get()) evil->alpha = 0;
    }));
}

// For a listed ball the erase destroys the Ball itself, so the reference is dead afterwards, and a
// loop over m.balls must not go on with its old iterators. An unlisted ball loses only its pieces
// and stays with its holder.
void removeBall(Match& m, Ball& ball) {
    // The owner takes every piece, timer, tween and contact rule with it.
    auto it = std::find_if(m.balls.begin(), m.balls.end(),
                           [&](const std::unique_ptr<Ball>& b) { return b.get() == &ball; });
    if (it != m.balls.end())
        m.balls.erase(it);
    else
        ball.remove();
}

}  // namespace match
