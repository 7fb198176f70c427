#pragma once
// The display objects of the match scene, made in their drawing order.
#include <string>

namespace match {

struct Match;

/// Background, heads-up band and read-outs, multiplier images, crowd, boards.
void makeField(Match& m);
/// The goal image and the invisible grass.
void makeGoalAndGrass(Match& m);
/// The walk-in copies, the player shadow, the body-carrying leg, the hidden head and the two
/// visible heads; starts the walk-in.
void makeStriker(Match& m);
/// `sorryImg`, the three invisible leg stops and `evilheadOn`.
void makeStopsAndOverlays(Match& m);
/// Strength bar and booster button, then `gameoverInter`.
void makeControls(Match& m);

/// The level read-out for a level number: above 65 only the word and a blank.
std::string levelText(const std::string& lang, int levelNo);
/// Shows the level number in `levelNoText`, with the infinity sign and the small number above 65.
void showLevelNumber(Match& m);

}  // namespace match
