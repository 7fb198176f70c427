/*
 * Simulates particles and shows each one as an Image in a display group. ParticleKit owns the
 * types, the emitters and one random sequence shared by all of them. Its update() runs each
 * emitter, which emits what is due, advances its particles and then drops the finished ones. Types
 * must be defined before an emitter names them, and particles point straight at their type in the
 * kit's map.
 */
#include "particles.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace platform {
namespace {

constexpr double kGravity = 9.8 * 90;  // units per second², as the match world falls

double radians(double deg) {
    return deg * std::numbers::pi / 180.0;
}
float clamp01(double v) {
    return static_cast<float>(std::clamp(v, 0.0, 1.0));
}

}  // namespace

struct Emitter::Particle {
    Ref<Image> image;
    const ParticleTypeDef* type = nullptr;
    double ageMs = 0;
    double x = 0, y = 0;    // in the drawing group's coordinates
    double vx = 0, vy = 0;  // units per second
    double scale = 1;
    double alpha = 1;
    bool fadedIn = false;
    Color color;
};

Emitter::Emitter(ParticleKit& kit, Ref<Group> group, EmitterDef def)
    : m_kit(kit), m_group(std::move(group)), m_def(std::move(def)),
      m_owed(m_def.emissions.size(), 0.0) {}

// Begins the emission schedule again from time 0; particles already in flight are kept.
void Emitter::start() {
    m_emitting = true;
    m_elapsedMs = 0;
    std::fill(m_owed.begin(), m_owed.end(), 0.0);
}

// Ends emission only: update() still moves live particles until they finish.
void Emitter::stop() {
    m_emitting = false;
}

void Emitter::moveTo(double x, double y) {
    m_def.x = x;
    m_def.y = y;
}

std::size_t Emitter::liveParticles() const {
    return m_particles.size();
}

void Emitter::update(double dtMs) {
    if (m_emitting) {
        const double from = m_elapsedMs, to = m_elapsedMs + dtMs;
        bool anyLeft = false;
        for (std::size_t i = 0; i < m_def.emissions.size(); ++i) {
            const EmissionDef& e = m_def.emissions[i];
            const double begin = e.delayMs, end = e.delayMs + e.durationMs;
            // Tested before the span check, so an emission still waiting for its delay keeps the
            // emitter running.
            if (to < end) anyLeft = true;
            // The part of this step that lies inside the emission's window. For a window from 100
            // to 300 ms and a step from 90 to 120, that is 20 ms; at a rate of 100 per second, two
            // particles are owed.
            const double span = std::min(to, end) - std::max(from, begin);
            if (span <= 0) continue;
            // Not null, because newEmitter() refuses unknown type names and the kit does not
            // remove types.
            const ParticleTypeDef* type = m_kit.type(e.type);
            m_owed[i] += e.rate * span / 1000.0;
            // Whole particles only; the fraction carries over so low rates still emit evenly.
            while (m_owed[i] >= 1.0) {
                m_owed[i] -= 1.0;
                emit(*type);
            }
        }
        m_elapsedMs = to;
        if (!anyLeft) {
            if (m_def.untilStopped) {
                start();
            } else {
                m_emitting = false;
            }
        }
    }
    const double dt = dtMs / 1000.0;
    // Particles emitted just above are included, so they move by the full step as well.
    for (auto& p : m_particles) advance(*p, *p->type, dt);
    std::erase_if(m_particles, [](const std::unique_ptr<Particle>& p) {
        const ParticleTypeDef& t = *p->type;
        const bool fadedOut = t.fadeOut < 0 && p->ageMs >= t.fadeOutDelay && p->alpha <= 0;
        if (p->image && p->ageMs < t.lifeMs && !fadedOut) return false;
        if (p->image) p->image->removeSelf();
        return true;
    });
}

