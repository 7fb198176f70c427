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

}  // namespace platform
