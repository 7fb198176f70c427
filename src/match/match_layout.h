#pragma once
// The display objects of the match scene, made in their drawing order.
#include "platform/display.h"

#include <string>

namespace match {

struct Match;
struct Hud;
class Crowd;
class Effects;
class KickControl;

/// A new image or text of the match's view at (x, y).
platform::Image& placeImage(Match& m, const std::string& file, double x, double y,
                            double alpha = 1);
platform::Text& placeText(Match& m, platform::TextDef def, double x, double y, double alpha = 1);

/// Background, heads-up band and read-outs, multiplier images, crowd (and the winter's snow),
/// boards.
void makeField(Match& m, Hud& hud, Crowd& crowd, Effects& effects);
/// The goal image and the invisible grass.
void makeGoalAndGrass(Match& m);
/// The walk-in copies, the player shadow, the body-carrying leg, the hidden head and the two
/// visible heads; starts the walk-in.
void makeStriker(Match& m);
/// `sorryImg`, the three invisible leg stops and `evilheadOn`.
void makeStopsAndOverlays(Match& m);
/// Strength bar and booster button of the kick, then `gameoverInter`.
void makeControls(Match& m, KickControl& kick);

}  // namespace match
