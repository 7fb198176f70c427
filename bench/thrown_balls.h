#pragma once
// The six balls the match benchmarks keep in flight.
#include "platform/physics.h"

#include <vector>

namespace bench {

inline constexpr int kBalls = 6;
inline constexpr int kFlightFrames = 60;  // balls are thrown again after this many frames

/// Puts the balls back in a row above the field and throws them up, fanned out across it.
inline void throwBalls(platform::PhysicsWorld& w, const std::vector<platform::BodyHandle>& balls) {
    for (std::size_t i = 0; i < balls.size(); ++i) {
        w.setTransform(balls[i], 200.0 + 90 * i, 80.0 + 40 * i, 0);
        w.setLinearVelocity(balls[i], -250.0 + 150 * i, -350.0);
    }
}

}  // namespace bench
