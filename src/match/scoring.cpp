/*
 * Judges the balls from their positions and pays out the result. A pass over the balls in play
 * marks each as scored, missed or due for removal; goal() and miss() set the flags, change score,
 * multiplier and coins and start the pictures and sounds. Removal waits until the pass is over,
 * then the goalie is reset and the crowd answers. Judged balls live on in a second list while they
 * fade, so lookups search both. Velocity reaches the points through the match state, which makes
 * the order inside the pass matter.
 */
#include "match/scoring.h"

#include "core/languages.h"
#include "match/goalie_play.h"
#include "match/match_parts.h"
#include "match/scoring_internal.h"
#include "platform/runtime.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace match {

using platform::Image;
using platform::TweenDef;

// A vx of -449 gives 4.49, rounds to 4 and pays 40; 450 rounds up to 5 and pays 50. With
// multiplier 3 the latter pays 150. A multiplier of 0 would pay nothing, so it must be raised
// before the call.
int goalPoints(double vx, int multiplier) {
    const int base = std::max(10, 10 * static_cast<int>(std::floor(std::abs(vx) / 100 + 0.5)));
    return base * multiplier;
}

core::Sound crowdSound(int members, int& lastPlayed, const std::function<int(int, int)>& draw) {
    using core::Sound;
    if (members <= 2) return Sound::crowdClapJustOne;
    if (members <= 6) {
        int r = draw(1, 3);
        // A repeat moves on to the next of the three: 1 becomes 2, 3 wraps to 1. Only crowds of 3
        // to 6 members avoid repeats this way.
        if (r == lastPlayed) r = r % 3 + 1;
        lastPlayed = r;
        const Sound few[] = {Sound::crowdClapVeryFewA, Sound::crowdClapVeryFewB,
                             Sound::crowdCheerVeryFew};
        return few[r - 1];
    }
    if (members <= 19) return draw(1, 2) == 1 ? Sound::crowdClapFew : Sound::crowdCheerFew;
    if (members <= 29) {
        const Sound medium[] = {Sound::crowdClapMedium1, Sound::crowdClapMedium2,
                                Sound::crowdCheerMedium};
        return medium[draw(1, 3) - 1];
    }
    return draw(1, 2) == 1 ? Sound::crowdClapALot : Sound::crowdCheerALot;
}

