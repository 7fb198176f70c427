#pragma once
// Every delayed action of a match, so that the pause sign, a level start and leaving the match
// reach all of them at once.
#include "platform/clock.h"
#include "platform/scope.h"
#include "platform/timers.h"
#include "platform/tween.h"

#include <functional>
#include <vector>

namespace platform {
class Group;
}

namespace match {

/// The pausable timer of a hovering ball's pushes or of a goalie behaviour on its leg. It runs in
/// one of two ways: pushes every period of unpaused time (a one-shot timer per push, so a pause
/// keeps what the period still had, reckoned from the clock readings below), or a behaviour that
/// ticks on a repeating timer, which pause and resume hold as it is. Owned by its ball or the
/// goalie, whose scope its timer is started through, so the timer never outlives the owner.
class ForceTimer {
public:
    /// Where the timer runs: the service, its clock and the owner's scope (none: the service
    /// directly).
    struct Host {
        platform::TimerService* timers = nullptr;
        const platform::Clock* clock = nullptr;
        platform::Scope* scope = nullptr;
    };

    ForceTimer() = default;
    ForceTimer(const ForceTimer&) = delete;
    ForceTimer& operator=(const ForceTimer&) = delete;

    /// `push` every `periodMs` of unpaused time, the first one period from now; the readings are
    /// reset and then taken at each push.
    void startPushes(const Host& host, double periodMs, std::function<void()> push);
    /// `tick` every `tickMs` until cancelled; returns the timer's handle.
    platform::TimerHandle startTicks(const Host& host, double tickMs, std::function<void()> tick);
    /// Stops the pending push or tick, remembering how long it still had to wait.
    void pause();
    /// Goes on after exactly the remembered wait.
    void resume();
    /// Stops for good: `whenCancelled` first, then the timer, the alive flag and the readings.
    void cancel();
    /// cancel(), and back to a timer that never ran.
    void reset();

    /// Run by every cancel(), before the timer stops (a ball's jump signs go with it).
    std::function<void()> whenCancelled;

    double forceTime = 0;      // clock time of the last push, 0 before the first
    double remainingTime = 0;  // time left to the next push, computed at a pause
    double pauseTime = 0;      // clock time of the current pause
    double elapsedTime = 0;    // time spent paused since the last push
    double timerPeriod = 0;    // ms between pushes
    platform::TimerHandle myTimer;
    /// Alive: started and not yet cancelled. The goalie leg's is `obstacleLegTimerExists`.
    bool timerExists = false;

private:
    enum class Kind { Pushes, Ticks };
    void schedule(double ms);
    void fire();
    double now() const;

    Kind m_kind = Kind::Pushes;
    Host m_host;
    std::function<void()> m_action;
};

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
    bool obstacleLegTimerExists() const;
    /// The goalie leg's force timer, reached through the goalie while it is assembled, else
    /// nullptr; set by the match.
    std::function<ForceTimer*()> goalieLeg;
    /// The force timers of the balls on the field, in the order of `balls`; set by the match.
    std::function<std::vector<ForceTimer*>()> ballTimers;
    /// The tweens reached by pause, resume and cancel: those of this group's objects (the match's
    /// view), so that nothing outside the match is touched. Unset: every tween of the runtime.
    platform::Group* tweenScope = nullptr;

private:
    using List = std::vector<platform::TimerHandle>;
    ForceTimer* aliveGoalieLeg() const;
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
