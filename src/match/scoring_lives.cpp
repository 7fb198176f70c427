// How judged balls settle a level: the dead-ball countdown, the fade-out of judged balls, lives
// lost and won, the next level, and the end of the match.
#include "core/loadsave.h"
#include "core/options.h"
#include "match/kick.h"
#include "match/match_parts.h"
#include "match/scoring_internal.h"
#include "platform/runtime.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace match::scoring {
namespace {

using platform::Image;

// The limits differ by axis and by edge: a velocity of (99, 10) still counts as resting, while
// (100, 0) or (0, 11) counts as moving.
bool movesAgain(Match& m, const Ball& b) {
    const auto v = m.world ? m.world->linearVelocity(b.body) : platform::PhysicsVec{};
    return std::abs(v.y) > 10 || std::abs(v.x) >= 100;
}

// One digit of the countdown: shown, faded out over 1000 ms, and then the next step.
void countdownStep(Weak weak, platform::Ref<Image> ballRef, int digit) {
    // Later steps run from a tween's callback, a second after the one before, so the scoring and
    // the ball are looked up anew each time; either may have gone, or the ball may have been
    // judged meanwhile.
    auto s = weak.get();
    if (!s) return;
    Ball* b = findBall(*s, ballRef);
    if (!b || b->toBeRemoved) return;
    Match& m = s->m;
    platform::Text* text = b->crateText.get();
    // The first step, digit 3, skips the speed check. From 2 downwards a ball that has picked up
    // speed drops its countdown and is not judged here.
    if (digit < 3 && movesAgain(m, *b)) {
        b->countdown = -1;
        if (text) m.runtime.tweens().cancelObject(*text);
        return;
    }
    if (digit == 0) {
        if (text) text->setText(" ");
        // The ball must not be touched after the next call: it leaves the match's list there, and
        // without an image it is settled and freed at once.
        b->counted = b->countedAsMiss = b->toBeRemoved = true;
        removeJudgedBalls(*s);
        return;
    }
    b->countdown = digit;
    m.play(core::Sound::countdown);
    if (!text) return;
    text->setText(std::to_string(digit));
    text->alpha = 1;
    // The end of each fade starts the next step: 3 shows at 0 ms, 2 at 1000, 1 at 2000, and at
    // 3000 ms the ball is judged a miss.
    s->scope.to(*text, {.alpha = 0, .timeMs = 1000, .onComplete = [weak, ballRef, digit] {
                            countdownStep(weak, ballRef, digit - 1);
                        }});
}

// A judged ball's fade has ended: it counts, and may settle the level.
void settle(Weak weak, const Ball* ball) {
    auto s = weak.get();
    if (!s) return;
    Match& m = s->m;
    // The pointer serves only as a key to compare; it is not followed until the list shows that
    // the ball is still there.
    auto it = std::find_if(s->fading.begin(), s->fading.end(),
                           [ball](const auto& b) { return b.get() == ball; });
    if (it == s->fading.end()) return;
    // Ownership moves to this local, so the ball stays alive for the counting below and is freed
    // when the function ends.
    std::unique_ptr<Ball> b = std::move(*it);
    s->fading.erase(it);

    MatchStateTable& st = m.state;
    if (b->countedAsGoal) {
        ++st.numOfBallsSuccessful;
    } else {
        resetMultiplier(*s);
        ++st.numOfBallsFailed;
    }
    // This test must come first, since a level of failures alone also meets the sum below. With 3
    // balls, 3 failures cost a life, 2 failures and 1 success complete the level, and 2 failures
    // alone wait for the last ball.
    if (st.numOfBallsFailed == st.numOfBallsInLevel) {
        loseLife(*s);
    } else if (st.numOfBallsFailed + st.numOfBallsSuccessful == st.numOfBallsInLevel) {
        // A successful booster holds the completion back by 1000 ms. With the 200 ms inside
        // completeLevel the next level starts about 1200 ms after this ball settled.
        if (m.flags.boosterSuccessful) {
            m.timers.addMatchTimer(1000, [weak] {
                if (auto s2 = weak.get()) {
                    completeLevel(*s2);
                    ++s2->m.state.levelsCompleted;
                }
            });
        } else {
            completeLevel(*s);
            ++st.levelsCompleted;
        }
    }
    destroyBall(m, *b);
}

void endMatch(Scoring& s) {
    Match& m = s.m;
    auto& tweens = m.runtime.tweens();
    if (auto* bar = m.parts->kick.barStrength.get()) tweens.cancelObject(*bar);
    m.play(core::Sound::whistleEnd);
    if (auto* veil = s.hud.overlayImg.get()) veil->toFront();
    for (auto& b : m.balls) {
        if (b->forceTimer.timerExists) b->forceTimer.cancel();
    }
    // Taken now and copied into the last step, so the overlay gets the values from the moment the
    // match ended.
    const platform::Params params = s.flow.gameOverParams(false);

    // Outside the match's lists, since the match can no longer be paused; in the scoring's
    // scope, so that none acts on a match that has gone.
    auto later = [&s](double ms, std::function<void(Scoring&)> step) {
        s.scope.after(ms, [&s, step = std::move(step)] { step(s); });
    };
    // All four delays count from the call of endMatch, not from each other. The picture slides
    // from 100 to 1400 ms, is hidden at 1450, and the closing overlay follows at 1500.
    later(100, [](Scoring& ss) {
        if (auto* inter = ss.m.sprites.gameoverInter.get()) {
            inter->toFront();
            inter->alpha = 1;
            inter->y = 170;
            ss.scope.to(*inter, {.y = 180, .timeMs = 1300});
        }
    });
    later(1000, [](Scoring& ss) {
        ss.m.showInterstitial();
        if (auto* veil = ss.hud.overlayImg.get()) ss.scope.to(*veil, {.alpha = 0.6, .timeMs = 500});
    });
    later(1450, [](Scoring& ss) {
        Match& mm = ss.m;
        if (auto* inter = mm.sprites.gameoverInter.get()) {
            mm.runtime.tweens().cancelObject(*inter);
            inter->alpha = 0;
            inter->y = 170;
        }
    });
    later(1500, [params](Scoring& ss) {
        Match& mm = ss.m;
        // The record may have changed since the match began (a name given in the menu).
        const core::OptionsRecord options =
            core::loadData(mm.runtime.files(), core::optionsFileName).value_or(mm.options);
        auto& scenes = mm.runtime.scenes();
        if (options.getString("username") == "*none") {
            scenes.showOverlay("name", platform::Transition::fade(500),
                               {{"callingFunction", "level1"}});
        } else {
            scenes.showOverlay("gameover", platform::Transition::fade(500), params);
        }
    });
}

}  // namespace