void Emitter::emit(const ParticleTypeDef& type) {
    // If the target or the emitter's own group is gone, the particle is dropped without a random
    // draw.
    Group* into = type.hasTarget ? type.target.get() : m_group.get();
    if (!into) return;
    const std::string& file =
        type.images.empty()
            ? std::string()
            : type.images[static_cast<std::size_t>(m_kit.uniform(0, 1) * type.images.size()) %
                          type.images.size()];
    Image& img = into->newImage(file);
    img.width = type.width;
    img.height = type.height;
    img.anchorY = 0.5 + type.verticalReference / type.height;
    img.blend = type.blend;

    auto p = std::make_unique<Particle>();
    p->image = img.ref<Image>();
    p->type = &type;

    double ox = 0, oy = 0;
    if (type.shape == EmissionShape::Line) {
        ox = m_kit.uniform(-type.radius, type.radius);
    } else if (type.shape == EmissionShape::Circle) {
        // The square root spreads particles evenly over the area: a draw of 0.25 gives half the
        // radius, and the inner half holds a quarter of the disc.
        const double r = type.radius * std::sqrt(m_kit.uniform(0, 1));
        const double a = m_kit.uniform(0, 2 * std::numbers::pi);
        ox = r * std::cos(a);
        oy = r * std::sin(a);
    }
    // A particle drawn into another group (the flames on the ball) starts at that group's origin.
    if (type.hasTarget) {
        p->x = ox;
        p->y = oy;
    } else {
        p->x = m_def.x + ox;
        p->y = m_def.y + oy;
    }

    // Direction 0 points up and 90 to the right, hence the sine for x and the negated cosine for
    // y. The draws in this method share one sequence, so reordering them changes the picture a
    // seed gives.
    const double dir =
        m_def.rotation + m_kit.uniform(-type.directionSpread / 2, type.directionSpread / 2);
    const double speed = type.startSpeed + m_kit.uniform(0, type.speedVariation);
    p->vx = speed * std::sin(radians(dir));
    p->vy = -speed * std::cos(radians(dir));

    img.rotation = (type.ignoreEmitterRotation ? 0.0 : m_def.rotation) + type.startRotation +
                   m_kit.uniform(-type.rotationVariation / 2, type.rotationVariation / 2);
    p->scale = type.scale + m_kit.uniform(0, type.scaleVariation);
    p->alpha = std::min(1.0, type.alphaStart + m_kit.uniform(0, type.alphaVariation));
    p->fadedIn = type.fadeIn <= 0;
    p->color = type.startColor;
    // A step of 0 puts the starting position, scale, opacity and tint on the image without moving
    // it.
    advance(*p, type, 0);
    m_particles.push_back(std::move(p));
}

void Emitter::advance(Particle& p, const ParticleTypeDef& type, double dt) {
    Image* img = p.image.get();
    // A particle whose image has gone is left as it is; the erase in update() removes it.
    if (!img) return;
    p.ageMs += dt * 1000.0;

    p.vy += type.weight * kGravity * dt;
    if (type.speedChange != 0) {
        // An exponential factor makes the result independent of step length: two half steps
        // multiply to the same factor as one whole step.
        const double k = std::exp(type.speedChange * dt);
        p.vx *= k;
        p.vy *= k;
    }
    p.x += p.vx * dt;
    p.y += p.vy * dt;

    if (!p.fadedIn) {
        p.alpha += type.fadeIn * dt;
        // Fading in ends at full opacity or when the fade-out delay is reached, so the two fades
        // do not pull against each other. At 4 per second and steps of 0.1 s, opacity from 0 goes
        // 0.4, 0.8, then 1 after the clamp.
        if (p.alpha >= 1 || p.ageMs >= type.fadeOutDelay) p.fadedIn = true;
    }
    if (p.fadedIn && p.ageMs >= type.fadeOutDelay) p.alpha += type.fadeOut * dt;
    p.alpha = std::clamp(p.alpha, 0.0, 1.0);

    const bool shrinking = type.shrink != 0 && p.ageMs >= type.shrinkDelay;
    // Shrinking replaces growth once its delay has passed, and the sign of shrink does not matter.
    p.scale += (shrinking ? -std::abs(type.shrink) : type.growth) * dt;
    if (type.scaleChange != 0) p.scale *= std::exp(type.scaleChange * dt);
    p.scale = std::max(p.scale, 0.0);

    p.color.r = clamp01(p.color.r + type.colorChange.r * dt);
    p.color.g = clamp01(p.color.g + type.colorChange.g * dt);
    p.color.b = clamp01(p.color.b + type.colorChange.b * dt);

    img->x = p.x;
    img->y = p.y;
    img->setScale(p.scale);
    img->alpha = p.alpha;
    img->tint = p.color;
    img->rotation += type.spin * dt;
    if (type.alignToMotion && (p.vx != 0 || p.vy != 0)) {
        // The inverse of the direction formula in emit(): vx 10 and vy 0 give 90 degrees. It
        // overrides the spin added above.
        img->rotation = std::atan2(p.vx, -p.vy) * 180.0 / std::numbers::pi;
    }
    if (type.removeOutsideScreen) {
        const Stage* stage = img->stage();
        const Bounds b = img->contentBounds();
        if (stage && (b.xMax < stage->originX() || b.yMax < stage->originY() ||
                      b.xMin > stage->originX() + stage->visibleWidth() ||
                      b.yMin > stage->originY() + stage->visibleHeight())) {
            // Only marks the particle as expired, since update() is looping over the list here;
            // its erase step then removes the image.
            p.ageMs = type.lifeMs;
        }
    }
}

