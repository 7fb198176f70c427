#pragma once
// What the scoring module's files share.
#include "match/crowd.h"
#include "match/effects.h"
#include "match/hud.h"
#include "match/level_features.h"
#include "match/match_state.h"
#include "match/scoring.h"

namespace match::scoring {

using Weak = platform::Ref<Scoring>;

Ball* findBall(Scoring& s, platform::BodyHandle body);
Ball* findBall(Scoring& s, const platform::Ref<platform::Image>& image);
/// Everything of a ball but its own image, body and countdown text.
void removePieces(Match& m, Ball& b);
void destroyBall(Match& m, Ball& b);
void resetMultiplier(Scoring& s);

void startCountdown(Scoring& s, Ball& b);
void removeJudgedBalls(Scoring& s);
void loseLife(Scoring& s);
void completeLevel(Scoring& s);

void onCollisionGeneric(Scoring& s, const platform::PostSolveContact& c);
void goalPreSolve(Scoring& s, platform::PreSolveContact& c, int element);

}  // namespace match::scoring
