#pragma once
// One-shot and repeating timers on the loop's virtual clock.
#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

class Clock;

/// Names one timer; carries a generation so a handle to a timer long gone never aliases a new one.
struct TimerHandle {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;  // 0 means "no timer"
    explicit operator bool() const { return generation != 0; }
    bool operator==(const TimerHandle&) const = default;
};

struct TimerDef {
    double delayMs = 0;
    /// How often it fires: 1 for a one-shot timer, n for n times, 0 for a timer that repeats
    /// until cancelled. Each repeat is due one delay after the previous due time.
    int iterations = 1;
    std::function<void()> action;
};

/// Timers fire on the event thread when the loop advances the clock past their due time, in
/// order of due time (ties in order of start). A timer counts from Clock::startTime(): one
/// started by another timer's action counts from the moment that timer was due, so chains keep
/// their sums. A timer started by an action that runs during an advance fires at the earliest in
/// the next advance.
class TimerService {
public:
    explicit TimerService(const Clock& clock);

    TimerHandle start(TimerDef def);
    TimerHandle after(double delayMs, std::function<void()> action) {
        return start({delayMs, 1, std::move(action)});
    }

    /// Stops a running timer; returns the milliseconds it still had to run (at least a tiny
    /// positive amount for a timer that is due but has not fired), or 0 when it has fired, was
    /// cancelled, is already paused or is unknown.
    double pause(TimerHandle h);
    /// Continues a paused timer so that it fires after the milliseconds it had left; returns
    /// them, or 0 when the timer has fired, was cancelled, is not paused or is unknown.
    double resume(TimerHandle h);
    /// Stops a timer for good. Unknown and fired handles are ignored.
    void cancel(TimerHandle h);

    bool isPending(TimerHandle h) const;  // running or paused, not yet fired for the last time
    bool isPaused(TimerHandle h) const;
    std::size_t pendingCount() const;

    /// Fires every timer due at the clock's current time, in due order; a repeating timer fires
    /// as often as it fell due (one with no delay fires once per advance). Called by the loop
    /// once a frame. Actions may start, pause, resume and cancel any timer, themselves included.
    void advance();

private:
    struct Entry {
        std::uint32_t generation = 0;
        bool active = false;
        bool paused = false;
        double due = 0;
        double remaining = 0;  // while paused
        double interval = 0;
        int iterationsLeft = 1;  // 0 = forever
        std::uint64_t order = 0;
        std::function<void()> action;
    };
    Entry* find(TimerHandle h);
    const Entry* find(TimerHandle h) const;
    void release(std::uint32_t slot);
    /// The due timer that fires next in this advance, or -1.
    long nextDue(double now) const;
    void fire(std::uint32_t slot);

    const Clock& m_clock;
    std::vector<Entry> m_entries;
    std::vector<std::uint32_t> m_free;
    std::uint64_t m_nextOrder = 1;
    std::uint64_t m_advanceLimit = 0;  // orders from here on wait for the next advance
};

}  // namespace platform
