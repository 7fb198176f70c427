#pragma once
// Every delayed action of a match, so that the pause sign, a level start and leaving the match
// reach all of them at once.
#include "platform/scope.h"
#include "platform/timers.h"
#include "platform/tween.h"

#include <functional>
#include <vector>

namespace platform {
class Group;
}

namespace match {

/// The pausable periodic push of a hovering ball or of the goalie's leg. The object that pushes
/// installs the four operations (each goalie behaviour installs its own) and keeps the clock
/// readings in the fields; the match only calls the operations.
struct ForceTimer {
    double forceTime = 0;      // clock time of the last push, 0 before the first
    double remainingTime = 0;  // time left to the next push, computed at a pause
    double pauseTime = 0;      // clock time of the current pause
    double elapsedTime = 0;    // time spent paused since the last push
    double timerPeriod = 0;    // ms between pushes
    platform::TimerHandle myTimer;
    /// Alive (balls only; the goalie's leg uses MatchTimers::obstacleLegTimerExists).
    bool timerExists = false;

    std::function<void()> timer;
    /// Stops the pending push and remembers how long it still had to wait.
    std::function<void()> pauseTimer;
    /// Schedules the pending push after exactly the remembered time.
    std::function<void()> resumeTimer;
    /// Stops the pushes for good and clears the alive flag.
    std::function<void()> cancelTimer;
};

/// The step every `pauseTimer` takes: the pending push is stopped and the time it still had to
/// wait is reckoned at now.
void pauseForceTimer(ForceTimer& ft, platform::TimerService& timers, double now);

/// The two timer lists of a match, `matchTimers` and `levelTimers`. An entry is the handle of a
/// pending one-shot timer or, once it has fired, the marker false (an empty handle). Owned by the
/// match scene; the timers themselves live in the runtime's TimerService. With a scope (the
/// scene's) every timer is started through it, so none outlives the scene whatever the lists
/// hold; without one (the lists on their own) they go to the service directly.
class MatchTimers {
public:
    MatchTimers(platform::TimerService& timers, platform::TweenService& tweens,
                platform::Scope* scope = nullptr);
    ~MatchTimers();
    MatchTimers(const MatchTimers&) = delete;
    MatchTimers& operator=(const MatchTimers&) = delete;

    /// A one-shot timer of delayMs; when it fires it runs its action, then markTimerDone.
    platform::TimerHandle addMatchTimer(double delayMs, std::function<void()> action);
    platform::TimerHandle addLevelTimer(double delayMs, std::function<void()> action);
    /// Every entry equal to the handle, in both lists, becomes false.
    void markTimerDone(platform::TimerHandle handle);

    void pauseAllTimers();
    void resumeAllTimers();
    void cancelAllTimers();
    void cancelLevelTimers();
    void pauseGoalieTimers();
    void resumeGoalieTimers();
    void cancelGoalieTimers();
    /// Cancels the tweens in reach (see tweenScope) and nothing else.
    void cancelTweens();

    const std::vector<platform::TimerHandle>& matchTimers() const { return m_matchTimers; }
    const std::vector<platform::TimerHandle>& levelTimers() const { return m_levelTimers; }
    /// Entries of both lists whose timers are still pending.
    std::size_t pendingCount() const;

    /// The goalie's separate repeating timer of one behaviour; unset when none runs. Set by the
    /// goalie; pause, resume and cancel reach it here.
    platform::TimerHandle dashTimer;
    /// True while the force timer on the goalie's leg is alive.
    bool obstacleLegTimerExists = false;
    /// The goalie leg's force timer, set by the goalie while it is assembled; not owned.
    ForceTimer* goalieLeg = nullptr;
    /// The force timers of the balls on the field, in the order of `balls`; set by the match.
    std::function<std::vector<ForceTimer*>()> ballTimers;
    /// The tweens reached by pause, resume and cancel: those of this group's objects (the match's
    /// view), so that nothing outside the match is touched. Unset: every tween of the runtime.
    platform::Group* tweenScope = nullptr;

private:
    using List = std::vector<platform::TimerHandle>;
    platform::TimerHandle add(List& list, double delayMs, std::function<void()> action);
    void pauseList(List& list);
    void resumeList(List& list);
    void cancelList(List& list);
    void forEachBallTimer(const std::function<void(ForceTimer&)>& fn);
    void pauseTweens();
    void resumeTweens();

    platform::TimerService& m_timers;
    platform::TweenService& m_tweens;
    platform::Scope* m_scope;
    List m_matchTimers, m_levelTimers;
};

}  // namespace match
