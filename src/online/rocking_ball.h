#pragma once
// The ball "ball-loading.png" that rocks beside a waiting text: to 360 degrees over 1000 ms and
// back to 0 over 1000 ms (quartic ease-out), again and again, until stopped.
#include "platform/display.h"
#include "platform/scope.h"

namespace online {

class RockingBall {
public:
    /// Makes the ball, hidden, in `parent`; its tweens go through `scope`.
    RockingBall(platform::Scope& scope, platform::Group& parent, double x, double y);

    void start();
    /// Stops the rocking and hides the ball.
    void stop();
    bool isRocking() const { return m_rocking; }
    platform::Image* image() const { return m_ball.get(); }

private:
    void swing(double to);
    platform::Scope& m_scope;
    platform::Ref<platform::Image> m_ball;
    platform::ScopedTween m_tween;
    bool m_rocking = false;
};

}  // namespace online
