#pragma once
// What the scoring module's files share.
#include "match/match_state.h"

#include <memory>
#include <vector>

namespace match::scoring {

/// The scoring's own state, shared by its hooks. Callbacks that may come late (tween
/// completions, timers outside the match's lists) hold it weakly and do nothing once it is gone.
struct Scoring {
    explicit Scoring(Match& match) : m(match) {}
    Match& m;
    std::weak_ptr<Scoring> self;
    /// Balls taken out of `balls` while they fade out, until they are removed.
    std::vector<std::unique_ptr<Ball>> fading;

    std::weak_ptr<Scoring> weak() const { return self; }
};

Ball* findBall(Scoring& s, platform::BodyHandle body);
Ball* findBall(Scoring& s, const platform::Ref<platform::Image>& image);
/// Everything of a ball but its own image, body and countdown text.
void removePieces(Match& m, Ball& b);
void destroyBall(Match& m, Ball& b);
void resetMultiplier(Match& m);

void judgeBalls(Scoring& s);
void startCountdown(Scoring& s, Ball& b);
void removeJudgedBalls(Scoring& s);
void loseLife(Scoring& s);
void completeLevel(Scoring& s);
void addLife(Scoring& s);

void onCollisionGeneric(Scoring& s, const platform::PostSolveContact& c);
void goalPreSolve(Scoring& s, platform::PreSolveContact& c, int element);

}  // namespace match::scoring
