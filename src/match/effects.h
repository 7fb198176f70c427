#pragma once
// The match's particle effects: the burning ball's fire, the explosion, sparks, sweat and snow.
#include "platform/display.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/scope.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class Runtime;
}

namespace match {

/// The particle kit of one match with the groups it draws into. Owned by the match's parts;
/// its groups are its own pieces, removed with it. Every call before setUp() or after clear()
/// does nothing.
class Effects {
public:
    Effects(platform::Runtime& runtime, platform::Group& view);
    ~Effects();
    Effects(const Effects&) = delete;
    Effects& operator=(const Effects&) = delete;

    /// Makes the groups and the kit with its emitters, all stopped.
    void setUp();
    /// One frame: places the fire on `fireTarget`, then advances the particles by the time since
    /// the last frame.
    void frame();
    /// A pause stops the particles; the time it lasts does not count.
    void freeze();
    void wake();
    /// Removes every particle and the kit (the match goes).
    void clear();

    void startFire();
    void stopFire();
    bool fireRunning() const;
    void startSnow();
    /// Moves "Explosion", "Sparks" or "Sweat" to a point and starts it.
    void startEffect(const std::string& name, double x, double y);
    bool effectRunning(const std::string& name) const;

    /// The point the fire follows: the burning ball, or far off the screen; set by the frame.
    std::optional<platform::PhysicsVec> fireTarget;

private:
    void toFront(platform::Ref<platform::Group>& g);
    void placeFire(double x, double y);

    platform::Runtime& m_runtime;
    platform::Group& m_view;
    platform::Scope m_scope;
    std::unique_ptr<platform::ParticleKit> m_kit;
    platform::Ref<platform::Group> m_layer, m_flames, m_snow;
    double m_lastFrame = 0;
    bool m_ordered = false;
};

}  // namespace match
