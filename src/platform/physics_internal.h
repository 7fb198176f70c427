#pragma once
// The Box2D side of PhysicsWorld, shared by physics.cpp and physics_contacts.cpp only.
#include "display.h"
#include "physics.h"
#include "ref.h"

#include <box2d/box2d.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace physics_detail {

inline constexpr double kPi = 3.14159265358979323846;
inline double toRadians(double degrees) {
    return degrees * kPi / 180.0;
}
inline double toDegrees(double radians) {
    return radians * 180.0 / kPi;
}

inline b2BodyType toB2(BodyType t) {
    switch (t) {
    case BodyType::Static:
        return b2_staticBody;
    case BodyType::Kinematic:
        return b2_kinematicBody;
    case BodyType::Dynamic:
        return b2_dynamicBody;
    }
    return b2_dynamicBody;
}

inline BodyType fromB2(b2BodyType t) {
    switch (t) {
    case b2_staticBody:
        return BodyType::Static;
    case b2_kinematicBody:
        return BodyType::Kinematic;
    case b2_dynamicBody:
        return BodyType::Dynamic;
    }
    return BodyType::Dynamic;
}

/// The convex hull of a polygon's points, counter-clockwise in Box2D's sense (positive cross
/// products), without repeated or collinear points. Empty when the outline is degenerate.
std::vector<PhysicsVec> convexHull(std::vector<PhysicsVec> points, double weldDistance);

}  // namespace physics_detail

using namespace physics_detail;

struct PhysicsWorld::Impl {
    /// Hands the engine's contact events to the game's callbacks.
    class Relay : public b2ContactListener {
    public:
        explicit Relay(Impl& impl) : m_impl(impl) {}
        void BeginContact(b2Contact* contact) override;
        void EndContact(b2Contact* contact) override;
        void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
        void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

    private:
        /// False when a body is on its way out (unless allowed), so the contact is not reported.
        bool fill(b2Contact* contact, ContactInfo& info, bool allowDying) const;
        Impl& m_impl;
    };

    struct BodySlot {
        b2Body* body = nullptr;
        std::uint32_t generation = 0;
        bool active = false;  // holds a body (slots.h)
        bool dying = false;  // destroyBody was called; the engine frees it after the step
        std::uint64_t serial = 0;
        std::string myName;
        std::uintptr_t userData = 0;
        std::optional<Ref<DisplayObject>> object;
        double writtenX = 0, writtenY = 0, writtenRotation = 0;
    };
    struct JointSlot {
        b2Joint* joint = nullptr;
        std::uint32_t generation = 0;
        bool active = false;  // holds a joint (slots.h)
        bool dying = false;
        BodyHandle a, b;
    };
    enum class State { Idle, Running, Paused, Stopped };

    explicit Impl(const PhysicsWorldDef& def);
    ~Impl();

    b2Vec2 toWorld(double x, double y) const {
        return {static_cast<float>(x / scale), static_cast<float>(y / scale)};
    }
    PhysicsVec toCanvas(const b2Vec2& v) const { return {v.x * scale, v.y * scale}; }

    /// The slot of a valid handle, or nullptr.
    BodySlot* live(BodyHandle h);
    const BodySlot* live(BodyHandle h) const;
    b2Body* bodyOf(BodyHandle h) const {
        const BodySlot* s = live(h);
        return s ? s->body : nullptr;
    }
    JointSlot* live(JointHandle h);
    const JointSlot* live(JointHandle h) const;
    BodyHandle handleOf(b2Body* body) const;

    /// Runs a change of the world now, or after the step when the world is busy.
    void change(std::function<void()> op);
    void drainQueue();

    void destroyNow(std::uint32_t slot);
    void destroyJointNow(std::uint32_t slot);
    void pullObjects();
    void pushObjects();
    void writeObject(BodySlot& slot);

    double scale = 90;
    State state = State::Idle;
    bool busy = false;  // inside a step or an engine call that may run callbacks
    std::uint64_t steps = 0;
    std::uint64_t nextSerial = 1;
    std::unique_ptr<b2World> world;
    Relay relay;
    std::vector<BodySlot> bodies;
    std::vector<std::uint32_t> freeBodies;
    std::vector<JointSlot> joints;
    std::vector<std::uint32_t> freeJoints;
    std::vector<std::function<void()>> queue;
    PreSolveFn preSolve;
    PostSolveFn postSolve;
    ContactFn beginContact, endContact;
};

}  // namespace platform
