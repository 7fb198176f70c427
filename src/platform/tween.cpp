/*
 * Animates numeric fields of display objects over time. A new tween takes a slot in m_entries and
 * records a start and end value for each field it moves, either at once or when its delay has run
 * out. advance() then works in two passes: the first writes the current values and marks tweens
 * that have reached their end, the second frees those and runs their callbacks. Calls from outside
 * name a tween by slot and generation, since slots are reused.
 */
#include "tween.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "clock.h"
#include "display.h"
#include "slots.h"

namespace platform {

namespace {

// The animatable properties, in one order for the definition and the object.
constexpr std::optional<double> TweenDef::*kDefFields[] = {
    &TweenDef::x,        &TweenDef::y,     &TweenDef::xScale, &TweenDef::yScale,
    &TweenDef::rotation, &TweenDef::alpha, &TweenDef::width,  &TweenDef::height,
};
constexpr double DisplayObject::*kObjectFields[] = {
    &DisplayObject::x,        &DisplayObject::y,     &DisplayObject::xScale, &DisplayObject::yScale,
    &DisplayObject::rotation, &DisplayObject::alpha, &DisplayObject::width,  &DisplayObject::height,
};
// Prop::which indexes both tables, so a new property goes into both at the same position; this
// count comes from the first table alone.
constexpr int kFieldCount = static_cast<int>(std::size(kDefFields));

}  // namespace

TweenService::TweenService(const Clock& clock) : m_clock(clock) {}

TweenHandle TweenService::to(DisplayObject& obj, TweenDef def) {
    return add(obj, std::move(def), false);
}

TweenHandle TweenService::from(DisplayObject& obj, TweenDef def) {
    return add(obj, std::move(def), true);
}

TweenHandle TweenService::add(DisplayObject& obj, TweenDef def, bool isFrom) {
    const std::uint32_t slot = acquireSlot(m_entries, m_free);
    Entry& e = m_entries[slot];
    e.started = false;
    e.paused = false;
    e.finished = false;
    e.isFrom = isFrom;
    e.order = m_nextOrder++;
    // A negative delay counts as none. Started from an event due at 1000 but handled at 1016, a
    // delay of 100 ends at 1100, not 1116.
    e.startTime = m_clock.startTime() + std::max(def.delayMs, 0.0);
    e.pausedAt = 0;
    e.target = obj.ref();
    e.targetKey = &obj;
    e.def = std::move(def);
    e.props.clear();
    if (isFrom) {
        // The object jumps to the given values now and animates back to what it had.
        for (int i = 0; i < kFieldCount; ++i) {
            const auto& given = e.def.*kDefFields[i];
            if (!given) continue;
            double& field = obj.*kObjectFields[i];
            // The current value is stored as the end before the field is overwritten: with 40 on
            // the object and 0 given, the tween runs from 0 to 40, and the object shows 0 during
            // any delay.
            e.props.push_back({i, *given, field});
            field = *given;
        }
        // Keeps apply() from calling begin(), which would append a second set of props running the
        // other way.
        e.started = true;
    } else if (e.startTime <= m_clock.now() + kTimeSlackMs) {
        // Without a delay the start values are read here, so changes the caller makes to the
        // object before the next advance do not shift them.
        begin(e);
    }
    return {slot, e.generation};
}

// Appends to props, so it may run only once per tween.
void TweenService::begin(Entry& e) {
    DisplayObject* obj = e.target.get();
    if (!obj) return;
    for (int i = 0; i < kFieldCount; ++i) {
        const auto& given = e.def.*kDefFields[i];
        if (given) e.props.push_back({i, obj->*kObjectFields[i], *given});
    }
    e.started = true;
}

TweenService::Entry* TweenService::find(TweenHandle h) {
    return findSlot(m_entries, h);
}

const TweenService::Entry* TweenService::find(TweenHandle h) const {
    return const_cast<TweenService*>(this)->find(h);
}

// Resetting def destroys onComplete without running it and puts timeMs back to its default, so
// whatever is still needed must be taken out first.
void TweenService::release(std::uint32_t slot) {
    Entry& e = m_entries[slot];
    e.active = false;
    e.finished = false;
    e.paused = false;
    e.target.reset();
    e.targetKey = nullptr;
    e.def = {};
    e.props.clear();
    m_free.push_back(slot);
}

void TweenService::pause(TweenHandle h) {
    Entry* e = find(h);
    if (!e || e->paused || e->finished) return;
    e->paused = true;
    e->pausedAt = m_clock.now();
}

void TweenService::resume(TweenHandle h) {
    Entry* e = find(h);
    if (!e || !e->paused) return;
    e->paused = false;
    // Started at 1000, paused at 1200 and resumed at 1500, it now starts at 1300, so 200 ms have
    // still elapsed.
    e->startTime += m_clock.now() - e->pausedAt;  // the paused time does not count, delay or not
}

void TweenService::cancel(TweenHandle h) {
    if (find(h)) release(h.slot);
}

template <class Fn> void TweenService::forObject(const DisplayObject& obj, Fn fn) {
    for (std::uint32_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        // A freed object's address may be reused: the live reference decides.
        if (e.active && e.targetKey == &obj && e.target.get() == &obj)
            fn(TweenHandle{i, e.generation});
    }
}

void TweenService::pauseObject(const DisplayObject& obj) {
    forObject(obj, [this](TweenHandle h) { pause(h); });
}

void TweenService::resumeObject(const DisplayObject& obj) {
    forObject(obj, [this](TweenHandle h) { resume(h); });
}

void TweenService::cancelObject(const DisplayObject& obj) {
    forObject(obj, [this](TweenHandle h) { cancel(h); });
}

void TweenService::pauseAll() {
    for (std::uint32_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].active) pause({i, m_entries[i].generation});
}

