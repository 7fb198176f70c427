#pragma once
// The base of the game's screens: what a screen hands to the timers goes through it, so nothing
// it started can run once the screen is gone.
#include <functional>
#include <utility>
#include <vector>

#include "platform/ref.h"
#include "platform/scene.h"
#include "platform/timers.h"

namespace core {

class Screen : public platform::Scene {
public:
    ~Screen() override;

protected:
    /// A one-shot timer owned by the screen: cancelled when the screen is destroyed.
    platform::TimerHandle after(double ms, std::function<void()> fn);
    /// A repeating timer owned by the screen (iterations 0: without end).
    platform::TimerHandle every(double ms, std::function<void()> fn);
    void cancel(platform::TimerHandle& h);

    /// The callback, made harmless once the screen is gone (late answers, tween completions).
    template <class Fn> auto guard(Fn fn) {
        return [token = m_life.token(), fn = std::move(fn)](auto&&... args) {
            if (auto alive = token.lock(); alive && *alive)
                fn(std::forward<decltype(args)>(args)...);
        };
    }

private:
    platform::TimerHandle start(platform::TimerDef def);
    platform::Lifetime m_life;
    std::vector<platform::TimerHandle> m_timers;
};

}  // namespace core
