#pragma once
// The loop's clock: milliseconds since start, advanced only by the loop.
#include <cmath>

namespace platform {

class Clock {
public:
    /// Milliseconds of game time since the program started.
    double now() const { return m_now; }
    void advance(double ms) { m_now += ms; }

private:
    double m_now = 0;
};

/// The length of one frame at 60 frames per second.
inline constexpr double kFrameMs = 1000.0 / 60.0;

/// Whole frames that cover ms, rounded up; the slack keeps 100 ms at 6 frames, not 7.
inline long framesFor(double ms) { return static_cast<long>(std::ceil(ms / kFrameMs - 1e-9)); }

/// Times this close count as equal: summed frame lengths round (60 frames come to 999.99…), and
/// an event due at a frame's time must not slip to the next frame.
inline constexpr double kTimeSlackMs = 1e-3;

}  // namespace platform