void startCountdown(Scoring& s, Ball& b) {
    Match& m = s.m;
    if (auto* img = b.image.get()) m.runtime.tweens().cancelObject(*img);
    if (b.toBeRemoved) return;
    countdownStep(s.ref(), b.image, 3);
}

void removeJudgedBalls(Scoring& s) {
    Match& m = s.m;
    double extra = 0;
    for (std::size_t i = 0; i < m.balls.size();) {
        // The index moves on only past balls that stay; erasing one brings the next ball to the
        // same index.
        Ball& b = *m.balls[i];
        if (!b.toBeRemoved) {
            ++i;
            continue;
        }
        if (b.onFire && s.effects.fireRunning()) s.effects.stopFire();
        removePieces(m, b);
        // The extra time adds up within one pass: the first goal fades for 1000 ms, a second for
        // 1500, and a miss after one goal for 1000. Misses ahead of any goal take 500.
        if (b.countedAsGoal) extra += 500;
        // Moving the unique_ptr leaves the ball at the same address, so this key still finds it in
        // the fading list.
        const Ball* key = &b;
        s.fading.push_back(std::move(m.balls[i]));
        m.balls.erase(m.balls.begin() + static_cast<std::ptrdiff_t>(i));
        if (Image* img = key->image.get()) {
            s.scope.to(*img, {.alpha = 0,
                              .timeMs = 500 + extra,
                              .onComplete = [weak = s.ref(), key] { settle(weak, key); }});
        } else {
            settle(s.ref(), key);
        }
    }
}

void loseLife(Scoring& s) {
    Match& m = s.m;
    // With no lives left nothing happens, so a further lost level cannot run endMatch from here
    // again.
    if (m.lives <= 0) return;
    // The icon is picked by the count before the loss: going from 2 lives to 1 hides lifeIcons[2].
    // A count beyond the list hides none.
    if (m.lives < static_cast<int>(s.hud.lifeIcons.size())) {
        if (auto* icon = s.hud.lifeIcons[static_cast<std::size_t>(m.lives)].get()) icon->alpha = 0;
    }
    --m.lives;
    resetMultiplier(s);
    if (m.lives > 0) {
        // The same number as previous and next level means that the level is played again.
        m.timers.addMatchTimer(200, [&s] { s.flow.startLevel(s.m.levelNo, s.m.levelNo); });
    } else {
        endMatch(s);
    }
}

void completeLevel(Scoring& s) {
    Match& m = s.m;
    // The level number rises inside the timer, so for these 200 ms the rest of the match still
    // sees the old one.
    m.timers.addMatchTimer(200, [&s] {
        Match& m = s.m;
        const int previous = m.levelNo;
        ++m.levelNo;
        s.hud.showLevelNumber();
        if (auto* tick = s.hud.levelSuccessful.get()) tick->alpha = 0;
        s.flow.startLevel(previous, m.levelNo);
    });
}

}  // namespace match::scoring
