#pragma once
// Every ball the striker can kick enters through here: made with its image, shadow, countdown
// text and body, placed by its throw type and given its first movement.
#include "platform/display.h"
#include "platform/physics.h"

#include <memory>
#include <optional>
#include <string>

namespace match {

struct Ball;
struct Match;

/// The seven throw types a level script names.
inline constexpr const char* kThrowTypes[] = {"pin",
                                              "hoverPhysics",
                                              "throwleft",
                                              "throwFromGoal",
                                              "bigBall",
                                              "falldownNearHead",
                                              "falldownHighAboveHead"};

/// Modes of `blinkThenRelease`: what the release does.
enum class ReleaseMode { Fall = 0, Thrown = 2, Hover = 6 };

/// The optional arguments of `throwBall`: a start position where the type allows one and the
/// throw force.
struct ThrowArgs {
    bool delayed = false;
    std::optional<double> x, y;
    std::optional<double> fx, fy;
};

/// Makes one ball, hidden and not yet in `balls`, with its shadow and countdown text in `group`
/// and its body and contact rules in the match's world. The caller owns it until it hands it to
/// `balls`.
std::unique_ptr<Ball> createBall(Match& m, platform::Group& group, bool big);

/// The level-script action: makes a ball of the throw type, places it, gives it its first
/// movement and appends it to `balls`. An unknown type throws nothing and returns nullptr.
Ball* throwBall(Match& m, platform::Group& group, const std::string& type, const ThrowArgs& args);

/// Holds the ball static while it blinks with ever shorter shown spans, then releases it by the
/// mode. Every wait is a match timer; a ball removed meanwhile is passed by.
void blinkThenRelease(Match& m, Ball& ball, double period, ReleaseMode mode,
                      std::optional<double> fx, std::optional<double> fy);

/// Starts a hovering ball's pushes: one (0, -60) every 2000 ms of unpaused time. Afterwards the
/// ball's `forceTimer` is alive, and its cancel takes the jump signs with it.
void addForceTimer(Match& m, Ball& ball);

/// The goalie throws a ball from its hand: (fx, fy) at (dx, dy) from the ball's centre. Does
/// nothing without a goalie on the field.
void goalieThrow(Match& m, platform::Group& group, double fx, double fy, double dx, double dy);

/// Removes the ball with everything it owns (image, shadow, text, body, pin, signs, burning
/// overlay, force timer, tweens, contact rules) and takes it out of `balls`. Pending timers,
/// tweens and contacts of the ball are then passed by.
void removeBall(Match& m, Ball& ball);

/// The ball whose body this is, or nullptr.
Ball* ballOfBody(Match& m, platform::BodyHandle body);

}  // namespace match
