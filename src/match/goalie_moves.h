#pragma once
// The goalie's scripted behaviours. Each runs on the timer object on the goalie's leg
// (`goalieLegTimer`, or `dashTimer` for the dash that asks for it), which the match pauses,
// resumes and cancels. Those that tick use a repeating timer on the
// virtual clock, and a frame that covers several ticks runs them all, so the cycles keep their
// timings whatever the frame rate.
#include <optional>

namespace match {

struct Match;

/// The somersault's tick: its cycle of 4400 ms is 440 ticks.
inline constexpr double kGoalieTickMs = 10;
/// The hops' tick (shuffle and dash), one 60th of a second: their pushes, every tenth tick, were
/// set for that pace. Pushed every 100 ms instead, the goalie gains more upward speed at each
/// push than gravity takes away before the next, and climbs off the top of the screen.
inline constexpr double kGoalieHopTickMs = 1000.0 / 60.0;

/// Jumps now and every 2000 ms of unpaused time: (0, fy) at the leg's top point.
void goalieJump(Match& m, double fy);
/// One push (fx, fy) at the leg's top point.
void goaliePush(Match& m, double fx, double fy);
/// The somersault cycle of 4400 ms with forces at (leg x + dx, leg y + dy); with `noReturn`
/// only the first push happens.
void goalieFlip(Match& m, double fx, double fy, double returnX, double dx, double dy,
                bool noReturn = false);
/// Hops towards `toX` (x 280 leftwards when absent) and stands up once past it.
void goalieShuffle(Match& m, double fx, double fy, std::optional<double> fromX,
                   std::optional<double> toX);
/// Hops left towards `stopX` with the response jump armed; `onDashTimer` runs it on `dashTimer`
/// and leaves `obstacleLegTimerExists` alone.
void goalieDash(Match& m, double stopX, double fx, double fy, bool onDashTimer = false);
/// The answer to the start of a kick: the goalie jumps up and back. Disarms the response.
void goalieResponseJump(Match& m);

}  // namespace match
