#pragma once
// The match's main per-frame handler.

namespace match {

struct Match;
struct MatchParts;

/// Head tilt, goalie followers, sorry image, player shadow, goal shake, per-ball work (the fire's
/// target among it), judging.
void mainFrame(Match& m, MatchParts& parts);

/// The goalie shadow's opacity for a hip at legY: 1 - (playerY - legY) / 200, raised to 0.5
/// below 0.5; a goalie so high that the formula turns negative gets the full shadow.
double goalieShadowAlpha(double playerY, double legY);

}  // namespace match