void TweenService::resumeAll() {
    for (std::uint32_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].active) resume({i, m_entries[i].generation});
}

void TweenService::cancelAll() {
    for (std::uint32_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].active) release(i);
}

bool TweenService::isRunning(TweenHandle h) const {
    const Entry* e = find(h);
    return e && !e->paused && !e->finished;
}

bool TweenService::isPaused(TweenHandle h) const {
    const Entry* e = find(h);
    return e && e->paused;
}

std::size_t TweenService::activeCount() const {
    auto live = [](const Entry& e) { return e.active && !e.finished; };
    return static_cast<std::size_t>(std::count_if(m_entries.begin(), m_entries.end(), live));
}

// The caller must have checked that the target is alive.
bool TweenService::apply(Entry& e, double now) {
    if (now + kTimeSlackMs < e.startTime) return false;
    if (!e.started) begin(e);
    DisplayObject& obj = *e.target.get();
    const double elapsed = now - e.startTime;
    // Writing the stored end avoids rounding from the interpolation, and a tween with zero timeMs
    // finishes here before the division below.
    if (elapsed + kTimeSlackMs >= e.def.timeMs) {
        for (const Prop& p : e.props) obj.*kObjectFields[p.which] = p.end;
        return true;
    }
    const double k = ease(e.def.easing, elapsed / e.def.timeMs);
    // From 40 to 100 with k at 0.25 gives 55.
    for (const Prop& p : e.props) obj.*kObjectFields[p.which] = p.start + (p.end - p.start) * k;
    return false;
}

void TweenService::advance() {
    const double now = m_clock.now();
    // Callbacks wait for the second pass because a new tween may grow m_entries and invalidate the
    // reference held in the loop. Order comes first in the pair, as reused slots do not follow
    // creation order.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> done;
    for (std::uint32_t i = 0; i < m_entries.size(); ++i) {
        Entry& e = m_entries[i];
        if (!e.active || e.finished) continue;
        if (!e.target.get()) {
            release(i);  // paused or not: its object is gone
            continue;
        }
        if (!e.paused && apply(e, now)) {
            e.finished = true;
            done.emplace_back(e.order, i);
        }
    }
    std::sort(done.begin(), done.end());
    for (const auto& [order, slot] : done) {
        Entry& e = m_entries[slot];
        // An earlier completion may have cancelled this one (and the slot been reused).
        if (!e.active || !e.finished || e.order != order) continue;
        auto onComplete = std::move(e.def.onComplete);
        const double end = e.startTime + e.def.timeMs;
        release(slot);
        // A tween started by the callback counts from this end time rather than from the frame, so
        // chained tweens do not drift.
        const Clock::Event event(m_clock, end);
        if (onComplete) onComplete();
    }
}

}  // namespace platform
