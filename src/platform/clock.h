#pragma once
// The loop's clock: milliseconds since start, advanced only by the loop.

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

/// Times this close count as equal: summed frame lengths round (60 frames come to 999.99…), and
/// an event due at a frame's time must not slip to the next frame.
inline constexpr double kTimeSlackMs = 1e-3;

}  // namespace platform
