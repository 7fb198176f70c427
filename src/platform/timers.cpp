#include "timers.h"

#include <algorithm>
#include <utility>

#include "clock.h"
#include "slots.h"

namespace platform {

namespace {
// What pause reports for a timer that is due but has not fired yet: it must read as "pending",
// and once resumed it is due again in the next advance.
constexpr double kDueRemainder = 2 * kTimeSlackMs;
}  // namespace

TimerService::TimerService(const Clock& clock) : m_clock(clock) {}

TimerHandle TimerService::start(TimerDef def) {
    const std::uint32_t slot = acquireSlot(m_entries, m_free);
    Entry& e = m_entries[slot];
    e.paused = false;
    e.interval = std::max(def.delayMs, 0.0);
    e.due = m_clock.startTime() + e.interval;
    e.remaining = 0;
    e.iterationsLeft = std::max(def.iterations, 0);
    e.order = m_nextOrder++;
    e.action = std::move(def.action);
    return {slot, e.generation};
}

TimerService::Entry* TimerService::find(TimerHandle h) {
    return findSlot(m_entries, h);
}

const TimerService::Entry* TimerService::find(TimerHandle h) const {
    return const_cast<TimerService*>(this)->find(h);
}

void TimerService::release(std::uint32_t slot) {
    Entry& e = m_entries[slot];
    e.active = false;
    e.paused = false;
    e.action = nullptr;
    m_free.push_back(slot);
}

double TimerService::pause(TimerHandle h) {
    Entry* e = find(h);
    if (!e || e->paused) return 0;
    e->paused = true;
    const double left = e->due - m_clock.now();
    e->remaining = left <= kTimeSlackMs ? kDueRemainder : left;
    return e->remaining;
}

double TimerService::resume(TimerHandle h) {
    Entry* e = find(h);
    if (!e || !e->paused) return 0;
    e->paused = false;
    e->due = m_clock.now() + e->remaining;
    return e->remaining;
}

void TimerService::cancel(TimerHandle h) {
    if (find(h)) release(h.slot);
}

bool TimerService::isPending(TimerHandle h) const {
    return find(h) != nullptr;
}

bool TimerService::isPaused(TimerHandle h) const {
    const Entry* e = find(h);
    return e && e->paused;
}

std::size_t TimerService::pendingCount() const {
    return static_cast<std::size_t>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.active; }));
}

long TimerService::nextDue(double now) const {
    long best = -1;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        if (!e.active || e.paused || e.due > now + kTimeSlackMs || e.order >= m_advanceLimit)
            continue;
        if (best < 0) {
            best = static_cast<long>(i);
            continue;
        }
        const Entry& b = m_entries[static_cast<std::size_t>(best)];
        if (e.due < b.due || (e.due == b.due && e.order < b.order)) best = static_cast<long>(i);
    }
    return best;
}

void TimerService::fire(std::uint32_t slot) {
    Entry& e = m_entries[slot];
    // The action runs from a local: it may cancel its own timer or start new ones, which can
    // reuse this slot or grow the table.
    std::function<void()> action = std::move(e.action);
    const Clock::Event event(m_clock, e.due);
    bool last = e.iterationsLeft == 1;
    if (last) {
        release(slot);
        if (action) action();
        return;
    }
    if (e.iterationsLeft > 1) --e.iterationsLeft;
    e.due += e.interval;
    // With no interval it would never stop falling due: it goes again in the next advance.
    if (e.interval <= 0) e.order = m_nextOrder++;
    TimerHandle self{slot, e.generation};
    if (action) action();
    if (Entry* again = find(self)) again->action = std::move(action);
}

void TimerService::advance() {
    const double now = m_clock.now();
    const std::uint64_t outerLimit = m_advanceLimit;
    m_advanceLimit = m_nextOrder;
    for (long i = nextDue(now); i >= 0; i = nextDue(now)) fire(static_cast<std::uint32_t>(i));
    m_advanceLimit = outerLimit;
}

}  // namespace platform
