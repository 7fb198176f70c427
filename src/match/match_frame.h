#pragma once
// The match's two per-frame handlers.

namespace match {

struct Match;

/// Effects: places the fire on its target, then advances the particle effects by one frame.
void effectsFrame(Match& m);
/// Head tilt, goalie followers, sorry image, player shadow, goal shake, per-ball work, judging.
void mainFrame(Match& m);

/// The goalie shadow's opacity for a hip at legY: 1 - (playerY - legY) / 200, raised to 0.5
/// below 0.5; a goalie so high that the formula turns negative gets the full shadow.
double goalieShadowAlpha(double playerY, double legY);

}  // namespace match
