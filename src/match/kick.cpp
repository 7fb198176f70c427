#include "match/kick.h"

#include "core/options.h"
#include "match/effects.h"
#include "match/goalie_moves.h"
#include "match/level_features.h"
#include "match/match_state.h"
#include "platform/runtime.h"

namespace match {

using platform::TouchEvent;

double kickStrength(double barWidth) {
    const double k = (kMaxStrength - kMinStrength) / kBarLength * barWidth;
    return k < 1 ? kMinStrength : kMinStrength + k;
}

KickControl::KickControl(Match& match, Effects& effects)
    : m(match), m_effects(effects), m_scope(match.runtime) {}

KickControl::~KickControl() = default;

void KickControl::onPitchTouch(const TouchEvent& e) {
    if (e.phase == TouchEvent::Phase::Began)
        touchBegan();
    else if (e.phase == TouchEvent::Phase::Ended)
        touchEnded();
}

void KickControl::sweep(double toWidth) {
    platform::Rect* bar = barStrength.get();
    if (!bar) return;
    m_scope.to(*bar, {.width = toWidth, .timeMs = kSweepMs, .onComplete = [this, toWidth] {
                          sweep(kBarLength - toWidth);
                      }});
}

void KickControl::touchBegan() {
    if (m.isLeaving || m.lives <= 0) return;
    if (!m.flags.legAnimActive) {
        if (m.sprites.anchorShoot) m.sprites.anchorShoot->alpha = 1;
        if (m.sprites.anchorNormal) m.sprites.anchorNormal->alpha = 0;
    }
    if (m.playerSkin() == "chicken") m.play(core::Sound::chicken2);
    if (platform::Rect* bar = barStrength.get()) {
        m.runtime.tweens().cancelObject(*bar);
        bar->alpha = 1;
        bar->width = 0;
    }
    m_touchStartTime = m.runtime.now();
    sweep(kBarLength);
    if (m.flags.enableResponseAction) {
        goalieResponseJump(m);
        m.flags.enableResponseAction = false;
    }
}

void KickControl::touchEnded() {
    if (m.isLeaving || m.lives <= 0 || m_touchStartTime <= 0) return;
    if (!m.flags.legAnimActive) {
        if (m.sprites.anchorShoot) m.sprites.anchorShoot->alpha = 0;
        if (m.sprites.anchorNormal) m.sprites.anchorNormal->alpha = 1;
    }
    if (m.playerSkin() == "chicken") m.play(core::Sound::chicken1);
    m.stopBody(m.bodies.leg);

    double width = 0;
    platform::Rect* bar = barStrength.get();
    if (bar) {
        m.runtime.tweens().cancelObject(*bar);
        width = bar->width;
    }
    m_touchStartTime = 0;

    // Acting at the canvas origin, far above and left of the leg, the force turns the leg about
    // the hip so that the foot swings towards the goal.
    const double strength = kickStrength(width);
    if (m.world) m.world->applyForce(m.bodies.leg, -10 * strength, 120, 0, 0);

    if (bar) m_scope.to(*bar, {.alpha = 0.0, .timeMs = 1000});
}

bool KickControl::onBoosterTouch(const TouchEvent& e) {
    if (e.phase != TouchEvent::Phase::Began) return false;
    // A booster spent while the match is being left, or once its last life is gone, would burn
    // nothing and be lost with it; one pressed while paused would act on a frozen match (the
    // pause overlay lets touches through until it first shows). A press during the press
    // animation is swallowed too, so it does not start a kick.
    if (!m_boosterBusy && !m.isLeaving && !m.isPaused && m.lives > 0) pressBooster();
    return true;
}

void KickControl::pressBooster() {
    m_boosterBusy = true;
    m.options.set("boosts", m.options.getNumber("boosts") - 1);

    if (platform::Image* button = booster.get()) {
        m_scope.to(*button, {.xScale = 1.3, .yScale = 1.3, .timeMs = 100, .onComplete = [this] {
                                 if (platform::Image* b = booster.get()) {
                                     b->setScale(1);
                                     b->alpha = 0;
                                 }
                                 platform::Image* grey = boosterGrey.get();
                                 if (grey) grey->alpha = 1;
                                 m_boosterBusy = false;
                                 if (grey && m.options.getNumber("boosts") <= 0) grey->alpha = 0;
                             }});
    }

    if (!m.balls.empty()) {
        Ball& ball = *m.balls.front();
        if (platform::Image* img = ball.image.get()) {
            platform::Image& red =
                m.group.newImage(ball.bigBall ? "ball-bigboost.png" : "ballboost.png");
            // Just in front of its ball, so it stays behind the goal's net as the ball does.
            if (img->parent() == &m.group) m.group.insertAt(red, m.group.indexOf(*img) + 1);
            red.setPosition(img->x, img->y);
            red.rotation = img->rotation;
            ball.referenceToRedBall = ball.own(red);
        }
        ball.onFire = true;
        m.flags.aBoosterWasUsed = true;
        if (!m_effects.fireRunning()) m_effects.startFire();
        if (m.state.numOfBallsThrownIn < m.state.numOfBallsInLevel)
            m.flags.flagNextBallBoosts = true;
    } else {
        m.flags.flagNextBallBoosts = true;
    }

    m.timers.cancelGoalieTimers();
    if (m.flags.goalie1Exists && m.goalie && m.world) {
        // At the goalie's hip, the middle of the leg image's top edge: the leg's position.
        if (platform::Image* leg = m.goalie->leg.get())
            m.world->applyForce(m.goalie->legBody, 200, -100, leg->x, leg->y);
    }

    setFullGoalTarget(m, m.group);
    knockArrowsAway(m);
    m.play(core::Sound::startfire);
    core::saveData(m.runtime.files(), m.options, core::optionsFileName);
}

void KickControl::refreshBooster() {
    platform::Image* button = booster.get();
    platform::Image* grey = boosterGrey.get();
    if (!button || !grey) return;
    if (m.options.getNumber("boosts") > 0 && grey->alpha > 0 && !m.flags.flagNextBallBoosts) {
        button->alpha = 1;
        grey->alpha = 0;
    }
    if (m.flags.aBoosterWasUsed) {
        button->alpha = 0;
        grey->alpha = 0;
    }
}

}  // namespace match
