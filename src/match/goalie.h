#pragma once
// The goalie while it is assembled: its pieces and the owner of them all.
#include "match/match_timers.h"
#include "match/pieces.h"
#include "platform/display.h"
#include "platform/physics.h"

namespace match {

/// The goalie's pieces while it is assembled (`goalie1Exists`): images, bodies, the joints that
/// hold them together, contact rules and the leg's force timer, each made through own() and
/// scope(). Resetting Match::goalie, or remove(), takes them all. Filled by the goalie module.
struct Goalie : PieceOwner {
    explicit Goalie(Match& m) : PieceOwner(m) {}

    platform::Ref<platform::Image> leg, arm, head, shadow;
    platform::BodyHandle legBody, armBody, headBody;
    bool evil = false;  // the look it was made in
    /// The force timer on the leg; its being alive is `obstacleLegTimerExists`.
    ForceTimer legTimer;
};

}  // namespace match
