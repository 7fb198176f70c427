/*
 * Keeps the delayed actions of a match within reach, so that they can be paused, resumed or
 * cancelled together. Timers started here enter the match or the level list; when one fires, its
 * entry is only blanked, and the next walk over that list drops it. The goalie's timers and the
 * balls' force timers are kept by their owners and reached through dashTimer, goalieLeg and
 * ballTimers. Tweens are found by walking the display tree below tweenScope.
 */
#include "match/match_timers.h"

#include "match/force_timing.h"
#include "platform/display.h"

#include <memory>
#include <utility>

namespace match {

void pauseForceTimer(ForceTimer& ft, platform::TimerService& timers, double now) {
    // The pause comes before the cancel because its return value goes into the force timer's
    // record; the handle is emptied afterwards, as the cancelled timer can't be resumed.
    forceTimerPaused(ft, now, timers.pause(ft.myTimer));
    timers.cancel(ft.myTimer);
    ft.myTimer = {};
}

using platform::TimerHandle;

MatchTimers::MatchTimers(platform::TimerService& timers, platform::TweenService& tweens,
                         platform::Scope* scope)
    : m_timers(timers), m_tweens(tweens), m_scope(scope) {}

// Works from handles alone: ballTimers and goalieLeg lead to balls and goalie, which a Match
// destroys before its timers.
MatchTimers::~MatchTimers() {
    // The actions point into the match; none may outlive it.
    for (TimerHandle h : m_matchTimers) m_timers.cancel(h);
    for (TimerHandle h : m_levelTimers) m_timers.cancel(h);
    m_timers.cancel(dashTimer);
}

TimerHandle MatchTimers::add(List& list, double delayMs, std::function<void()> action) {
    // The handle is known only once the timer exists; the action reads it when it fires.
    auto self = std::make_shared<TimerHandle>();
    // The entry is marked after the action, so it still holds its handle while the action runs. If
    // the action cancels the list, the entry is gone by then and the marking finds nothing.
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

// Blanks entries instead of erasing them, so positions don't shift. With A, B, C listed and B
// fired, the list is A, empty, C until a pause or resume walk drops the blank.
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
    // The test comes before the decrement: three entries give 2, 1, 0, and an empty list gives no
    // turn, so the unsigned index never wraps inside the body.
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

// Leaves the list empty; blank entries are dropped without a call to the service.
void MatchTimers::cancelList(List& list) {
    for (std::size_t i = list.size(); i-- > 0;) {
        if (list[i]) m_timers.cancel(list[i]);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// The pointers are fetched once for the whole walk, so fn must not remove a ball.
void MatchTimers::forEachBallTimer(const std::function<void(ForceTimer&)>& fn) {
    if (!ballTimers) return;
    for (ForceTimer* t : ballTimers())
        if (t && t->timerExists) fn(*t);
}

void MatchTimers::pauseGoalieTimers() {
    if (dashTimer) m_timers.pause(dashTimer);
    // The flag is tested before the pointer is followed, so a leg whose timer is no longer alive
    // isn't touched.
    if (obstacleLegTimerExists && goalieLeg && goalieLeg->pauseTimer) goalieLeg->pauseTimer();
}

void MatchTimers::resumeGoalieTimers() {
    if (dashTimer) m_timers.resume(dashTimer);
    if (obstacleLegTimerExists && goalieLeg && goalieLeg->resumeTimer) goalieLeg->resumeTimer();
}

void MatchTimers::cancelGoalieTimers() {
    if (dashTimer) {
        m_timers.cancel(dashTimer);
        // Emptied so that a later pause or resume passes over it; a mere pause keeps the handle,
        // which the resume needs.
        dashTimer = {};
    }
    if (obstacleLegTimerExists && goalieLeg && goalieLeg->cancelTimer) goalieLeg->cancelTimer();
}

void MatchTimers::pauseAllTimers() {
    pauseGoalieTimers();
    pauseList(m_matchTimers);
    pauseList(m_levelTimers);
    forEachBallTimer([](ForceTimer& t) {
        if (t.pauseTimer) t.pauseTimer();
    });
    pauseTweens();
}

void MatchTimers::resumeAllTimers() {
    resumeGoalieTimers();
    resumeList(m_matchTimers);
    resumeList(m_levelTimers);
    forEachBallTimer([](ForceTimer& t) {
        if (t.resumeTimer) t.resumeTimer();
    });
    resumeTweens();
}

void MatchTimers::cancelAllTimers() {
    cancelGoalieTimers();
    cancelList(m_matchTimers);
    cancelList(m_levelTimers);
    forEachBallTimer([](ForceTimer& t) {
        if (t.cancelTimer) t.cancelTimer();
    });
    cancelTweens();
}

// Match timers, goalie, balls and tweens carry on.
void MatchTimers::cancelLevelTimers() {
    cancelList(m_levelTimers);
}

// Asks the service about each entry, because the list sizes would also count fired timers not yet
// dropped. The dash timer and the force timers are not included.
std::size_t MatchTimers::pendingCount() const {
    std::size_t n = 0;
    for (const List* list : {&m_matchTimers, &m_levelTimers})
        for (TimerHandle h : *list)
            if (m_timers.isPending(h)) ++n;
    return n;
}

namespace {

// Visits an object before its children, and a removed object ends its branch. The check of the
// kind is what makes the cast to Group valid.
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

// The tree is walked afresh, so objects that joined the view since the pause are visited as well,
// and those taken out of it are not.
void MatchTimers::resumeTweens() {
    if (!tweenScope) return m_tweens.resumeAll();
    forEachObject(*tweenScope, [this](platform::DisplayObject& o) { m_tweens.resumeObject(o); });
}

void MatchTimers::cancelTweens() {
    if (!tweenScope) return m_tweens.cancelAll();
    forEachObject(*tweenScope, [this](platform::DisplayObject& o) { m_tweens.cancelObject(o); });
}

}  // namespace match
