#include "match/goalie_moves.h"

#include "match/force_timing.h"
#include "match/goalie_play.h"
#include "match/match_state.h"
#include "platform/runtime.h"

#include <memory>

namespace match {

using platform::BodyHandle;
using platform::Image;
using platform::TimerHandle;

// Every timer and tween of a behaviour is made through the goalie's scope, so the callbacks
// below may hold the goalie: none runs once it has been taken apart.

namespace {

constexpr double kJumpPeriodMs = 2000;

void stopPieces(Match& m, Goalie& g) {
    for (BodyHandle b : {g.armBody, g.legBody, g.headBody}) m.stopBody(b);
}

// The leg's position is the goalie's top point, since the leg image hangs from its top edge.
// Without a leg image the answer is (0, 0).
platform::PhysicsVec topOf(const Goalie& g) {
    const Image* leg = g.leg.get();
    return leg ? platform::PhysicsVec{leg->x, leg->y} : platform::PhysicsVec{};
}

/// A force on the leg at a canvas point.
void pushLeg(Match& m, Goalie& g, double fx, double fy, platform::PhysicsVec at) {
    m.world->applyForce(g.legBody, fx, fy, at.x, at.y);
}

/// Ends the behaviour running on the leg before another takes its place, so that no timer of
/// the old one is left running out of reach.
ForceTimer& freshLegTimer(Goalie& g) {
    g.legTimer.reset();
    return g.legTimer;
}

/// The shuffle and dash stand-up: upright at the leg's x on the standing line in 200 ms.
void settle(Match& m, Goalie& g) {
    const double x = topOf(g).x, y = m.state.playerY;
    const platform::TweenDef def{
        .x = x, .y = y, .rotation = 0.0, .timeMs = 200, .easing = platform::Easing::OutQuart};
    const std::pair<Image*, BodyHandle> pieces[] = {
        {g.head.get(), g.headBody}, {g.leg.get(), g.legBody}, {g.arm.get(), g.armBody}};
    for (auto [img, body] : pieces) {
        if (!img) continue;
        // Each piece works on its own copy, because the arm's y differs and the tween takes the
        // definition over.
        platform::TweenDef d = def;
        if (body == g.armBody) d.y = y + m.state.obstacleArmPoint;
        d.onComplete = [&m, body = body] { m.stopBody(body); };
        g.scope().to(*img, std::move(d));
    }
}

// What one hop run remembers between ticks: the direction and place that end it, whether it needs
// the armed response, which timer slot it occupies, and the ticks so far.
struct Hop {
    bool left = true;
    double toX = 0;
    bool dash = false;
    bool onDashTimer = false;
    int ticks = 0;
};

/// One tick of the shuffle or the dash: a push every tenth tick while it should push, otherwise
/// the stand-up once the goalie has got there.
void hopTick(Match& m, Goalie& g, Hop& hop, TimerHandle self, double fx, double fy) {
    ++hop.ticks;
    const double x = topOf(g).x;
    const bool armed = m.flags.enableResponseAction;
    const bool pushes = hop.dash ? x > hop.toX && armed : x > m.state.playerX + 270;
    if (hop.ticks % 10 == 0 && pushes) return pushLeg(m, g, fx, fy, topOf(g));
    const bool arrived = hop.left ? x <= hop.toX : x >= hop.toX;
    // Once the response jump has fired, the dash neither pushes nor stands up again.
    if (!arrived || (hop.dash && !armed)) return;
    if (hop.onDashTimer) {
        m.runtime.timers().cancel(self);
        m.timers.dashTimer = {};
    } else {
        g.legTimer.cancel();  // the timer of this very tick
    }
    stopPieces(m, g);
    settle(m, g);
}

void startHop(Match& m, Goalie& g, Hop hop, double fx, double fy) {
    stopPieces(m, g);
    if (!hop.onDashTimer) freshLegTimer(g);
    if (hop.dash) m.flags.enableResponseAction = true;
    pushLeg(m, g, fx, fy, topOf(g));

    auto state = std::make_shared<Hop>(hop);
    auto self = std::make_shared<TimerHandle>();
    auto tick = [&m, &g, state, self, fx, fy] { hopTick(m, g, *state, *self, fx, fy); };
    if (!hop.onDashTimer) {
        *self = g.legTimer.startTicks(g.timerHost(), kGoalieHopTickMs, std::move(tick));
        return;
    }
    *self = g.scope()
                .start({.delayMs = kGoalieHopTickMs, .iterations = 0, .action = std::move(tick)})
                .handle();
    m.runtime.timers().cancel(m.timers.dashTimer);
    m.timers.dashTimer = *self;
}

}  // namespace

void goalieJump(Match& m, double fy) {
    if (!m.goalie) return;
    Goalie& g = *m.goalie;
    stopPieces(m, g);
    auto jump = [&m, &g, fy] {
        const platform::PhysicsVec top = topOf(g);
        pushLeg(m, g, 0, fy, top);
        m.play(core::Sound::goalieJumps);
        showJumpSign(m, top.x, top.y);
    };
    // Each jump lands upright: arm and leg are turned back first.
    freshLegTimer(g).startPushes(g.timerHost(), kJumpPeriodMs, [&m, &g, jump] {
        for (auto [img, body] : {std::pair{g.arm.get(), g.armBody}, {g.leg.get(), g.legBody}}) {
            if (!img) continue;
            img->rotation = 0;
            m.world->setAngle(body, 0);
        }
        stopPieces(m, g);
        jump();
    });
    jump();
    forceTimerPushed(g.legTimer, m.runtime.now());  // the first jump counts as a push
}

// Leaves the leg's timer alone, so a behaviour already running goes on.
void goaliePush(Match& m, double fx, double fy) {
    if (!m.goalie) return;
    Goalie& g = *m.goalie;
    stopPieces(m, g);
    pushLeg(m, g, fx, fy, topOf(g));
    m.play(core::Sound::goalieJumps);
}

void goalieFlip(Match& m, double fx, double fy, double returnX, double dx, double dy,
                bool noReturn) {
    if (!m.goalie) return;
    Goalie& g = *m.goalie;
    stopPieces(m, g);
    ForceTimer& t = freshLegTimer(g);
    auto at = [&g, dx, dy] {
        const platform::PhysicsVec top = topOf(g);
        return platform::PhysicsVec{top.x + dx, top.y + dy};
    };
    pushLeg(m, g, fx, fy, at());
    m.play(core::Sound::goalieJumps);

    // The counter starts at 400 and is raised before the test, so the first tick sees 4010.
    auto counter = std::make_shared<int>(400);
    auto tick = [&m, &g, counter, at, fx, fy, returnX, noReturn] {
        const int tMs = ++*counter * 10;
        if (tMs == 4000) {
            pushLeg(m, g, fx, fy, at());
            m.play(core::Sound::goalieJumps);
        }
        if (noReturn) return;
        if (tMs == 5300) {
            const Image* leg = g.leg.get();
            const double rotation = leg && leg->rotation < -400 ? -720 : -360;
            goalieTurnTo(m, topOf(g).x, 1030, rotation);
        } else if (tMs == 6300) {
            pushLeg(m, g, -fx, fy, at());
            m.play(core::Sound::goalieJumps);
        } else if (tMs == 7400) {
            goalieTurnTo(m, returnX, 1030, 0);
            *counter = 300;
        }
    };
    t.startTicks(g.timerHost(), kGoalieTickMs, tick);
}

void goalieShuffle(Match& m, double fx, double fy, std::optional<double> fromX,
                   std::optional<double> toX) {
    if (!m.goalie) return;
    Goalie& g = *m.goalie;
    Hop hop;
    // Without a target the hop goes left to 220 right of the player. With one, fromX serves only
    // to tell the direction and moves nothing: from 700 to 500 is left.
    if (!toX) {
        hop.toX = m.state.playerX + 220;
        hop.left = true;
    } else {
        hop.toX = *toX;
        hop.left = *toX < fromX.value_or(topOf(g).x);
    }
    startHop(m, g, hop, fx, fy);
}

void goalieDash(Match& m, double stopX, double fx, double fy, bool onDashTimer) {
    if (!m.goalie) return;
    startHop(m, *m.goalie,
             Hop{.left = true, .toX = stopX, .dash = true, .onDashTimer = onDashTimer}, fx, fy);
}

void goalieResponseJump(Match& m) {
    // Cleared before the test for a goalie, so the response is disarmed even when there is none. A
    // running dash sees the flag at its next tick and stops pushing.
    m.flags.enableResponseAction = false;
    if (!m.goalie) return;
    Goalie& g = *m.goalie;
    const platform::PhysicsVec top = topOf(g);
    m.world->applyForce(g.legBody, -15, -400, top.x, top.y);
    m.world->applyForce(g.headBody, -5, -40, top.x, top.y);
    m.play(core::Sound::goalieJumps);
}

}  // namespace match