namespace scoring {

// Fading balls are searched as well, since their bodies can still turn up in contacts.
Ball* findBall(Scoring& s, platform::BodyHandle body) {
    if (!body) return nullptr;
    for (auto* list : {&s.m.balls, &s.fading}) {
        for (auto& b : *list) {
            if (b->body == body) return b.get();
        }
    }
    return nullptr;
}

Ball* findBall(Scoring& s, const platform::Ref<Image>& image) {
    const Image* img = image.get();
    // Without this check a lost image would match the first ball whose own image is gone, as both
    // are null.
    if (!img) return nullptr;
    for (auto* list : {&s.m.balls, &s.fading}) {
        for (auto& b : *list) {
            if (b->image.get() == img) return b.get();
        }
    }
    return nullptr;
}

// Takes away what hangs on the ball but leaves its own image and body, only stopping the image's
// tweens. A freed pin may still be fading with a callback that destroys the same pinBody, so the
// tweens are cancelled before the body goes.
void removePieces(Match& m, Ball& b) {
    auto& tweens = m.runtime.tweens();
    for (platform::Image* piece : {b.referenceToShadow.get(), b.arrowUp.get(), b.arrowUpRed.get(),
                                   b.referenceToPin.get(), b.referenceToRedBall.get()}) {
        if (!piece) continue;
        tweens.cancelObject(*piece);
        piece->removeSelf();
    }
    if (m.world && b.pinBody) m.world->destroyBody(b.pinBody);
    // Cleared so that a second call does not destroy the same body again.
    b.pinBody = {};
    if (auto* img = b.image.get()) tweens.cancelObject(*img);
    if (b.forceTimer.timerExists) b.forceTimer.cancel();
}

void destroyBall(Match&, Ball& b) {
    b.remove();
}

// The hit and miss images: shown, after 500 ms faded out while turning, gone after 1000 ms.
void flashJudgement(Scoring& s, const std::string& file, double x, double y) {
    Match& m = s.m;
    Image& img = m.group.newImage(file);
    img.setPosition(x, y);
    s.scope.to(img, {.rotation = static_cast<double>(m.runtime.random(0, 30)),
                     .alpha = 0,
                     .timeMs = 500,
                     .delayMs = 500});
    // 1000 ms is the tween's delay plus its fade, 500 + 500; change them together.
    m.timers.addMatchTimer(1000, [ref = img.ref<Image>()] {
        if (auto* i = ref.get()) i->removeSelf();
    });
}

// Falls back to 870 while there is no goal image, so a verdict can still be placed.
double goalLeft(const Match& m) {
    const auto* goal = m.sprites.goal.get();
    return goal ? goal->x : 870;
}

void resetMultiplier(Scoring& s) {
    Match& m = s.m;
    if (m.state.multiplier > 0) {
        const int shown = std::min(m.state.multiplier, 10);
        if (auto* img = s.hud.multiplierImgArray[static_cast<std::size_t>(shown)].get()) {
            // Each swing is started by the end of the one before, so cancelling the tween ends the
            // whole chain.
            m.runtime.tweens().cancelObject(*img);
            img->alpha = 0;
            img->rotation = 0;
        }
    }
    m.state.multiplier = 0;
    m.state.realMultiplier = 0;
}

namespace {

// Swings for ever by calling itself with the opposite angle. The first move, 0 to 10 degrees,
// takes 500 ms and the later ones, 20 degrees wide, take 1000 ms, which keeps the pace even. The
// chain also ends when the scoring or the image has gone.
void wobble(Weak weak, platform::Ref<Image> ref, double to, double ms, double delay) {
    auto s = weak.get();
    Image* img = ref.get();
    if (!s || !img) return;
    s->scope.to(*img,
                {.rotation = to, .timeMs = ms, .delayMs = delay, .onComplete = [weak, ref, to] {
                     wobble(weak, ref, -to, 1000, 0);
                 }});
}

void showMultiplier(Scoring& s, int previous) {
    Match& m = s.m;
    const int n = m.state.multiplier;
    // The eleventh goal in a row lands here: the multiplier goes back to 10 and that picture keeps
    // swinging. Pictures are therefore looked up for 2 to 10 only, and goal() relies on this cap
    // when it works out the points.
    if (n > 10) {
        m.state.multiplier = 10;
        return;
    }
    if (n < 2) return;
    auto& tweens = m.runtime.tweens();
    if (previous >= 2) {
        if (auto* old = s.hud.multiplierImgArray[static_cast<std::size_t>(previous)].get()) {
            tweens.cancelObject(*old);
            old->alpha = 0;
            old->rotation = 0;
        }
    }
    auto ref = s.hud.multiplierImgArray[static_cast<std::size_t>(n)];
    Image* img = ref.get();
    if (!img) return;
    img->rotation = 0;
    Weak weak = s.ref();
    // Fade in with one full turn, then rest 1000 ms and swing ±10° until stopped.
    s.scope.to(*img, {.rotation = 360, .alpha = 1, .timeMs = 300, .onComplete = [weak, ref] {
                          if (auto* i = ref.get()) i->rotation = 0;
                          wobble(weak, ref, 10, 500, 1000);
                      }});
}

// Only the show; goal() adds the coins. Coin i drops from 50·i ms and rises again from 50·i + 1500
// ms, so the last one, i = 4, falls at 200 ms and is gone at 2200 ms.
void coinBonus(Scoring& s) {
    Match& m = s.m;
    m.play(core::Sound::multiplier5);
    const double top = m.originY() - 100, place = m.originY() + 29;
    for (int i = 0; i < 5; ++i) {
        Image& coin = m.group.newImage("coin.png");
        coin.setPosition(660 + 5 * i, top);
        auto ref = coin.ref<Image>();
        s.scope.to(coin, {.y = place, .rotation = 720, .timeMs = 500, .delayMs = 50.0 * i});
        s.scope.to(coin, {.y = top,
                          .rotation = 0,
                          .timeMs = 500,
                          .delayMs = 50.0 * i + 1500,
                          .onComplete = [ref] {
                              if (auto* c = ref.get()) c->removeSelf();
                          }});
    }
}

void floatingPoints(Scoring& s, int points) {
    Match& m = s.m;
    platform::Text& t = m.group.newText({.text = "+" + std::to_string(points), .size = 40});
    t.setPosition(430, m.hudRow());
    auto ref = t.ref<platform::Text>();
    s.scope.to(t, {.x = 420, .alpha = 0, .timeMs = 2000, .onComplete = [ref] {
                       if (auto* x = ref.get()) x->removeSelf();
                   }});
}

void blackVeil(Scoring& s) {
    Match& m = s.m;
    platform::Rect& veil = m.group.newRect({.fill = {0, 0, 0, 1}});
    veil.holdToScreen(platform::ScreenHold::Cover, 50);  // follows a resized screen
    veil.alpha = 0.8;
    auto ref = veil.ref<platform::Rect>();
    s.scope.to(veil, {.alpha = 0, .timeMs = 1000, .onComplete = [ref] {
                          if (auto* v = ref.get()) v->removeSelf();
                      }});
}

}  // namespace

// The ball's image must exist, which judge() has checked. Setting counted keeps later frames from
// judging the ball again.
void goal(Scoring& s, Ball& b) {
    Match& m = s.m;
    const Image& img = *b.image.get();
    b.toBeRemoved = b.counted = b.countedAsGoal = true;
    if (b.onFire) {
        m.flags.boosterSuccessful = true;
        if (!s.effects.effectRunning("Explosion")) s.effects.startEffect("Explosion", img.x, img.y);
        m.play(core::Sound::explosion);
        blackVeil(s);
    }
    flashJudgement(s, core::langImage("hit", m.state.lang), goalLeft(m) - 80, img.y);

    const int previous = m.state.multiplier;
    ++m.state.multiplier;
    ++m.state.realMultiplier;
    // The uncapped count is used, so the bonus returns at 15 and 20 goals in a row. A fifth goal
    // brings 6 coins: 5 here and the usual one below.
    if (m.state.realMultiplier % 5 == 0) {
        coinBonus(s);
        m.state.coins += 5;
    }
    showMultiplier(s, previous);
    ++m.goalsScored;
    ++m.state.coins;

    // Despite its name, crateTempX holds the ball's horizontal velocity, stored by judge() just
    // before. The multiplier already includes this goal: a vx of 820 on the third in a row pays 80
    // × 3 = 240.
    const int points = goalPoints(m.state.crateTempX.value_or(0), m.state.multiplier);
    m.score += points;
    s.crowd.addMember();
    s.hud.showScore();
    floatingPoints(s, points);
}

void miss(Scoring& s, Ball& b) {
    Match& m = s.m;
    const Image& img = *b.image.get();
    m.play(core::Sound::miss);
    resetMultiplier(s);
    b.toBeRemoved = b.counted = b.countedAsMiss = true;
    const auto* goalImg = m.sprites.goal.get();
    // A ball out on the left or higher than the goal's y gets its verdict at a fixed place,
    // because its own height may be out of view.
    const bool wide = img.x < -16 || (goalImg && img.y < goalImg->y);
    const std::string file = core::langImage("miss", m.state.lang);
    if (wide) {
        flashJudgement(s, file, 480, 270);
    } else {
        flashJudgement(s, file, goalLeft(m) - 80, img.y);
    }
}

void crowdResponse(Scoring& s) {
    Match& m = s.m;
    auto draw = [&m](int lo, int hi) { return m.runtime.random(lo, hi); };
    if (m.state.numOfBallsInLevel > 1) {
        s.crowd.wiggle();
    } else {
        // With useSanta the draw starts at 3, which leaves only wiggle and mixed, never a hop or a
        // wave.
        switch (draw(m.flags.useSanta ? 3 : 1, 4)) {
        case 1:
            s.crowd.hop();
            break;
        case 2:
            if (m.state.noOfGuys < 20) {
                s.crowd.mixed();
            } else {
                s.crowd.wave();
            }
            break;
        case 3:
            s.crowd.wiggle();
            break;
        default:
            s.crowd.mixed();
            break;
        }
    }
    m.play(crowdSound(m.state.noOfGuys, m.state.lastPlayedSoundFile, draw));
}

void judge(Scoring& s) {
    Match& m = s.m;
    const TargetArea& t = s.features.target;
    bool removal = false, scored = false;
    // Nothing in this pass takes a ball out of the list; flags are set and the removal follows
    // below, so the indices hold.
    for (std::size_t i = 0; i < m.balls.size(); ++i) {
        Ball& b = *m.balls[i];
        const Image* img = b.image.get();
        if (!img) continue;
        // Set by the timer that runs 2000 ms after a ball touched the goalie's leg; the ball then
        // goes without having crossed a line.
        if (b.restartLevel.value_or(false)) b.toBeRemoved = true;
        if (!m.isLeaving && m.world) {
            const auto v = m.world->linearVelocity(b.body);
            // Overwritten for each ball, so it must be stored before goal() reads it. While the
            // match is leaving, the last values stay.
            m.state.crateTempX = v.x;
            m.state.crateTempY = v.y;
        }
        if (auto* text = b.crateText.get()) text->setPosition(img->x, img->y - 30);
        const double cx = m.state.crateTempX.value_or(0), cy = m.state.crateTempY.value_or(0);
        // Starts the countdown for a kicked ball lying low and almost still. A countdown of -1
        // means none has started; setting 3 stops the next frame from starting another.
        if (cy > -10 && cy < 10 && img->y > 435 && std::abs(cx) < 100 && b.countdown == -1 &&
            b.wasHitByLeg && !b.doNotCountdown) {
            b.countdown = 3;
            startCountdown(s, b);
        }
        // A ball first has to be seen in the field, which sets doCheckOOB; only a later frame can
        // call it a miss. With the area's left edge at 870, a ball at 860 sets the flag, and at
        // 880 it is a goal between top and bottom and a miss outside them. The goal test comes
        // first, as both share the crossing of that edge.
        if (!b.counted && img->x > t.targetAreaLeft && img->y > t.targetAreaTop &&
            img->y < t.targetAreaBottom) {
            goal(s, b);
            scored = true;
        } else if (!b.counted && !b.doCheckOOB && img->x <= t.targetAreaLeft && img->x > -16) {
            b.doCheckOOB = true;
        } else if (!b.counted && b.doCheckOOB && (img->x > t.targetAreaLeft || img->x < -16)) {
            miss(s, b);
        }
        if (b.toBeRemoved) removal = true;
    }
    if (removal) {
        removeJudgedBalls(s);
        m.timers.cancelGoalieTimers();
        standGoalieIfStaying(m);
    }
    // Runs once per frame, so two goals in the same frame bring one crowd response.
    if (scored) {
        if (auto* tick = s.hud.levelSuccessful.get()) tick->alpha = 1;
        crowdResponse(s);
    }
}

}  // namespace scoring

