/*
 * Keeps what hangs on other objects in step with them, once a frame. Physics and tweens move the
 * leg, goalie and balls; mainFrame then copies their places and angles to heads, shadows, the held
 * ball and the fire's target. The helpers share state only through Match and Effects, and tiltHead
 * has to run before followHead, which reads the angle it sets. Pushes noted on a ball are turned
 * into forces here and then forgotten.
 */
#include "match/match_frame.h"

#include "match/match_parts.h"
#include "match/match_state.h"
#include "platform/runtime.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace match {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180;

double cosDeg(double a) {
    return std::cos(a * kDegToRad);
}
double sinDeg(double a) {
    return std::sin(a * kDegToRad);
}

bool showing(const platform::DisplayObject* o) {
    return o && o->isVisible && o->alpha > 0;
}

// The hidden head takes the leg's angle along with the two visible ones, because followHead places
// the sorry image and the foot's shadow from it.
void tiltHead(Match& m) {
    const platform::Image* leg = m.sprites.playerLeg.get();
    if (!leg) return;
    for (auto* head :
         {m.sprites.head.get(), m.sprites.anchorNormal.get(), m.sprites.anchorShoot.get()})
        if (head) head->rotation = leg->rotation;
}

void followGoalie(Match& m) {
    Goalie* g = m.goalie ? &*m.goalie : nullptr;
    platform::Image* evil = m.sprites.evilheadOn.get();
    const platform::Image* head = g ? g->head.get() : nullptr;
    if (evil) {
        if (head) {
            evil->setPosition(head->x, head->y);
            evil->rotation = head->rotation;
        } else {
            evil->alpha = 0;
        }
    }

    platform::Image* held = m.sprites.heldBall.get();
    const platform::Image* arm = g ? g->arm.get() : nullptr;
    if (m.lives > 0 && showing(held) && arm) {
        // Rotation 0 means hanging straight down, hence the 90 degrees: an arm at 0 holds the ball
        // at (x, y + 66), since y grows downwards.
        const double a = arm->rotation + 90;
        held->setPosition(arm->x + 66 * cosDeg(a), arm->y + 66 * sinDeg(a));
    }

    const platform::Image* leg = g ? g->leg.get() : nullptr;
    platform::Image* shadow = g ? g->shadow.get() : nullptr;
    if (leg && shadow) {
        // p is the foot's x, 220 from the hip. A leg at 30 degrees gives p = x - 110, so the
        // shadow is centred at x - 55 and is 110 wide; an upright leg gets the minimum of 50.
        const double p = leg->x + 220 * cosDeg(leg->rotation + 90);
        shadow->x = (leg->x + p) / 2;
        shadow->width = std::max(std::abs(p - leg->x), 50.0);
        shadow->alpha = goalieShadowAlpha(m.state.playerY, leg->y);
    }
}

void followHead(Match& m) {
    const platform::Image* head = m.sprites.head.get();
    if (!head) return;
    if (platform::Image* sorry = m.sprites.sorryImg.get(); showing(sorry)) {
        sorry->setPosition(head->x + 35 * cosDeg(head->rotation),
                           head->y + 35 * sinDeg(head->rotation));
        sorry->rotation = head->rotation;
    }
    platform::Image* shadow = m.sprites.playerShadow.get();
    // Until the walk-in of makeStriker ends, this shadow has to stay transparent, as the sliding
    // copy is the one to be seen.
    if (m.flags.legAnimActive || !shadow) return;
    // The shadow follows the foot.
    const double a = head->rotation + 96.5;
    const double fx = head->x + 220 * cosDeg(a), fy = head->y + 220 * sinDeg(a);
    shadow->alpha = std::clamp(1 - (460 - fy) / 350, 0.0, 1.0);
    shadow->x = std::min(fx, head->x);
    shadow->width = std::max(fx - head->x, 50.0);
}

void shakeGoal(Match& m) {
    platform::Image* goal = m.sprites.goal.get();
    int& shake = m.state.shakeamount;
    if (!goal) return;
    // The amount is both the largest offset and the number of frames left: 3 gives two random
    // frames, within 3 and then 2 pixels, and the third puts the goal back at rest. That place
    // equals makeGoalAndGrass's playerX + 810 for a playerX of 60.
    if (shake > 1) {
        const int r = m.runtime.random(1, shake);
        // One draw a statement: argument order is the compiler's, and runs must replay.
        const int dx = m.runtime.random(-r, r);
        const int dy = m.runtime.random(-r, r);
        goal->setPosition(870 + dx, 79 + dy);
        --shake;
    } else if (shake == 1) {
        goal->setPosition(870, 79);
        shake = 0;
    }
}

void followBall(Match& m, Effects& effects, Ball& ball, bool first) {
    const platform::Image* img = ball.image.get();
    if (!img) return;
    if (auto* s = ball.referenceToShadow.get()) s->x = img->x;
    if (auto* s = ball.arrowUp.get()) s->x = img->x;
    if (auto* s = ball.arrowUpRed.get()) s->x = img->x;
    if (auto* red = ball.referenceToRedBall.get()) {
        red->setPosition(img->x, img->y);
        red->rotation = img->rotation;
    }
    // The first ball alone steers the fire; when it is not burning, the target lies 300 to the
    // right of the stage, out of sight.
    if (first)
        effects.fireTarget = ball.onFire ? platform::PhysicsVec{img->x, img->y}
                                         : platform::PhysicsVec{platform::Stage::kWidth + 300,
                                                                platform::Stage::kHeight - 300};
    if (ball.pinPush && ball.pinPush->x != 0 && ball.pinPush->y != 0) {
        if (const auto* pin = ball.referenceToPin.get(); pin && m.world)
            m.world->applyForce(ball.pinBody, ball.pinPush->x, ball.pinPush->y, pin->x, pin->y);
        ball.pinPush.reset();
        ball.referenceToPin.reset();
        ball.pinBody = {};
    }
    if (ball.hitLeg.value_or(false)) {
        // Cleared before the goalie is looked up, so a hit without a goalie is dropped and cannot
        // push a later one.
        ball.hitLeg = false;
        if (m.goalie && m.world)
            if (const auto* leg = m.goalie->leg.get())
                m.world->applyForce(m.goalie->legBody, 200, -50, leg->x, leg->y);
    }
}

}  // namespace

double goalieShadowAlpha(double playerY, double legY) {
    // With playerY 100, a legY of 0 gives 0.5, -80 gives 0.1 and is raised to 0.5, and -150 gives
    // -0.25 and so returns 1.
    const double a = 1 - (playerY - legY) / 200;
    if (a < 0) return 1;
    return std::clamp(a, 0.5, 1.0);
}

void mainFrame(Match& m, MatchParts& parts) {
    tiltHead(m);
    followGoalie(m);
    followHead(m);
    shakeGoal(m);
    if (m.params.mode != "arcade") return;
    // A ball judged and removed during the walk leaves the list; the walk goes by index.
    for (std::size_t i = 0; i < m.balls.size(); ++i)
        followBall(m, parts.effects, *m.balls[i], i == 0);
    if (parts.features.target.targetAreaActive) parts.scoring.judgeBalls();
}

}  // namespace match
