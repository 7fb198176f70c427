#pragma once
// The clock arithmetic shared by the force timers of hovering balls and of the jumping goalie,
// and the blink schedule of a delayed throw: plain functions, so the sums can be checked alone.
#include <vector>

namespace match {

class ForceTimer;

/// A fresh timer before its first push: every time 0, `timerPeriod` the given period.
void forceTimerReset(ForceTimer& t, double periodMs);
/// A push at `now`: `forceTime` is now, the other three times 0.
void forceTimerPushed(ForceTimer& t, double now);
/// ForceTimer::pause's reckoning at `now`. `pendingLeftMs` is what the pending one-shot timer still
/// had; it is the answer only before the first push, when `forceTime` is still 0.
void forceTimerPaused(ForceTimer& t, double now, double pendingLeftMs);
/// ForceTimer::resume's: the paused span joins `elapsedTime`; returns the wait until the next push.
double forceTimerResumed(ForceTimer& t, double now);
/// ForceTimer::cancel's: every time and the period 0.
void forceTimerCleared(ForceTimer& t);

/// Ms hidden after each shown span of a blinking ball.
inline constexpr double kBlinkHiddenMs = 90;
/// The spans a delayed ball is shown while it blinks before its release, for the period p:
/// 90 first, then 0.6 p, 0.6 of that, ... while above 10.
std::vector<double> blinkShownSpans(double period);
/// Ms from the call to the release: every shown span plus the hidden span after it.
double blinkReleaseMs(double period);

}  // namespace match
