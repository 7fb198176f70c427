#pragma once
// The referee: contacts that matter, goals and misses, the score, multiplier and coins, judged
// balls faded out, and how a level ends (next level, a life lost, or the end of the match).
#include "core/sounds.h"

#include <functional>

namespace match {

struct Match;

/// Points for a goal: 10 times the whole number nearest |vx| / 100 (halves up), at least 10,
/// times the multiplier.
int goalPoints(double vx, int multiplier);

/// The crowd's sound after a goal, by the number of members; `draw` gives whole numbers from an
/// inclusive range; `lastPlayed` is `lastPlayedSoundFile`, updated for the few-member draw.
core::Sound crowdSound(int members, int& lastPlayed, const std::function<int(int, int)>& draw);

/// Sets the hooks `judgeBalls`, `onCollisionGeneric`, `goalPreSolve`, `addLife` and
/// `cleanupScoring`. Its state lives as long as the hooks, that is as long as the match.
void installScoring(Match& m);

}  // namespace match