Scoring::Scoring(Match& match, Parts parts)
    : m(match), hud(parts.hud), crowd(parts.crowd), effects(parts.effects),
      features(parts.features), flow(parts.flow), scope(match.runtime) {}

Scoring::~Scoring() = default;

void Scoring::judgeBalls() {
    scoring::judge(*this);
}

void Scoring::onCollisionGeneric(const platform::PostSolveContact& c) {
    scoring::onCollisionGeneric(*this, c);
}

void Scoring::watchGoal(platform::BodyHandle goal) {
    // The rule captures this and belongs to the scoring's own scope, so it does not outlast the
    // object. The match's contacts must exist by now.
    scope.onPreSolve(
        *m.contacts, goal,
        [this](platform::PreSolveContact& c, const platform::ContactSide& self,
               const platform::ContactSide&) { scoring::goalPreSolve(*this, c, self.element); });
}

// The balls still fading when the match goes are the scoring's to remove.
void Scoring::cleanup() {
    for (auto& b : fading) scoring::destroyBall(m, *b);
    fading.clear();
}

void addLife(Match& m) {
    // Never past the icons there are; the extra life is only offered below the ceiling anyway.
    if (m.lives >= m.state.maxLifes) return;
    ++m.lives;
    // Icons are indexed by the life count itself: going from 2 to 3 lives shows lifeIcons[3].
    if (auto* icon = m.parts->hud.lifeIcons[static_cast<std::size_t>(m.lives)].get())
        icon->alpha = 1;
}

}  // namespace match
