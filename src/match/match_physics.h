#pragma once
// The match's static bodies (goal, grass, head, leg stops), the striker's leg with its hip, and
// their contact rules.
#include "platform/contact_router.h"
#include "platform/physics.h"

#include <functional>
#include <vector>

namespace match {

struct Match;

using ContactRouter = platform::ContactRouter;

/// The goal's body of five polygons on `sprites.goal`; the scoring watches its contacts.
void makeGoalBody(Match& m);
/// The grass body on `sprites.grass`: category 2, mask 1.
void makeGrassBody(Match& m);
/// The hidden head's static body and the leg's dynamic body.
void makeStrikerBodies(Match& m);
/// The hip joint `myJoint` and the three leg stops, which meet only the leg.
void makeHipAndLegStops(Match& m);

/// The leg's two polygons, relative to its body origin at the hip, for a leg image of height h.
std::vector<platform::ShapeDef> legShapes(double legImageHeight);

}  // namespace match
