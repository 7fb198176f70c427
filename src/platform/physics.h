#pragma once
// 2D rigid-body physics in canvas units, on Box2D 2.4. Game code sees no Box2D type.
//
// Units. Lengths and positions are canvas units (x right, y down); the world divides them by its
// scale (canvas units per metre, 90 in the match) before handing them to the engine. Angles are
// degrees, clockwise positive as on screen, like DisplayObject::rotation. Velocities are canvas
// units per second and degrees per second. Masses are kilograms: density is kilograms per square
// metre of shape area, the area measured in metres at the world's scale (a ball of radius 19 and
// density 1 weighs 0.14 kg at scale 90). Forces are newtons and impulses newton-seconds, given as
// plain numbers without scaling: a force of (0, -60) on that ball for one step adds 60 / 60 / 0.14
// = 7.1 m/s = 640 canvas units per second upwards; the kick of (-6500, 120) at the canvas origin
// turns the 13.7 kg leg about its hip at about 540 degrees per second. The points at which forces
// and impulses act are canvas points.
//
// Threading: everything runs on the event thread; callbacks run inside step().
#include "ref.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class DisplayObject;

struct PhysicsVec {
    double x = 0, y = 0;
    bool operator==(const PhysicsVec&) const = default;
};

/// Names one body; carries a generation so a handle to a destroyed body fails
/// PhysicsWorld::isValid instead of reaching a new body in the same slot.
struct BodyHandle {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;  // 0 means "no body"
    explicit operator bool() const { return generation != 0; }
    bool operator==(const BodyHandle&) const = default;
};

/// Names one joint, with a generation like BodyHandle. A joint dies with either of its bodies.
struct JointHandle {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;
    explicit operator bool() const { return generation != 0; }
    bool operator==(const JointHandle&) const = default;
};

enum class BodyType { Static, Kinematic, Dynamic };

/// One fixture of a body. Offsets and vertices are canvas units relative to the body origin,
/// unrotated (the body's angle turns them). Defaults where the game names none: density 1,
/// friction 0.2, bounce 0. Box2D mixes two touching shapes as friction sqrt(f1 * f2) and bounce
/// max(b1, b2).
struct ShapeDef {
    enum class Kind { Circle, Box, Polygon };
    Kind kind = Kind::Circle;
    double radius = 10;               // circle
    double width = 10, height = 10;   // box
    double offsetX = 0, offsetY = 0;  // centre of the circle or the box
    double angle = 0;                 // box, degrees clockwise
    /// Polygon: 3 to 8 points of a convex outline, in either winding; the world takes their
    /// convex hull. A polygon whose hull is degenerate or has more than 8 corners is skipped.
    std::vector<PhysicsVec> vertices;

    double density = 1;
    double friction = 0.2;
    double bounce = 0;  // restitution
    /// Collision filter, as Box2D: two shapes meet when each one's category is in the other's
    /// mask, unless they share a group index (positive: always meet, negative: never).
    std::uint16_t categoryBits = 0x0001;
    std::uint16_t maskBits = 0xFFFF;
    std::int16_t groupIndex = 0;
    /// Reported as the touched element in contact callbacks. 0 means the shape's 1-based position
    /// in the list given to createBody.
    int element = 0;

    static ShapeDef circle(double radius, double offsetX = 0, double offsetY = 0);
    static ShapeDef box(double width, double height, double offsetX = 0, double offsetY = 0,
                        double angle = 0);
    static ShapeDef polygon(std::vector<PhysicsVec> vertices);
};

struct BodyDef {
    BodyType type = BodyType::Dynamic;
    double x = 0, y = 0;    // the body origin, canvas units
    double angle = 0;       // degrees clockwise
    double vx = 0, vy = 0;  // initial velocity, canvas units per second
    /// Continuous collision against other moving bodies, for fast small bodies (balls, pins).
    bool bullet = false;
    bool fixedRotation = false;
    double linearDamping = 0;
    double angularDamping = 0;
    double gravityScale = 1;
    /// Every shape of the body pushes nothing; only begin and end of contact are reported.
    bool isSensor = false;
    bool allowSleep = true;
    /// The name by which contact handlers tell bodies apart ("ball", "leg", ...).
    std::string myName;
    /// Free for the game, to map a body back to its object.
    std::uintptr_t userData = 0;
};

