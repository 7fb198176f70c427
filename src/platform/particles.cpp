#include "particles.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>

namespace platform {

struct ParticleKit::Attached {
    ParticleTypeDef type;
    double perSecond = 0, durationMs = 0, delayMs = 0;
    double elapsed = 0;  // since the emitter started
    double owed = 0;     // particles due but not yet emitted
};

struct ParticleKit::Emitter {
    EmitterDef def;
    std::deque<Attached> types;  // particles point at their type: no moves
    bool running = false;
};

ParticleKit::ParticleKit(Group& layer, std::function<int(int, int)> random)
    : m_layer(layer), m_random(std::move(random)) {}

ParticleKit::~ParticleKit() {
    cleanup();
}

void ParticleKit::newEmitter(EmitterDef def) {
    auto e = std::make_unique<Emitter>();
    e->def = std::move(def);
    m_emitters.push_back(std::move(e));
}

void ParticleKit::attach(const std::string& emitter, ParticleTypeDef type, double perSecond,
                         double durationMs, double delayMs) {
    if (Emitter* e = find(emitter))
        e->types.push_back({std::move(type), perSecond, durationMs, delayMs});
}

void ParticleKit::start(const std::string& emitter) {
    if (Emitter* e = find(emitter)) {
        e->running = true;
        for (Attached& a : e->types) a.elapsed = a.owed = 0;
    }
}

void ParticleKit::stop(const std::string& emitter) {
    if (Emitter* e = find(emitter)) e->running = false;
}

void ParticleKit::move(const std::string& emitter, double x, double y) {
    if (Emitter* e = find(emitter)) e->def.x = x, e->def.y = y;
}

bool ParticleKit::isRunning(const std::string& emitter) const {
    const Emitter* e = find(emitter);
    return e && e->running;
}

double ParticleKit::vary(double base, double variation) {
    // Whole-number draws in thousandths keep the spread even and the run replayable.
    return base + variation * (m_random(-1000, 1000) / 1000.0);
}

void ParticleKit::emit(const Emitter& e, const Attached& a) {
    const ParticleTypeDef& t = a.type;
    Image& img = m_layer.newImage(t.image);
    img.width = t.width;
    img.height = t.height;
    img.blend = t.blend;
    img.alpha = std::clamp(t.alpha, 0.0, 1.0);
    const double along = vary(0, t.lineSpread);
    const double lineAngle = (e.def.direction + 90) * std::numbers::pi / 180;
    img.setPosition(e.def.x + along * std::sin(lineAngle), e.def.y - along * std::cos(lineAngle));
    img.setScale(std::max(0.0, vary(t.scale, t.scaleVariation)));
    const double dir = vary(e.def.direction, t.directionVariation) * std::numbers::pi / 180;
    const double speed = std::max(0.0, vary(t.speed, t.speedVariation));
    m_particles.push_back(
        {img.ref<Image>(), &t, speed * std::sin(dir), -speed * std::cos(dir), 0, t.scaleSpeed});
}

void ParticleKit::advance(double ms) {
    if (m_frozen || ms <= 0) return;
    const double dt = ms / 1000;
    for (auto& e : m_emitters) {
        if (!e->running) continue;
        for (Attached& a : e->types) {
            a.elapsed += ms;
            if (a.elapsed > a.delayMs + a.durationMs && e->def.loop) a.elapsed = a.delayMs;
            if (a.elapsed <= a.delayMs || a.elapsed > a.delayMs + a.durationMs) continue;
            a.owed += a.perSecond * dt;
            for (; a.owed >= 1; a.owed -= 1) emit(*e, a);
        }
    }
    for (Particle& p : m_particles) {
        Image* img = p.image.get();
        if (!img) continue;
        const ParticleTypeDef& t = *p.type;
        p.age += ms;
        p.vy += t.weight * kGravity * dt;
        img->x += p.vx * dt;
        img->y += p.vy * dt;
        img->rotation += t.turnSpeed * dt;
        img->setScale(std::max(0.0, img->xScale + p.scaleRate * dt));
        double alpha = img->alpha;
        if (p.age >= t.fadeOutDelayMs && t.fadeOutSpeed > 0)
            alpha -= t.fadeOutSpeed * dt;
        else
            alpha += t.fadeInSpeed * dt;
        img->alpha = std::clamp(alpha, 0.0, 1.0);
        const bool outside = img->x < -200 || img->x > Stage::kWidth + 200 || img->y < -200 ||
                             img->y > Stage::kHeight + 200;
        if (p.age >= t.lifeMs || (t.removeOutsideScreen && outside)) img->removeSelf();
    }
    std::erase_if(m_particles, [](const Particle& p) { return !p.image; });
}

void ParticleKit::cleanup() {
    for (Particle& p : m_particles)
        if (Image* img = p.image.get()) img->removeSelf();
    m_particles.clear();
    m_emitters.clear();
}

ParticleKit::Emitter* ParticleKit::find(const std::string& name) {
    for (auto& e : m_emitters)
        if (e->def.name == name) return e.get();
    return nullptr;
}

const ParticleKit::Emitter* ParticleKit::find(const std::string& name) const {
    for (auto& e : m_emitters)
        if (e->def.name == name) return e.get();
    return nullptr;
}

}  // namespace platform
