#pragma once
// The match actions of balls, goalie and level features by their names, with named arguments:
// the entry a table-driven level script and the driver's `call` use.
#include "platform/value.h"

#include <optional>
#include <string>
#include <vector>

namespace match {

struct Match;

/// Runs one action on the match's view. Returns nullopt when the name is not an action; a
/// missing optional argument takes the action's default; `setMatchFlag` with a name it cannot
/// set throws std::invalid_argument. Actions with a result (`goalieEnter`
/// gives `goalieReadyDelay`) return it; the others return true.
///
///   throwBall {type, delayed?, x?, y?, fx?, fy?}     goalieThrow {fx, fy, dx?, dy?}
///   goalieEnter {entryTime, fromX, toX, kind?, previousLevel?, newLevel?, y?}
///   goalieLeave {kind?}   goalieStandUp {x, y?}   goalieTurnTo {x, duration, rotation}
///   goalieJump {fy}   goaliePush {fx, fy}   goalieFlip {fx, fy, returnX, dx?, dy?, noReturn?}
///   goalieShuffle {fx, fy, fromX?, toX?}   goalieDash {stopX, fx, fy, dashTimer?}
///   goalieResponseJump {}   standGoalieIfStaying {}
///   setFullGoalTarget {}   setTargetArrows {pattern: nine of G or R}   removeTargetArrows {}
///   knockArrowsAway {}   placeStone {x, height?}   offerExtraLife {x, y}   announceMultiball {}
///   setMatchFlag {name, value}: useEvilGoalie, goalieStaysAtHitMiss, enableResponseAction
std::optional<platform::Value> runMatchAction(Match& m, const std::string& name,
                                              const platform::Params& args);

/// Every action name, for listings.
const std::vector<std::string>& matchActionNames();

}  // namespace match