/// Limits are degrees clockwise of body B relative to body A, measured from their relative angle
/// when the joint is made. Motor speed is degrees per second, torque newton-metres.
struct PivotJointDef {
    BodyHandle bodyA, bodyB;
    double x = 0, y = 0;  // the anchor, canvas units
    bool enableLimit = false;
    double lowerAngle = 0, upperAngle = 0;
    bool enableMotor = false;
    double motorSpeed = 0;
    double maxMotorTorque = 0;
    bool collideConnected = false;
};

/// One body of a contact as the callbacks see it. `myName` points into the world and is valid
/// only during the callback.
struct ContactSide {
    BodyHandle body;
    std::string_view myName;
    int element = 0;  // the ShapeDef's element
    std::uintptr_t userData = 0;
};

/// The two bodies of a touching contact, in no particular order.
struct ContactInfo {
    ContactSide a, b;
    /// The first contact point and the normal from a to b, canvas units; (0, 0) when the shapes
    /// touch without a manifold point (sensors).
    PhysicsVec point;
    PhysicsVec normal;

    /// The side whose body has this name (a is tried first), or nullptr.
    const ContactSide* side(std::string_view name) const {
        return a.myName == name ? &a : b.myName == name ? &b : nullptr;
    }
    const ContactSide& other(const ContactSide& s) const { return &s == &a ? b : a; }
    bool involves(std::string_view name) const { return side(name) != nullptr; }
};

/// Handed to the pre-solve callback before a touching contact is resolved in a step.
class PreSolveContact : public ContactInfo {
public:
    /// false: the contact pushes nothing in this step (it is asked again in the next).
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }

private:
    bool m_enabled = true;
};

/// Handed to the post-solve callback after a contact has been resolved.
struct PostSolveContact : ContactInfo {
    /// The largest normal impulse over the contact's points, in newton-seconds (kg·m/s): a ball of
    /// 0.14 kg stopped dead from 10 m/s (900 canvas units per second) reports about 1.4.
    double normalImpulse = 0;
    double tangentImpulse = 0;  // largest size of the friction impulse, newton-seconds
};

using PreSolveFn = std::function<void(PreSolveContact&)>;
using PostSolveFn = std::function<void(const PostSolveContact&)>;
using ContactFn = std::function<void(const ContactInfo&)>;

/// A body's state for the driver's dump and for determinism checks.
struct BodyInfo {
    BodyHandle body;
    std::string myName;
    BodyType type = BodyType::Dynamic;
    double x = 0, y = 0, angle = 0;
    double vx = 0, vy = 0, angularVelocity = 0;
    bool awake = false;
    std::uintptr_t userData = 0;
};

struct PhysicsWorldDef {
    double scale = 90;  // canvas units per metre
    /// Metres per second squared; +y is down the screen. Box2D's standard 9.8 m/s² is 882 canvas
    /// units per second squared at scale 90.
    double gravityX = 0, gravityY = 9.8;
};

/// The physics world of one scene. The scene owns it (by value or unique_ptr) and calls step()
/// once per frame from its frame handler; nothing steps it behind the owner's back.
///
/// Operations on a handle that is not valid do nothing and reads give zeros, so game code may
/// act on bodies that have gone.
///
/// Inside a step (in any callback) the world must not change shape. There:
///   - destroyBody, destroyJoint, setTransform/setPosition/setAngle, setType, setSensor,
///     setAwake, applyForce and applyForceAtCenter are queued and run in order right after the
///     step; a queued force thus acts during the next step. A body given to destroyBody is
///     invalid at once and takes no part in the rest of the step (its contacts are disabled and
///     no longer reported), but the engine frees it only after the step.
///   - createBody and createPivotJoint are refused: they return an empty handle and log.
///   - velocity sets and applyLinearImpulse act at once (the net stops a ball before the contact
///     is resolved), as do setBullet and setGravityScale.
///
/// Display sync: a body with an attached display object writes its position and rotation to the
/// object after each step (and when attached). The object's anchor point must be the body origin
/// (normally the object's centre, anchor 0.5/0.5, with the body made at the object's centre) and
/// its parent group must sit at the canvas origin, unscaled and unturned. When game code has moved
/// or turned the object since the last write (a tween, a direct set), the body is moved there
/// before the next step, keeping its velocity; so tweening a body-carrying object works. A removed
/// object is passed over.
class PhysicsWorld {
public:
    explicit PhysicsWorld(PhysicsWorldDef def = {});
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// Fails once the world is gone, for owners of bodies that may outlive it.
    Ref<PhysicsWorld> ref() { return Ref<PhysicsWorld>(this, m_life.token()); }

