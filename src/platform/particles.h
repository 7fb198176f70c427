#pragma once
// The particle-effects kit: named emitters that give off particle types as images in a group.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display.h"

namespace platform {

/// How one kind of particle looks and moves. Speeds are per second; directions in degrees,
/// 0 pointing up and turning clockwise.
struct ParticleTypeDef {
    std::string image;
    double width = 4, height = 4;
    double speed = 0, speedVariation = 0;  // start speed, plus up to the variation either way
    double directionVariation = 0;         // either side of the emitter's direction
    double alpha = 1;                      // at birth
    double fadeInSpeed = 0;                // opacity gained per second, up to 1
    double fadeOutDelayMs = 0;             // then, from this age on,
    double fadeOutSpeed = 0;               // opacity lost per second
    double scale = 1, scaleVariation = 0, scaleSpeed = 0;
    double weight = 0;      // share of gravity (kGravity units per second squared)
    double turnSpeed = 0;   // degrees the particle turns per second
    double lineSpread = 0;  // emitted along a line reaching this far to each side
    bool removeOutsideScreen = true;
    double lifeMs = 1000;
    BlendMode blend = BlendMode::Normal;
};

struct EmitterDef {
    std::string name;
    double x = 0, y = 0;
    double direction = 0;
    bool loop = true;  // the attached types start over when their duration has run out
};

/// Owned by the screen that made it; the images live in `layer`, which the kit does not own
/// but clears on cleanup. Advanced by the owner once a frame.
class ParticleKit {
public:
    static constexpr double kGravity = 980;

    /// `random(lo, hi)` draws a whole number from the inclusive range (the run's generator, so
    /// a run replays).
    ParticleKit(Group& layer, std::function<int(int, int)> random);
    ~ParticleKit();
    ParticleKit(const ParticleKit&) = delete;
    ParticleKit& operator=(const ParticleKit&) = delete;

    void newEmitter(EmitterDef def);
    /// Gives the emitter `perSecond` particles of the type for `durationMs` after `delayMs`.
    void attach(const std::string& emitter, ParticleTypeDef type, double perSecond,
                double durationMs, double delayMs = 0);
    void start(const std::string& emitter);
    void stop(const std::string& emitter);
    void move(const std::string& emitter, double x, double y);
    bool isRunning(const std::string& emitter) const;
    /// Freezing stops every emitter and particle where it is; waking lets them go on.
    void freeze() { m_frozen = true; }
    void wake() { m_frozen = false; }

    /// Moves the kit on by ms: emits, moves, fades and ends particles.
    void advance(double ms);
    /// Removes every emitter and particle.
    void cleanup();
    std::size_t particleCount() const { return m_particles.size(); }

private:
    struct Attached;
    struct Emitter;
    struct Particle {
        Ref<Image> image;
        const ParticleTypeDef* type;  // owned by its emitter, which lives until cleanup
        double vx, vy, age, scaleRate;
    };
    Emitter* find(const std::string& name);
    const Emitter* find(const std::string& name) const;
    void emit(const Emitter& e, const Attached& a);
    double vary(double base, double variation);

    Group& m_layer;
    std::function<int(int, int)> m_random;
    std::vector<std::unique_ptr<Emitter>> m_emitters;
    std::vector<Particle> m_particles;
    bool m_frozen = false;
};

}  // namespace platform
