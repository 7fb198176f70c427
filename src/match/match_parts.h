#pragma once
// The one place where the match's modules (balls, goalie, level scripts, scoring, level features,
// crowd and effects) plug their hooks into a new match.

namespace match {

struct Match;

/// Called once per match, right after its state exists and before anything is made.
void installParts(Match& m);

}  // namespace match
