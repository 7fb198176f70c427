/*
 * Holds, resumes and cancels the delayed actions of a match together. One-shot actions enter the
 * match or level list through add and blank their entry after firing; the next walk over that list
 * sweeps blanks out. Ball and goalie-leg timers stay with their owners and are looked up through
 * callbacks, while tweens are found by walking the view's display tree. A ForceTimer with pushes
 * chains one-shot timers, each fire scheduling the next, whereas one with ticks leaves the
 * repeating to the service.
 */
#include "match/match_timers.h"

#include "match/force_timing.h"
#include "platform/display.h"

#include <memory>
#include <utility>

namespace match {

// The host must be stored before schedule, which starts the timer through it. A push already
// waiting is not cancelled here, so call this on a timer that is not running.
void ForceTimer::startPushes(const Host& host, double periodMs, std::function<void()> push) {
    m_kind = Kind::Pushes;
    m_host = host;
    m_action = std::move(push);
    forceTimerReset(*this, periodMs);
    schedule(periodMs);
    timerExists = true;
}

platform::TimerHandle ForceTimer::startTicks(const Host& host, double tickMs,
                                             std::function<void()> tick) {
    m_kind = Kind::Ticks;
    m_host = host;
    // Ticks go straight to the repeating timer and never pass through fire, so no push action is
    // kept.
    m_action = {};
    const platform::TimerDef def{.delayMs = tickMs, .iterations = 0, .action = std::move(tick)};
    myTimer = host.scope ? host.scope->start(def).handle() : host.timers->start(def);
    timerExists = true;
    return myTimer;
}

double ForceTimer::now() const {
    return m_host.clock ? m_host.clock->now() : 0;
}

void ForceTimer::schedule(double ms) {
    auto fn = [this] { fire(); };
    myTimer = m_host.scope ? m_host.scope->after(ms, std::move(fn)).handle()
                           : m_host.timers->after(ms, std::move(fn));
}

// The next wait is the full period even after a shortened one: with a period of 1000 ms paused
// after 400, resume waits 600, and this push then schedules 1000 again.
void ForceTimer::fire() {
    if (m_action) m_action();
    forceTimerPushed(*this, now());
    schedule(timerPeriod);
}

void ForceTimer::pause() {
    if (!m_host.timers) return;
    if (m_kind == Kind::Ticks) {
        m_host.timers->pause(myTimer);
        return;
    }
    // The one-shot push goes; resume() schedules a new one for what it still had.
    forceTimerPaused(*this, now(), m_host.timers->pause(myTimer));
    m_host.timers->cancel(myTimer);
    myTimer = {};
}

void ForceTimer::resume() {
    if (!m_host.timers) return;
    if (m_kind == Kind::Ticks) {
        m_host.timers->resume(myTimer);
        return;
    }
    // Expects a pause before it: a push still waiting would run on beside the new one.
    schedule(forceTimerResumed(*this, now()));
}

// The callback stays set, so a second cancel runs it again; reset drops it, but only after its own
// cancel has run it.
void ForceTimer::cancel() {
    if (whenCancelled) whenCancelled();
    timerExists = false;
    forceTimerCleared(*this);
    if (m_host.timers) m_host.timers->cancel(myTimer);
    myTimer = {};
}

void ForceTimer::reset() {
    cancel();
    whenCancelled = {};
    m_action = {};
    m_kind = Kind::Pushes;
}

using platform::TimerHandle;

MatchTimers::MatchTimers(platform::TimerService& timers, platform::TweenService& tweens,
                         platform::Scope* scope)
    : m_timers(timers), m_tweens(tweens), m_scope(scope) {}

// The two callbacks are not used here: Match declares its timers before balls and goalie, so those
// members are already destroyed when this runs.
MatchTimers::~MatchTimers() {
    // The actions point into the match; none may outlive it.
    for (TimerHandle h : m_matchTimers) m_timers.cancel(h);
    for (TimerHandle h : m_levelTimers) m_timers.cancel(h);
    m_timers.cancel(dashTimer);
}

TimerHandle MatchTimers::add(List& list, double delayMs, std::function<void()> action) {
    // The handle is known only once the timer exists; the action reads it when it fires.
    auto self = std::make_shared<TimerHandle>();
    auto fire = [this, self, action = std::move(action)] {
        if (action) action();
        markTimerDone(*self);
    };
    const TimerHandle h = m_scope ? m_scope->after(delayMs, std::move(fire)).handle()
                                  : m_timers.after(delayMs, std::move(fire));
    if (!h) return h;  // the scope has closed: the match is gone
    *self = h;
    list.push_back(h);
    return h;
}

TimerHandle MatchTimers::addMatchTimer(double delayMs, std::function<void()> action) {
    return add(m_matchTimers, delayMs, std::move(action));
}

TimerHandle MatchTimers::addLevelTimer(double delayMs, std::function<void()> action) {
    return add(m_levelTimers, delayMs, std::move(action));
}

// Blanking instead of erasing keeps the other entries in place: A, B, C becomes A, blank, C when B
// fires, and the next pauseList leaves A, C.
void MatchTimers::markTimerDone(TimerHandle handle) {
    for (List* list : {&m_matchTimers, &m_levelTimers})
        for (TimerHandle& entry : *list)
            if (entry == handle) entry = TimerHandle{};
}

// The walks go from the last entry to the first, so removing the current one disturbs none of
// those still to visit. An entry whose pause or resume reports 0 is dropped only when its timer
// is really gone: a timer started while the match was paused still runs and must stay reachable
// by the cancel that leaves the match.
void MatchTimers::pauseList(List& list) {
    // The test reads i before lowering it, so the body sees size - 1 down to 0 and an empty list
    // is skipped despite the unsigned index.
    for (std::size_t i = list.size(); i-- > 0;) {
        TimerHandle h = list[i];
        if (!h || (m_timers.pause(h) == 0 && !m_timers.isPending(h)))
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void MatchTimers::resumeList(List& list) {
    for (std::size_t i = list.size(); i-- > 0;) {
        TimerHandle h = list[i];
        if (!h || (m_timers.resume(h) == 0 && !m_timers.isPending(h)))
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void MatchTimers::cancelList(List& list) {
    for (std::size_t i = list.size(); i-- > 0;) {
        if (list[i]) m_timers.cancel(list[i]);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void MatchTimers::forEachBallTimer(const std::function<void(ForceTimer&)>& fn) {
    if (!ballTimers) return;
    // The pointers lead into the balls, so fn must not remove a ball during the loop. Balls
    // without a live timer are passed over, and a cancel does not run their whenCancelled.
    for (ForceTimer* t : ballTimers())
        if (t && t->timerExists) fn(*t);
}

ForceTimer* MatchTimers::aliveGoalieLeg() const {
    ForceTimer* leg = goalieLeg ? goalieLeg() : nullptr;
    return leg && leg->timerExists ? leg : nullptr;
}

bool MatchTimers::obstacleLegTimerExists() const {
    return aliveGoalieLeg() != nullptr;
}

void MatchTimers::pauseGoalieTimers() {
    if (dashTimer) m_timers.pause(dashTimer);
    if (ForceTimer* leg = aliveGoalieLeg()) leg->pause();
}

void MatchTimers::resumeGoalieTimers() {
    if (dashTimer) m_timers.resume(dashTimer);
    if (ForceTimer* leg = aliveGoalieLeg()) leg->resume();
}

void MatchTimers::cancelGoalieTimers() {
    if (dashTimer) {
        m_timers.cancel(dashTimer);
        // Emptied so that a later pause or resume passes over it instead of using a cancelled
        // handle.
        dashTimer = {};
    }
    if (ForceTimer* leg = aliveGoalieLeg()) leg->cancel();
}

void MatchTimers::pauseAllTimers() {
    pauseGoalieTimers();
    pauseList(m_matchTimers);
    pauseList(m_levelTimers);
    forEachBallTimer([](ForceTimer& t) { t.pause(); });
    pauseTweens();
}

void MatchTimers::resumeAllTimers() {
    resumeGoalieTimers();
    resumeList(m_matchTimers);
    resumeList(m_levelTimers);
    forEachBallTimer([](ForceTimer& t) { t.resume(); });
    resumeTweens();
}

void MatchTimers::cancelAllTimers() {
    cancelGoalieTimers();
    cancelList(m_matchTimers);
    cancelList(m_levelTimers);
    // The balls' whenCancelled callbacks run after both lists are emptied, so a list timer added
    // by one would stay. Tweens go last and include those such a callback starts on objects in
    // reach.
    forEachBallTimer([](ForceTimer& t) { t.cancel(); });
    cancelTweens();
}

void MatchTimers::cancelLevelTimers() {
    cancelList(m_levelTimers);
}

std::size_t MatchTimers::pendingCount() const {
    std::size_t n = 0;
    for (const List* list : {&m_matchTimers, &m_levelTimers})
        for (TimerHandle h : *list)
            if (m_timers.isPending(h)) ++n;
    return n;
}

namespace {

// Visits an object before its children. A removed object ends its branch, and the kind test must
// come before the cast, which is valid for groups only.
template <class Fn> void forEachObject(platform::DisplayObject& obj, const Fn& fn) {
    if (obj.isRemoved()) return;
    fn(obj);
    if (obj.kind() != platform::DisplayKind::Group) return;
    for (platform::DisplayObject* child : static_cast<platform::Group&>(obj).liveChildren())
        forEachObject(*child, fn);
}

}  // namespace

void MatchTimers::pauseTweens() {
    if (!tweenScope) return m_tweens.pauseAll();
    forEachObject(*tweenScope, [this](platform::DisplayObject& o) { m_tweens.pauseObject(o); });
}

void MatchTimers::resumeTweens() {
    if (!tweenScope) return m_tweens.resumeAll();
    forEachObject(*tweenScope, [this](platform::DisplayObject& o) { m_tweens.resumeObject(o); });
}

void MatchTimers::cancelTweens() {
    if (!tweenScope) return m_tweens.cancelAll();
    forEachObject(*tweenScope, [this](platform::DisplayObject& o) { m_tweens.cancelObject(o); });
}

}  // namespace match