    double scale() const;

    /// A new world is idle: step() does nothing until start(). start() also resumes a paused
    /// world. stop() is final: no more stepping, but bodies and joints may still be read and
    /// destroyed, and the destructor frees the rest.
    void start();
    void pause();
    void stop();
    bool isRunning() const;  // started, not paused, not stopped
    bool isStopped() const;

    /// Advances exactly 1/60 s (8 velocity, 3 position iterations) when running, runs the
    /// callbacks inside, then the queued operations, then the display sync. Returns whether it
    /// stepped. Not reentrant: a step() from a callback does nothing.
    bool step();
    bool isStepping() const;
    std::uint64_t stepCount() const;

    BodyHandle createBody(const BodyDef& def, const std::vector<ShapeDef>& shapes);
    void destroyBody(BodyHandle body);
    bool isValid(BodyHandle body) const;
    std::size_t bodyCount() const;  // valid bodies

    PhysicsVec position(BodyHandle body) const;  // body origin, canvas units
    double angle(BodyHandle body) const;         // degrees clockwise, not wrapped
    void setTransform(BodyHandle body, double x, double y, double angle);
    void setPosition(BodyHandle body, double x, double y);  // keeps the angle
    void setAngle(BodyHandle body, double angle);           // keeps the position
    PhysicsVec linearVelocity(BodyHandle body) const;       // canvas units per second
    void setLinearVelocity(BodyHandle body, double vx, double vy);
    double angularVelocity(BodyHandle body) const;  // degrees per second, clockwise
    void setAngularVelocity(BodyHandle body, double degreesPerSecond);
    /// Centre of mass in canvas units, and mass in kilograms (0 for static bodies).
    PhysicsVec worldCenter(BodyHandle body) const;
    double mass(BodyHandle body) const;

    /// A force in newtons at the canvas point (px, py), acting during the next step only; off the
    /// centre of mass it also turns the body. Forces given before one step add up.
    void applyForce(BodyHandle body, double fx, double fy, double px, double py);
    void applyForceAtCenter(BodyHandle body, double fx, double fy);
    /// An impulse in newton-seconds at a canvas point; changes the velocity at once.
    void applyLinearImpulse(BodyHandle body, double ix, double iy, double px, double py);

    void setType(BodyHandle body, BodyType type);
    BodyType type(BodyHandle body) const;
    void setAwake(BodyHandle body, bool awake);
    bool isAwake(BodyHandle body) const;
    void setBullet(BodyHandle body, bool bullet);
    void setGravityScale(BodyHandle body, double scale);
    void setSensor(BodyHandle body, bool sensor);
    /// Empty for an invalid body.
    const std::string& myName(BodyHandle body) const;
    std::uintptr_t userData(BodyHandle body) const;
    void setUserData(BodyHandle body, std::uintptr_t data);

    /// Attaches a display object that follows the body (see the class comment); the world keeps
    /// only a Ref, so the object stays owned by its group. Replaces an earlier object.
    void setBodyObject(BodyHandle body, DisplayObject& object);
    void clearBodyObject(BodyHandle body);

    /// A pivot (revolute) joint; an empty handle when a body is invalid or both are the same.
    JointHandle createPivotJoint(const PivotJointDef& def);
    void destroyJoint(JointHandle joint);
    bool isValid(JointHandle joint) const;
    std::size_t jointCount() const;
    /// Degrees clockwise of body B relative to body A since the joint was made, and its rate.
    double jointAngle(JointHandle joint) const;
    double jointSpeed(JointHandle joint) const;

    /// One callback of each kind; setting replaces the previous one, an empty function clears
    /// it. The callbacks are owned by the world. Pre-solve runs before each touching, enabled
    /// contact is resolved (possibly more than once a step for bullets); post-solve after it;
    /// begin and end when two shapes start and stop touching (end also when a body is destroyed
    /// while touching, before it goes).
    void setPreSolve(PreSolveFn fn);
    void setPostSolve(PostSolveFn fn);
    void setBeginContact(ContactFn fn);
    void setEndContact(ContactFn fn);

    /// Every valid body in order of creation.
    std::vector<BodyInfo> bodies() const;
    /// FNV-1a over the exact bits of every body's position, angle and velocities, in order of
    /// creation: equal runs give equal hashes.
    std::uint64_t stateHash() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    Lifetime m_life;  // after the engine: dead before it goes
};

}  // namespace platform
