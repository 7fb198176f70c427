// The contacts the referee cares about: the leg on a ball, a ball on the goalie, and the goal's
// net and crossbar.
#include "match/goalie_play.h"
#include "match/scoring_internal.h"
#include "platform/runtime.h"

#include <algorithm>
#include <cmath>

namespace match::scoring {
namespace {

using platform::Image;

double speed(platform::PhysicsVec v) {
    return std::hypot(v.x, v.y);
}

// Each rule reads the contact inside the step and records its effects for after it.

void legOnBall(Scoring& s, const platform::ContactSide& legSide, Ball& b) {
    Match& m = s.m;
    const auto leg = m.world->linearVelocity(legSide.body);
    const bool freesPin = b.referenceToPin && !b.wasHitByLeg;
    // The frame applies the push and lets go of the pin; the fade takes it away for good.
    if (freesPin) b.pinPush = platform::PhysicsVec{leg.x / 10, leg.y / 10};
    b.wasHitByLeg = true;
    const Image* img = b.image.get();
    const bool sparks = b.onFire && img && std::abs(leg.x) + std::abs(leg.y) > 300;
    const platform::PhysicsVec sparksAt =
        img ? platform::PhysicsVec{img->x - 20, img->y} : platform::PhysicsVec{};
    const auto v = m.world->linearVelocity(b.body);
    const double fast = std::max(std::abs(v.x), std::abs(v.y));
    // A leg resting against a ball meets it in every step: only what does something is recorded.
    if (!freesPin && !sparks && fast <= 100) return;
    m.contactEvents.record(b.scope().guard([&s, &b, freesPin, sparks, sparksAt, fast] {
        Match& m = s.m;
        if (freesPin)
            if (Image* pin = b.referenceToPin.get()) {
                auto world = m.world.get();
                s.scope.to(*pin, {.alpha = 0,
                                  .timeMs = 700,
                                  .onComplete = [weak = s.ref(), ref = pin->ref<Image>(),
                                                 body = b.pinBody, world] {
                                      auto s2 = weak.get();
                                      if (!s2) return;
                                      if (s2->m.world.get() == world && world)
                                          world->destroyBody(body);
                                      if (auto* p = ref.get()) p->removeSelf();
                                  }});
            }
        if (sparks && !s.effects.effectRunning("Sparks"))
            s.effects.startEffect("Sparks", sparksAt.x, sparksAt.y);
        if (fast > 1800) {
            m.play(core::Sound::playerShootsBallHard);
        } else if (fast > 1200) {
            m.play(core::Sound::playerShootsBallMedium);
        } else if (fast > 100) {
            m.play(core::Sound::playerShootsBallEasy);
        }
    }));
}

/// What a ball's hit on the goalie does first, leg or head: the goalie's behaviour ends, and it
/// stands up when the level says it stays.
void goalieHit(Match& m) {
    m.timers.cancelGoalieTimers();
    standGoalieIfStaying(m);
}

void ballOnGoalieLeg(Scoring& s, Ball& b) {
    Match& m = s.m;
    const double sp = speed(m.world->linearVelocity(b.body));
    if (b.onFire) {
        b.hitLeg = true;
    } else {
        b.doNotCountdown = true;
    }
    m.contactEvents.record([&s, sp, onFire = b.onFire, ref = b.image] {
        Match& m = s.m;
        goalieHit(m);
        if (m.flags.useEvilGoalie)
            if (auto* evil = m.sprites.evilheadOn.get()) evil->alpha = 1;
        if (sp > 500) {
            m.play(core::Sound::ballHitsGoalieHard);
        } else if (sp > 130) {
            m.play(core::Sound::ballHitsGoalieEasy);
        }
        if (onFire) return;
        m.timers.addMatchTimer(2000, [weak = s.ref(), ref] {
            auto s2 = weak.get();
            if (!s2) return;
            if (Ball* ball = findBall(*s2, ref)) {
                ball->restartLevel = true;
                if (!ball->countedAsGoal) ball->countedAsMiss = true;
            }
        });
    });
}

void sorryShrink(Scoring& s) {
    Match& m = s.m;
    Image* sorry = m.sprites.sorryImg.get();
    if (!sorry || sorry->alpha <= 0) return;
    m.runtime.tweens().cancelObject(*sorry);
    s.scope.to(*sorry, {.xScale = 0.01, .yScale = 0.01, .alpha = 0, .timeMs = 200});
}

/// A hard hit high on the head breaks the neck: the joint goes and the striker says sorry.
/// The flying head meets the ball again in the next steps; with the neck gone that is no shot.
void headShot(Scoring& s) {
    Match& m = s.m;
    if (!m.world->isValid(m.bodies.myJoint2)) return;
    m.world->destroyJoint(m.bodies.myJoint2);
    m.bodies.myJoint2 = {};
    m.play(core::Sound::headshot);
    m.timers.addMatchTimer(100, [&m] { m.play(core::Sound::sorry); });
    if (Image* sorry = m.sprites.sorryImg.get()) {
        m.runtime.tweens().cancelObject(*sorry);
        sorry->setScale(0.01);
        sorry->alpha = 0;
        s.scope.to(*sorry, {.xScale = 1,
                            .yScale = 1,
                            .alpha = 1,
                            .timeMs = 500,
                            .easing = platform::Easing::OutBack});
        m.timers.addMatchTimer(1500, [weak = s.ref()] {
            if (Scoring* s2 = weak.get()) sorryShrink(*s2);
        });
    }
}

void ballOnGoalieHead(Scoring& s, const platform::PostSolveContact& c, Ball& b) {
    Match& m = s.m;
    const Image* head = m.goalie ? m.goalie->head.get() : nullptr;
    const auto v = m.world->linearVelocity(b.body);
    const Image* img = b.image.get();
    const double impulse = c.normalImpulse;
    // The sweat flag is a record: a second hit in the same step finds it set.
    const bool sweat = (std::abs(v.x) > 400 || std::abs(v.y) > 400) && !m.flags.sweatActive && img;
    if (sweat) m.flags.sweatActive = true;
    const platform::PhysicsVec sweatAt =
        img ? platform::PhysicsVec{img->x + 20, img->y} : platform::PhysicsVec{};
    const bool broken = speed(v) > 1500 && head && head->y < 260;
    m.contactEvents.record([&s, impulse, sweat, sweatAt, broken] {
        Match& m = s.m;
        goalieHit(m);
        Image* head = m.goalie ? m.goalie->head.get() : nullptr;
        if (impulse > 0.15) m.play(core::Sound::ballOrLegHitsGoaliesHead);
        if (impulse > 0.03 && head) head->tint = {0.9f, 0.5f, 0.5f, 1};
        if (sweat) {
            s.effects.startEffect("Sweat", sweatAt.x, sweatAt.y);
            m.timers.addMatchTimer(1000, [&m] { m.flags.sweatActive = false; });
        }
        if (broken) headShot(s);
        if (head) {
            s.scope.to(*head, {.alpha = 1, .timeMs = 500, .onComplete = [weak = s.ref()] {
                                   auto s2 = weak.get();
                                   if (!s2 || !s2->m.flags.goalie1Exists) return;
                                   if (!s2->m.goalie) return;
                                   if (auto* h = s2->m.goalie->head.get()) h->tint = {};
                               }});
        }
    });
}

}  // namespace

void onCollisionGeneric(Scoring& s, const platform::PostSolveContact& c) {
    Match& m = s.m;
    if (!m.world) return;
    const auto* ballSide = c.side("ball");
    Ball* ball = ballSide ? findBall(s, ballSide->body) : nullptr;
    const auto* leg = c.side("leg");
    if (leg && ball) legOnBall(s, *leg, *ball);
    if (ball && c.involves("obstacleLeg") && !ball->toBeRemoved) ballOnGoalieLeg(s, *ball);
    if (ball && c.involves("obstacleHead")) {
        const Image* img = ball->image.get();
        if (img && img->alpha >= 1) ballOnGoalieHead(s, c, *ball);
    }
    if (leg && (c.involves("obstacleHead") || c.involves("obstacleLeg")))
        m.contactEvents.record([&m] { m.play(core::Sound::ballOrLegHitsGoaliesHead); });
}

void goalPreSolve(Scoring& s, platform::PreSolveContact& c, int element) {
    Match& m = s.m;
    const auto* ballSide = c.side("ball");
    Ball* b = ballSide ? findBall(s, ballSide->body) : nullptr;
    if (!b || !m.world) return;
    if (element == 5) {
        if (b->hasHitNet) return;
        const auto v = m.world->linearVelocity(b->body);
        const bool hard = std::abs(v.x) > 350 || std::abs(v.y) > 350;
        // The net stops the ball before the contact is resolved.
        m.world->setLinearVelocity(b->body, 0, 0);
        m.world->setAngularVelocity(b->body, m.world->angularVelocity(b->body) / 3);
        b->hasHitNet = true;
        m.contactEvents.record([&m, hard] {
            m.state.shakeamount = 10;
            if (!hard) return;
            const core::Sound hits[] = {core::Sound::goalhit1, core::Sound::goalhit2,
                                        core::Sound::goalhit3};
            m.play(hits[m.runtime.random(1, 3) - 1]);
        });
    } else if (element >= 1 && element <= 4) {
        m.contactEvents.record([&m] { m.play(core::Sound::ballHitsTopPost); });
    }
}

}  // namespace match::scoring
