#include "match/goalie_moves.h"

#include "match/force_timing.h"
#include "match/goalie_play.h"
#include "match/match_state.h"
#include "platform/runtime.h"

#include <memory>

namespace match {

using platform::BodyHandle;
using platform::Image;
using platform::Ref;
using platform::TimerHandle;

namespace {

constexpr double kJumpPeriodMs = 2000;

void stopPieces(Match& m) {
    if (!m.goalie) return;
    for (BodyHandle b : {m.goalie->armBody, m.goalie->legBody, m.goalie->headBody}) m.stopBody(b);
}

/// A force on the leg at a canvas point.
void pushLeg(Match& m, double fx, double fy, platform::PhysicsVec at) {
    if (m.goalie) m.world->applyForce(m.goalie->legBody, fx, fy, at.x, at.y);
}

/// Ends the behaviour running on the leg before another takes its place, so that no timer of
/// the old one is left running out of reach.
ForceTimer& freshLegTimer(Match& m) {
    ForceTimer& t = m.goalieLegTimer;
    if (m.timers.obstacleLegTimerExists && t.cancelTimer) t.cancelTimer();
    m.runtime.timers().cancel(t.myTimer);
    t = ForceTimer{};
    return t;
}

/// Pause, resume and cancel of a behaviour that ticks on the leg's timer.
void installTickOperations(Match& m, ForceTimer& t) {
    auto& timers = m.runtime.timers();
    t.pauseTimer = [&timers, &t] { timers.pause(t.myTimer); };
    t.resumeTimer = [&timers, &t] { timers.resume(t.myTimer); };
    t.cancelTimer = [&m, &timers, &t] {
        m.timers.obstacleLegTimerExists = false;
        timers.cancel(t.myTimer);
        t.myTimer = {};
    };
}

/// The shuffle and dash stand-up: upright at the leg's x on the standing line in 200 ms.
void settle(Match& m) {
    if (!m.goalie) return;
    Goalie& g = *m.goalie;
    const double x = goalieTop(m).x, y = m.state.playerY;
    auto& tweens = m.runtime.tweens();
    auto stopAtEnd = [&m](BodyHandle b) { return [&m, b] { m.stopBody(b); }; };
    const platform::TweenDef def{
        .x = x, .y = y, .rotation = 0.0, .timeMs = 200, .easing = platform::Easing::OutQuart};
    if (Image* head = g.head.get()) {
        platform::TweenDef d = def;
        d.onComplete = stopAtEnd(g.headBody);
        tweens.to(*head, d);
    }
    if (Image* leg = g.leg.get()) {
        platform::TweenDef d = def;
        d.onComplete = stopAtEnd(g.legBody);
        tweens.to(*leg, d);
    }
    if (Image* arm = g.arm.get()) {
        platform::TweenDef d = def;
        d.y = y + m.state.obstacleArmPoint;
        d.onComplete = stopAtEnd(g.armBody);
        tweens.to(*arm, d);
    }
}

struct Hop {
    bool left = true;
    double toX = 0;
    bool dash = false;
    bool onDashTimer = false;
    int ticks = 0;
};

/// One tick of the shuffle or the dash: a push every 100 ms while it should push, otherwise
/// the stand-up once the goalie has got there.
void hopTick(Match& m, Hop& hop, TimerHandle self, double fx, double fy) {
    if (!m.goalie) return;
    ++hop.ticks;
    const double x = goalieTop(m).x;
    const bool armed = m.flags.enableResponseAction;
    const bool pushes = hop.dash ? x > hop.toX && armed : x > m.state.playerX + 270;
    if ((hop.ticks * 10) % 100 == 0 && pushes) return pushLeg(m, fx, fy, goalieTop(m));
    const bool arrived = hop.left ? x <= hop.toX : x >= hop.toX;
    // Once the response jump has fired, the dash neither pushes nor stands up again.
    if (!arrived || (hop.dash && !armed)) return;
    m.runtime.timers().cancel(self);
    if (hop.onDashTimer) {
        m.timers.dashTimer = {};
    } else {
        m.goalieLegTimer.myTimer = {};
        m.timers.obstacleLegTimerExists = false;
    }
    stopPieces(m);
    settle(m);
}

void startHop(Match& m, Hop hop, double fx, double fy) {
    stopPieces(m);
    ForceTimer* t = hop.onDashTimer ? nullptr : &freshLegTimer(m);
    if (!hop.onDashTimer) m.timers.obstacleLegTimerExists = false;
    if (hop.dash) m.flags.enableResponseAction = true;
    pushLeg(m, fx, fy, goalieTop(m));

    auto state = std::make_shared<Hop>(hop);
    auto self = std::make_shared<TimerHandle>();
    const TimerHandle h = m.runtime.timers().start(
        {.delayMs = kGoalieTickMs, .iterations = 0, .action = [&m, state, self, fx, fy] {
             hopTick(m, *state, *self, fx, fy);
         }});
    *self = h;
    if (hop.onDashTimer) {
        m.runtime.timers().cancel(m.timers.dashTimer);
        m.timers.dashTimer = h;
        return;
    }
    t->myTimer = h;
    installTickOperations(m, *t);
    m.timers.obstacleLegTimerExists = true;
}

}  // namespace

void goalieJump(Match& m, double fy) {
    stopPieces(m);
    ForceTimer& t = freshLegTimer(m);
    forceTimerReset(t, kJumpPeriodMs);
    m.timers.obstacleLegTimerExists = false;

    auto jump = [&m, fy] {
        const platform::PhysicsVec top = goalieTop(m);
        pushLeg(m, 0, fy, top);
        forceTimerPushed(m.goalieLegTimer, m.runtime.now());
        m.play(core::Sound::goalieJumps);
        showJumpSign(m, top.x, top.y);
    };
    if (!m.goalie) return;
    jump();

    auto& timers = m.runtime.timers();
    auto schedule = [&m, &timers](double ms) {
        m.goalieLegTimer.myTimer = timers.after(ms, [&m] {
            if (m.goalieLegTimer.timer) m.goalieLegTimer.timer();
        });
    };
    t.timer = [&m, jump, schedule] {
        if (!m.goalie) return;
        Goalie& g = *m.goalie;
        for (auto [img, body] : {std::pair{g.arm.get(), g.armBody}, {g.leg.get(), g.legBody}}) {
            if (!img) continue;
            img->rotation = 0;
            m.world->setAngle(body, 0);
        }
        stopPieces(m);
        jump();
        schedule(m.goalieLegTimer.timerPeriod);
    };
    t.pauseTimer = [&m, &timers] {
        ForceTimer& ft = m.goalieLegTimer;
        const double left = timers.pause(ft.myTimer);
        forceTimerPaused(ft, m.runtime.now(), left);
        timers.cancel(ft.myTimer);
        ft.myTimer = {};
    };
    t.resumeTimer = [&m, schedule] {
        schedule(forceTimerResumed(m.goalieLegTimer, m.runtime.now()));
    };
    t.cancelTimer = [&m, &timers] {
        ForceTimer& ft = m.goalieLegTimer;
        m.timers.obstacleLegTimerExists = false;
        forceTimerCleared(ft);
        timers.cancel(ft.myTimer);
        ft.myTimer = {};
    };
    schedule(kJumpPeriodMs);
    m.timers.obstacleLegTimerExists = true;
}

void goaliePush(Match& m, double fx, double fy) {
    if (!m.goalie) return;
    stopPieces(m);
    pushLeg(m, fx, fy, goalieTop(m));
    m.play(core::Sound::goalieJumps);
}

void goalieFlip(Match& m, double fx, double fy, double returnX, double dx, double dy,
                bool noReturn) {
    if (!m.goalie) return;
    stopPieces(m);
    ForceTimer& t = freshLegTimer(m);
    m.timers.obstacleLegTimerExists = false;
    auto at = [&m, dx, dy] {
        const platform::PhysicsVec top = goalieTop(m);
        return platform::PhysicsVec{top.x + dx, top.y + dy};
    };
    pushLeg(m, fx, fy, at());
    m.play(core::Sound::goalieJumps);

    // The counter starts at 400 and is raised before the test, so the first tick sees 4010.
    auto counter = std::make_shared<int>(400);
    t.myTimer = m.runtime.timers().start({.delayMs = kGoalieTickMs,
                                          .iterations = 0,
                                          .action = [&m, counter, at, fx, fy, returnX, noReturn] {
                                              if (!m.goalie) return;
                                              const int tMs = ++*counter * 10;
                                              if (tMs == 4000) {
                                                  pushLeg(m, fx, fy, at());
                                                  m.play(core::Sound::goalieJumps);
                                              }
                                              if (noReturn) return;
                                              if (tMs == 5300) {
                                                  const Image* leg = m.goalie->leg.get();
                                                  const double rotation =
                                                      leg && leg->rotation < -400 ? -720 : -360;
                                                  goalieTurnTo(m, goalieTop(m).x, 1030, rotation);
                                              } else if (tMs == 6300) {
                                                  pushLeg(m, -fx, fy, at());
                                                  m.play(core::Sound::goalieJumps);
                                              } else if (tMs == 7400) {
                                                  goalieTurnTo(m, returnX, 1030, 0);
                                                  *counter = 300;
                                              }
                                          }});
    installTickOperations(m, t);
    m.timers.obstacleLegTimerExists = true;
}

void goalieShuffle(Match& m, double fx, double fy, std::optional<double> fromX,
                   std::optional<double> toX) {
    if (!m.goalie) return;
    Hop hop;
    if (!toX) {
        hop.toX = m.state.playerX + 220;
        hop.left = true;
    } else {
        hop.toX = *toX;
        hop.left = *toX < fromX.value_or(goalieTop(m).x);
    }
    startHop(m, hop, fx, fy);
}

void goalieDash(Match& m, double stopX, double fx, double fy, bool onDashTimer) {
    if (!m.goalie) return;
    startHop(m, Hop{.left = true, .toX = stopX, .dash = true, .onDashTimer = onDashTimer}, fx, fy);
}

void goalieResponseJump(Match& m) {
    m.flags.enableResponseAction = false;
    if (!m.goalie) return;
    const platform::PhysicsVec top = goalieTop(m);
    m.world->applyForce(m.goalie->legBody, -15, -400, top.x, top.y);
    m.world->applyForce(m.goalie->headBody, -5, -40, top.x, top.y);
    m.play(core::Sound::goalieJumps);
}

}  // namespace match
