/*
 * Rocks a ball image by chained tweens: each finished swing starts the opposite one until stop()
 * breaks the chain.
 */
#include "online/rocking_ball.h"

namespace online {

RockingBall::RockingBall(platform::Scope& scope, platform::Group& parent, double x, double y)
    : m_scope(scope) {
    platform::Image& ball = parent.newImage("ball-loading.png");
    ball.setPosition(x, y);
    ball.isVisible = false;
    m_ball = ball.ref<platform::Image>();
}

void RockingBall::start() {
    platform::Image* ball = m_ball.get();
    if (!ball) return;
    ball->isVisible = true;
    // A second start must not add another chain of swings beside the running one.
    if (m_rocking) return;
    m_rocking = true;
    ball->rotation = 0;
    swing(360);
}

void RockingBall::swing(double to) {
    platform::Image* ball = m_ball.get();
    if (!ball || !m_rocking) return;
    m_tween = m_scope.to(*ball, {.rotation = to,
                                 .timeMs = 1000,
                                 .easing = platform::Easing::OutQuart,
                                 .onComplete = [this, to] { swing(to == 0 ? 360 : 0); }});
}

void RockingBall::stop() {
    // Cleared before the cancel, so that a completion still arriving would find swing() returning
    // at once.
    m_rocking = false;
    m_tween.cancel();
    if (platform::Image* ball = m_ball.get()) {
        ball->rotation = 0;
        ball->isVisible = false;
    }
}

}  // namespace online
