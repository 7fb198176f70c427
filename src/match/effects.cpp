/*
 * Draws the match's particles in three groups, for general effects, flames and snow, and advances
 * them once per frame by the time passed. setUp() makes the kit that the other calls test for, and
 * clear() drops it again.
 */
#include "match/effects.h"

#include "match/match_effects.h"
#include "platform/runtime.h"

namespace match {

Effects::Effects(platform::Runtime& runtime, platform::Group& view)
    : m_runtime(runtime), m_view(view), m_scope(runtime) {}

Effects::~Effects() = default;

void Effects::setUp() {
    platform::Group& layer = m_view.newGroup();
    platform::Group& flames = m_view.newGroup();
    platform::Group& snow = m_view.newGroup();
    m_scope.own(layer);
    m_scope.own(flames);
    m_scope.own(snow);
    m_layer = layer.ref<platform::Group>();
    m_flames = flames.ref<platform::Group>();
    m_snow = snow.ref<platform::Group>();
    m_kit = std::make_unique<platform::ParticleKit>(
        layer, static_cast<std::uint32_t>(m_runtime.random(1, 1 << 30)));
    defineMatchEffects(*m_kit, flames, snow);
    // The first frame's step is counted from here, not from time 0.
    m_lastFrame = m_runtime.now();
}

void Effects::toFront(platform::Ref<platform::Group>& g) {
    if (auto* group = g.get()) group->toFront();
}

void Effects::frame() {
    // The fire moves before the update below, so the particles advance with the emitter already at
    // this frame's target.
    if (fireTarget) placeFire(fireTarget->x, fireTarget->y);
    if (!m_kit) return;
    if (!m_ordered) {
        // The scene is laid out after the effects exist: they go in front of it once.
        m_ordered = true;
        // The order matters: snow is raised last and so ends in front of the flames, and they in
        // front of the other effects.
        toFront(m_layer);
        toFront(m_flames);
        toFront(m_snow);
    }
    const double now = m_runtime.now();
    m_kit->update(now - m_lastFrame);
    m_lastFrame = now;
}

void Effects::freeze() {
    if (m_kit) m_kit->freeze();
}

// With the last frame at 5000 and the wake at 9000, a frame at 9016 advances the particles by 16
// ms, not 4016.
void Effects::wake() {
    if (!m_kit) return;
    m_kit->wake();
    m_lastFrame = m_runtime.now();  // the pause does not count
}

void Effects::clear() {
    if (m_kit) m_kit->clear();
    m_kit.reset();
}

void Effects::startFire() {
    toFront(m_flames);
    if (auto* e = m_kit ? m_kit->emitter("Fire") : nullptr) e->start();
}

void Effects::stopFire() {
    if (auto* e = m_kit ? m_kit->emitter("Fire") : nullptr) e->stop();
}

bool Effects::fireRunning() const {
    return effectRunning("Fire");
}

// The "Fire" emitter goes 20 above the point, the flame group on it.
void Effects::placeFire(double x, double y) {
    if (auto* e = m_kit ? m_kit->emitter("Fire") : nullptr) e->moveTo(x, y - 20);
    if (auto* g = m_flames.get()) g->setPosition(x, y);
}

void Effects::startSnow() {
    toFront(m_snow);
    if (auto* e = m_kit ? m_kit->emitter("SnowEmitter") : nullptr) e->start();
}

void Effects::startEffect(const std::string& name, double x, double y) {
    auto* e = m_kit ? m_kit->emitter(name) : nullptr;
    // An unknown name returns before the group is raised, so the drawing order stays as it was.
    if (!e) return;
    toFront(m_layer);
    e->moveTo(x, y);
    e->start();
}

bool Effects::effectRunning(const std::string& name) const {
    const auto* e = m_kit ? m_kit->emitter(name) : nullptr;
    return e && e->isEmitting();
}

}  // namespace match
