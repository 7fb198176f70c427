/*
 * Runs the match's particle effects behind a set of hooks that share one record through a shared
 * pointer. The setup hook fills the record with three groups and a particle kit, and the advance
 * hook then hands the kit the time since the previous frame. Before setup and after cleanup the
 * record has no kit, so emitter lookups come back null and no effect starts. A pause goes through
 * freeze and wake, and wake restarts the frame clock.
 */
#include "match/effects.h"

#include "match/match_effects.h"
#include "match/match_state.h"
#include "platform/particles.h"
#include "platform/runtime.h"

#include <memory>

namespace match {
namespace {

// The groups are held as refs, so toFront skips one that no longer exists.
struct Effects {
    std::unique_ptr<platform::ParticleKit> kit;
    platform::Ref<platform::Group> layer, flames, snow;
    double lastFrame = 0;
    bool ordered = false;

    void toFront(platform::Ref<platform::Group>& g) {
        if (auto* group = g.get()) group->toFront();
    }
    void start(const char* name) {
        if (auto* e = kit ? kit->emitter(name) : nullptr) e->start();
    }
    bool emitting(const char* name) const {
        const auto* e = kit ? kit->emitter(name) : nullptr;
        return e && e->isEmitting();
    }
};

}  // namespace

void installEffects(Match& m) {
    auto fx = std::make_shared<Effects>();
    MatchHooks& h = m.hooks;

    h.setupEffects = [fx, &m] {
        platform::Group& layer = m.group.newGroup();
        platform::Group& flames = m.group.newGroup();
        platform::Group& snow = m.group.newGroup();
        fx->layer = layer.ref<platform::Group>();
        fx->flames = flames.ref<platform::Group>();
        fx->snow = snow.ref<platform::Group>();
        fx->kit = std::make_unique<platform::ParticleKit>(
            layer, static_cast<std::uint32_t>(m.runtime.random(1, 1 << 30)));
        defineMatchEffects(*fx->kit, flames, snow);
        // The clock starts here because lastFrame is 0 until now, and the first update would
        // otherwise count all the time since 0.
        fx->lastFrame = m.runtime.now();
    };
    h.advanceEffects = [fx, &m] {
        if (!fx->kit) return;
        if (!fx->ordered) {
            // The scene is laid out after the effects exist: they go in front of it once.
            fx->ordered = true;
            // The order of the three calls sets the layering: the snow ends on top, the flames
            // under it, the other effects lowest.
            fx->toFront(fx->layer);
            fx->toFront(fx->flames);
            fx->toFront(fx->snow);
        }
        const double now = m.runtime.now();
        fx->kit->update(now - fx->lastFrame);
        fx->lastFrame = now;
    };
    h.freezeEffects = [fx] {
        if (fx->kit) fx->kit->freeze();
    };
    h.wakeEffects = [fx, &m] {
        if (!fx->kit) return;
        fx->kit->wake();
        fx->lastFrame = m.runtime.now();  // the pause does not count
    };
    h.cleanupEffects = [fx] {
        if (fx->kit) fx->kit->clear();
        fx->kit.reset();
    };
    h.startFire = [fx] {
        fx->toFront(fx->flames);
        fx->start("Fire");
    };
    h.stopFire = [fx] {
        if (auto* e = fx->kit ? fx->kit->emitter("Fire") : nullptr) e->stop();
    };
    h.fireRunning = [fx] { return fx->emitting("Fire"); };
    h.placeFire = [fx](double x, double y) {
        // The emitter sits 20 above the point given, the group on it: placeFire(300, 400) puts the
        // emitter at (300, 380) and the flames group at (300, 400).
        if (auto* e = fx->kit ? fx->kit->emitter("Fire") : nullptr) e->moveTo(x, y - 20);
        if (auto* g = fx->flames.get()) g->setPosition(x, y);
    };
    h.startSnow = [fx] {
        fx->toFront(fx->snow);
        fx->start("SnowEmitter");
    };
    h.startEffect = [fx](const std::string& name, double x, double y) {
        auto* e = fx->kit ? fx->kit->emitter(name) : nullptr;
        if (!e) return;
        fx->toFront(fx->layer);
        // Moved before it starts, so that the effect does not begin at its previous place.
        e->moveTo(x, y);
        e->start();
    };
    h.effectRunning = [fx](const std::string& name) { return fx->emitting(name.c_str()); };
}

}  // namespace match
