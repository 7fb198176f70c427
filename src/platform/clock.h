#pragma once
// The loop's clock: milliseconds since start, advanced only by the loop.
#include <cmath>

namespace platform {

class Clock {
public:
    /// Milliseconds of game time since the program started.
    double now() const { return m_now; }
    void advance(double ms) { m_now += ms; }

    /// Where a timer or tween started now counts from: while a timer's action or a tween's
    /// completion runs, the moment that event was due, which may lie up to a frame back;
    /// otherwise now. So a chain of waits keeps its sum instead of each link rounding up to the
    /// next frame.
    double startTime() const { return m_eventDepth > 0 ? m_eventTime : m_now; }

    /// Marks an event due at `dueMs` as running, for as long as it lives. Nests.
    class Event {
    public:
        Event(const Clock& clock, double dueMs) : m_clock(clock), m_outerTime(clock.m_eventTime) {
            m_clock.m_eventTime = dueMs < m_clock.m_now ? dueMs : m_clock.m_now;
            ++m_clock.m_eventDepth;
        }
        ~Event() {
            --m_clock.m_eventDepth;
            m_clock.m_eventTime = m_outerTime;
        }
        Event(const Event&) = delete;
        Event& operator=(const Event&) = delete;

    private:
        const Clock& m_clock;
        double m_outerTime;
    };

private:
    double m_now = 0;
    // Which event is running is not the time itself: the services that fire events hold the
    // clock read-only.
    mutable double m_eventTime = 0;
    mutable int m_eventDepth = 0;
};

/// The length of one frame at 60 frames per second.
inline constexpr double kFrameMs = 1000.0 / 60.0;

/// Whole frames that cover ms, rounded up; the slack keeps 100 ms at 6 frames, not 7.
inline long framesFor(double ms) {
    return static_cast<long>(std::ceil(ms / kFrameMs - 1e-9));
}

/// Times this close count as equal: summed frame lengths round (60 frames come to 999.99…), and
/// an event due at a frame's time must not slip to the next frame.
inline constexpr double kTimeSlackMs = 1e-3;

}  // namespace platform
