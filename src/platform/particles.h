#pragma once
// A small particle kit on the display tree: named particle types, named emitters that emit them
// at a rate for a time, advanced by their owner once a frame.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display.h"

namespace platform {

enum class EmissionShape {
    Point,   // all from the emitter's position
    Line,    // along a horizontal line of 2 × radius through it
    Circle,  // anywhere inside a circle of the radius
};

/// How one kind of particle looks and moves. Speeds are canvas units per second, times ms, angles
/// degrees clockwise with 0 pointing up. Every "variation" adds a random amount between 0 and
/// itself to the start value, except rotation's, which spreads evenly to both sides.
struct ParticleTypeDef {
    std::vector<std::string> images;  // one drawn at random per particle
    double width = 64, height = 64;
    /// Where the particle is held, in image units from its centre downwards (-height/2: top).
    double verticalReference = 0;
    /// The group drawn into instead of the emitter's, when `hasTarget`; nothing is emitted once
    /// it is gone.
    Ref<Group> target;
    bool hasTarget = false;

    double startSpeed = 0, speedVariation = 0;
    /// Exponential change of the speed per second (-2: it falls to e^-2 in a second).
    double speedChange = 0;
    double directionSpread = 0;  // the directions fan out over this angle around the emitter's
    /// The image keeps its own rotation instead of turning with the emitter; the direction of
    /// flight always follows the emitter.
    bool ignoreEmitterRotation = false;
    double weight = 0;  // times the match world's gravity (9.8 m/s² at 90 units per metre)

    double startRotation = 0, rotationVariation = 0;
    double spin = 0;  // degrees per second
    bool alignToMotion = false;

    double alphaStart = 1, alphaVariation = 0;
    double fadeIn = 0;   // opacity per second, up to 1
    double fadeOut = 0;  // opacity per second (negative), from fadeOutDelay on
    double fadeOutDelay = 0;

    double scale = 1, scaleVariation = 0;
    double growth = 0;  // scale per second ...
    double shrink = 0;  // ... replaced by -|shrink| per second from shrinkDelay on, when set
    double shrinkDelay = 0;
    double scaleChange = 0;  // exponential change of the scale per second

    EmissionShape shape = EmissionShape::Point;
    double radius = 0;
    double lifeMs = 1000;
    BlendMode blend = BlendMode::Normal;
    Color startColor;
    Color colorChange{0, 0, 0, 0};  // added to the tint per second
    bool removeOutsideScreen = false;
};

/// One particle type in an emitter: `rate` particles per second for `durationMs`, after `delayMs`.
struct EmissionDef {
    std::string type;
    double rate = 10;
    double durationMs = 1000;
    double delayMs = 0;
};

struct EmitterDef {
    std::string name;
    double x = 0, y = 0;
    double rotation = 0;
    /// Emissions start over when their time is up, until `stop`.
    bool untilStopped = false;
    std::vector<EmissionDef> emissions;
};

class ParticleKit;

/// Owned by its kit; references to it stay valid as long as the kit.
class Emitter {
public:
    const std::string& name() const { return m_def.name; }
    /// Starts every emission from the beginning; particles already flying go on.
    void start();
    /// Ends emitting; particles already flying live out their lives.
    void stop();
    /// True from `start` until every emission has ended (never, for one that runs until stopped).
    bool isEmitting() const { return m_emitting; }
    void moveTo(double x, double y);
    double x() const { return m_def.x; }
    double y() const { return m_def.y; }
    void setRotation(double degrees) { m_def.rotation = degrees; }
    std::size_t liveParticles() const;

private:
    friend class ParticleKit;
    struct Particle;
    Emitter(ParticleKit& kit, Ref<Group> group, EmitterDef def);
    void update(double dtMs);
    void emit(const ParticleTypeDef& type);
    void advance(Particle& p, const ParticleTypeDef& type, double dt);

    ParticleKit& m_kit;
    Ref<Group> m_group;
    EmitterDef m_def;
    bool m_emitting = false;
    double m_elapsedMs = 0;
    std::vector<double> m_owed;  // fractional particles due per emission
    std::vector<std::unique_ptr<Particle>> m_particles;
};

/// Owns its emitters and every image they draw. The owner calls `update` once a frame with the
/// frame's time; nothing here reads a clock or registers with the runtime.
class ParticleKit {
public:
    /// Emitters draw into `layer` unless a type names its own target; `seed` makes runs replay.
    ParticleKit(Group& layer, std::uint32_t seed);
    ~ParticleKit();
    ParticleKit(const ParticleKit&) = delete;
    ParticleKit& operator=(const ParticleKit&) = delete;

    void defineType(const std::string& name, ParticleTypeDef def);
    /// `group`: where its particles go (the kit's layer when null). Every emission must name a
    /// type defined before; an unknown one throws std::invalid_argument.
    Emitter& newEmitter(EmitterDef def, Group* group = nullptr);
    /// Null for an unknown name.
    Emitter* emitter(const std::string& name);

    void update(double dtMs);
    /// A frozen kit neither emits nor moves its particles.
    void freeze() { m_frozen = true; }
    void wake() { m_frozen = false; }
    bool isFrozen() const { return m_frozen; }
    std::size_t liveParticles() const;
    /// Removes every particle image at once; the emitters stay, stopped.
    void clear();

private:
    friend class Emitter;
    double uniform(double lo, double hi);
    const ParticleTypeDef* type(const std::string& name) const;

    Ref<Group> m_layer;
    std::uint64_t m_rng;
    bool m_frozen = false;
    std::map<std::string, ParticleTypeDef> m_types;
    std::vector<std::unique_ptr<Emitter>> m_emitters;
};

}  // namespace platform