ParticleKit::ParticleKit(Group& layer, std::uint32_t seed)
    : m_layer(layer.ref<Group>()), m_rng(0x9E3779B97F4A7C15ull ^ seed) {}

ParticleKit::~ParticleKit() {
    clear();
}

double ParticleKit::uniform(double lo, double hi) {
    // splitmix64: the same draws on every standard library
    m_rng += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = m_rng;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The top 53 bits, as many as a double holds exactly, scaled to [0, 1). An empty range still
    // takes a draw, so setting a variation to 0 does not shift the later ones.
    const double u = static_cast<double>(z >> 11) * 0x1.0p-53;
    return lo + (hi - lo) * u;
}

void ParticleKit::defineType(const std::string& name, ParticleTypeDef def) {
    // Redefining a name overwrites the map entry in place, so pointers held by live particles stay
    // valid and see the new values.
    m_types[name] = std::move(def);
}

const ParticleTypeDef* ParticleKit::type(const std::string& name) const {
    auto it = m_types.find(name);
    return it == m_types.end() ? nullptr : &it->second;
}

Emitter& ParticleKit::newEmitter(EmitterDef def, Group* group) {
    // Checked before anything is stored, so a throw leaves the kit unchanged.
    for (const auto& e : def.emissions) {
        if (!type(e.type)) {
            throw std::invalid_argument("emitter " + def.name + ": unknown particle type " +
                                        e.type);
        }
    }
    // Held by pointer, so the returned reference survives later additions to the vector.
    m_emitters.push_back(std::unique_ptr<Emitter>(
        new Emitter(*this, group ? group->ref<Group>() : m_layer, std::move(def))));
    return *m_emitters.back();
}

Emitter* ParticleKit::emitter(const std::string& name) {
    for (auto& e : m_emitters) {
        if (e->name() == name) return e.get();
    }
    return nullptr;
}

void ParticleKit::update(double dtMs) {
    if (m_frozen || dtMs <= 0) return;
    for (auto& e : m_emitters) e->update(dtMs);
}

std::size_t ParticleKit::liveParticles() const {
    std::size_t n = 0;
    for (const auto& e : m_emitters) n += e->liveParticles();
    return n;
}

// Removes the particles and their images but keeps the emitters, so references to them stay valid
// and start() works again.
void ParticleKit::clear() {
    for (auto& e : m_emitters) {
        e->stop();
        for (auto& p : e->m_particles) {
            if (p->image) p->image->removeSelf();
        }
        e->m_particles.clear();
    }
}

}  // namespace platform
