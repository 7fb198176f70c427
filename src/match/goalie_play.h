#pragma once
// The goalie: a ragdoll of leg, arm and head held by the shoulder and neck joints, its walking
// copies, its entrance and exit, and standing it up.
#include "platform/physics.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {
class Group;
}

namespace match {

struct Match;

/// One piece of the goalie as made: its image in both looks and its body.
struct GoaliePieceDef {
    const char* myName;
    std::string standardImage, evilImage;
    /// The image hangs from the middle of its top edge (leg, arm) or from its centre (head).
    bool hangsFromTop;
    double offsetY;  // below the goalie's top point
    bool mirrored;
    double density, friction;
};

/// Leg, arm and head, in the order they are made, for a goalie skin.
std::vector<GoaliePieceDef> goaliePieces(const std::string& goalieSkin);

/// The leg's rotation brought into -180..180 by whole turns.
double standUpLegRotation(double rotation);
/// The arm's and the head's: one turn added when below -180.
double standUpPieceRotation(double rotation);

/// Assembles the goalie at (x, y) with its bodies, joints, shadow and landing sound, in the
/// look `useEvilGoalie` asks for; sets `goalie1Exists`.
void createGoalie(Match& m, platform::Group& group, double x, std::optional<double> y = {});
/// A body-less copy of the goalie walking from `fromX` to `toX` in `durationMs`; when it walks
/// in (leftwards) a static strip behind its back pushes balls along. Removed on arrival.
void goalieWalk(Match& m, platform::Group& group, double durationMs, double fromX, double toX,
                std::optional<double> y, const std::string& goalieKind);
/// Brings the goalie on at (toX, y): stands it up there when one is on the field, else walks a
/// copy in and assembles the goalie on arrival. Returns `goalieReadyDelay` in ms.
double goalieEnter(Match& m, platform::Group& group, double entryTimeMs, double fromX, double toX,
                   const std::string& goalieKind, int previousLevel, int newLevel,
                   std::optional<double> y = {});
/// Walks the goalie off to the right and takes it apart. The behaviour timer is left alone.
void goalieLeave(Match& m, platform::Group& group, const std::string& goalieKind);
/// Stands the goalie upright at (x, y) within about 200 ms, mending a broken neck.
void goalieStandUp(Match& m, double x, std::optional<double> y = {});
/// Turns the goalie in place to `rotation` while it moves to x, over `durationMs`.
void goalieTurnTo(Match& m, double x, double durationMs, double rotation);
/// Stands the goalie up where it is when the level asks it to stay at hits and misses.
void standGoalieIfStaying(Match& m);
/// The jump sign under the goalie's feet, fading out in 500 ms.
void showJumpSign(Match& m, double x, double y);

/// The goalie's top point: the leg image's position, where the head sits.
platform::PhysicsVec goalieTop(const Match& m);

}  // namespace match
