/*
 * Keeps the books of a push timer that can be paused, as sums on a caller's clock, and works out
 * the shrinking spans of a blinking ball.
 */
#include "match/force_timing.h"

#include "match/match_timers.h"

namespace match {

void forceTimerReset(ForceTimer& t, double periodMs) {
    t.forceTime = t.remainingTime = t.pauseTime = t.elapsedTime = 0;
    t.timerPeriod = periodMs;
}

void forceTimerPushed(ForceTimer& t, double now) {
    t.forceTime = now;
    t.remainingTime = t.pauseTime = t.elapsedTime = 0;
}

void forceTimerPaused(ForceTimer& t, double now, double pendingLeftMs) {
    // Period 2000, push at 1000, pause at 1500: 1500 is left. Resumed at 1800, elapsedTime is 300,
    // and a pause at 2000 leaves 2000 - 1000 + 300 = 1300.
    t.pauseTime = now;
    // Since the last push the period has run for (now - forceTime), less the time spent paused.
    t.remainingTime = t.forceTime != 0 ? t.timerPeriod - (t.pauseTime - t.forceTime) + t.elapsedTime
                                       : pendingLeftMs;
}

double forceTimerResumed(ForceTimer& t, double now) {
    // Call once per pause: a second call would count the same pause again.
    t.elapsedTime += now - t.pauseTime;
    return t.remainingTime;
}

void forceTimerCleared(ForceTimer& t) {
    t.forceTime = t.remainingTime = t.pauseTime = t.elapsedTime = t.timerPeriod = 0;
}

std::vector<double> blinkShownSpans(double period) {
    std::vector<double> spans{kBlinkHiddenMs};
    // Period 100 gives 90, 60, 36, 21.6 and 12.96; the next, 7.776, is dropped. With five hidden
    // spans of 90 the release comes after 670.56 ms.
    for (double d = 0.6 * period; d > 10; d *= 0.6) spans.push_back(d);
    return spans;
}

double blinkReleaseMs(double period) {
    double total = 0;
    for (double shown : blinkShownSpans(period)) total += shown + kBlinkHiddenMs;
    return total;
}

}  // namespace match
