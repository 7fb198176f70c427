// Per-body state, display sync hook-up and diagnostics of PhysicsWorld.
#include "physics.h"
#include "physics_internal.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace platform {

namespace {

// myName() returns a reference, so its answer for an invalid body needs an object that outlives
// the call; a temporary would dangle.
const std::string kNoName;

}  // namespace

PhysicsVec PhysicsWorld::position(BodyHandle body) const {
    b2Body* b = m_impl->bodyOf(body);
    return b ? m_impl->toCanvas(b->GetPosition()) : PhysicsVec{};
}

// Full turns are kept: a body that has spun twice clockwise from 0 reads 720, so compare
// directions only after wrapping.
double PhysicsWorld::angle(BodyHandle body) const {
    b2Body* b = m_impl->bodyOf(body);
    return b ? toDegrees(b->GetAngle()) : 0.0;
}

// The pattern of the deferred setters: an invalid handle is dropped before anything is queued, and
// the work goes through change(), because the engine refuses to move a body in the middle of a
// step. The lambda captures its arguments by value since it may run after this call has returned.
void PhysicsWorld::setTransform(BodyHandle body, double x, double y, double angle) {
    if (!isValid(body)) return;
    m_impl->change([this, body, x, y, angle] {
        // Looked up again because an operation queued earlier may have destroyed the body by now.
        if (b2Body* b = m_impl->bodyOf(body))
            b->SetTransform(m_impl->toWorld(x, y), static_cast<float>(toRadians(angle)));
    });
}

void PhysicsWorld::setPosition(BodyHandle body, double x, double y) {
    if (!isValid(body)) return;
    m_impl->change([this, body, x, y] {
        // The angle is read when the operation runs, not when it is queued. After setAngle(b, 30)
        // and setPosition(b, 5, 5) in one callback, the body therefore ends with both changes.
        if (b2Body* b = m_impl->bodyOf(body)) b->SetTransform(m_impl->toWorld(x, y), b->GetAngle());
    });
}

void PhysicsWorld::setAngle(BodyHandle body, double angle) {
    if (!isValid(body)) return;
    m_impl->change([this, body, angle] {
        if (b2Body* b = m_impl->bodyOf(body))
            b->SetTransform(b->GetPosition(), static_cast<float>(toRadians(angle)));
    });
}

PhysicsVec PhysicsWorld::linearVelocity(BodyHandle body) const {
    b2Body* b = m_impl->bodyOf(body);
    // The position conversion also serves velocities because it is a pure scaling without an
    // offset: 10 m/s reads as 900 at scale 90.
    return b ? m_impl->toCanvas(b->GetLinearVelocity()) : PhysicsVec{};
}

void PhysicsWorld::setLinearVelocity(BodyHandle body, double vx, double vy) {
    // Not queued, so a pre-solve callback can change the velocity before the contact is resolved.
    // The engine ignores this for static bodies, and a non-zero velocity wakes a sleeping one.
    if (b2Body* b = m_impl->bodyOf(body)) b->SetLinearVelocity(m_impl->toWorld(vx, vy));
}

double PhysicsWorld::angularVelocity(BodyHandle body) const {
    b2Body* b = m_impl->bodyOf(body);
    return b ? toDegrees(b->GetAngularVelocity()) : 0.0;
}

void PhysicsWorld::setAngularVelocity(BodyHandle body, double degreesPerSecond) {
    if (b2Body* b = m_impl->bodyOf(body))
        b->SetAngularVelocity(static_cast<float>(toRadians(degreesPerSecond)));
}

PhysicsVec PhysicsWorld::worldCenter(BodyHandle body) const {
    b2Body* b = m_impl->bodyOf(body);
    return b ? m_impl->toCanvas(b->GetWorldCenter()) : PhysicsVec{};
}

double PhysicsWorld::mass(BodyHandle body) const {
    b2Body* b = m_impl->bodyOf(body);
    // Kinematic bodies read 0 too, so test before dividing by the mass.
    return b ? b->GetMass() : 0.0;
}

void PhysicsWorld::applyForce(BodyHandle body, double fx, double fy, double px, double py) {
    if (!isValid(body)) return;
    // Only the point is converted; the force stays in newtons. The final true wakes the body,
    // since a sleeping one would ignore the force.
    m_impl->change([this, body, fx, fy, px, py] {
        if (b2Body* b = m_impl->bodyOf(body))
            b->ApplyForce(b2Vec2(static_cast<float>(fx), static_cast<float>(fy)),
                          m_impl->toWorld(px, py), true);
    });
}

void PhysicsWorld::applyForceAtCenter(BodyHandle body, double fx, double fy) {
    if (!isValid(body)) return;
    m_impl->change([this, body, fx, fy] {
        if (b2Body* b = m_impl->bodyOf(body))
            b->ApplyForceToCenter(b2Vec2(static_cast<float>(fx), static_cast<float>(fy)), true);
    });
}

// Acts at once, unlike applyForce. The point is an absolute canvas position, not an offset from
// the body. At the centre of mass of a 0.14 kg ball, an impulse of 1.4 adds 10 m/s, or 900 canvas
// units per second at scale 90.
void PhysicsWorld::applyLinearImpulse(BodyHandle body, double ix, double iy, double px, double py) {
    if (b2Body* b = m_impl->bodyOf(body))
        b->ApplyLinearImpulse(b2Vec2(static_cast<float>(ix), static_cast<float>(iy)),
                              m_impl->toWorld(px, py), true);
}

void PhysicsWorld::setType(BodyHandle body, BodyType type) {
    if (!isValid(body)) return;
    m_impl->change([this, body, type] {
        // The engine also drops the body's contacts and pending forces here, and a change to
        // Static zeroes its velocities.
        if (b2Body* b = m_impl->bodyOf(body)) b->SetType(toB2(type));
    });
}

BodyType PhysicsWorld::type(BodyHandle body) const {
    b2Body* b = m_impl->bodyOf(body);
    // An invalid body reads as Static, so use isValid() to tell the two apart.
    return b ? fromB2(b->GetType()) : BodyType::Static;
}

void PhysicsWorld::setAwake(BodyHandle body, bool awake) {
    if (!isValid(body)) return;
    m_impl->change([this, body, awake] {
        // Putting a body to sleep also zeroes its velocities and pending forces, so a force given
        // just before setAwake(false) is lost.
        if (b2Body* b = m_impl->bodyOf(body)) b->SetAwake(awake);
    });
}

bool PhysicsWorld::isAwake(BodyHandle body) const {
    b2Body* b = m_impl->bodyOf(body);
    return b && b->IsAwake();
}

void PhysicsWorld::setBullet(BodyHandle body, bool bullet) {
    if (b2Body* b = m_impl->bodyOf(body)) b->SetBullet(bullet);
}

void PhysicsWorld::setGravityScale(BodyHandle body, double scale) {
    // This does not wake the body: one asleep stays put under its new gravity until something else
    // wakes it.
    if (b2Body* b = m_impl->bodyOf(body)) b->SetGravityScale(static_cast<float>(scale));
}

void PhysicsWorld::setSensor(BodyHandle body, bool sensor) {
    if (!isValid(body)) return;
    m_impl->change([this, body, sensor] {
        b2Body* b = m_impl->bodyOf(body);
        if (!b) return;
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) f->SetSensor(sensor);
        // The engine skips contacts whose bodies are both inactive, so the body must be awake for
        // its contacts to be evaluated under the new setting.
        b->SetAwake(true);
    });
}

const std::string& PhysicsWorld::myName(BodyHandle body) const {
    const Impl::BodySlot* s = m_impl->live(body);
    return s ? s->myName : kNoName;
}

std::uintptr_t PhysicsWorld::userData(BodyHandle body) const {
    const Impl::BodySlot* s = m_impl->live(body);
    return s ? s->userData : 0;
}

void PhysicsWorld::setUserData(BodyHandle body, std::uintptr_t data) {
    // The value lives in the slot, not in the engine, so it can change during a step without
    // queueing.
    if (Impl::BodySlot* s = m_impl->live(body)) s->userData = data;
}

void PhysicsWorld::setBodyObject(BodyHandle body, DisplayObject& object) {
    Impl::BodySlot* s = m_impl->live(body);
    if (!s) return;
    s->object = object.ref();
    // The body wins when attaching: the object jumps to the body's place, not the other way round.
    m_impl->writeObject(*s);
}

void PhysicsWorld::clearBodyObject(BodyHandle body) {
    if (Impl::BodySlot* s = m_impl->live(body)) s->object.reset();
}

// ---- Callbacks and diagnostics

void PhysicsWorld::setPreSolve(PreSolveFn fn) {
    m_impl->preSolve = std::move(fn);
}
void PhysicsWorld::setPostSolve(PostSolveFn fn) {
    m_impl->postSolve = std::move(fn);
}
void PhysicsWorld::setBeginContact(ContactFn fn) {
    m_impl->beginContact = std::move(fn);
}
void PhysicsWorld::setEndContact(ContactFn fn) {
    m_impl->endContact = std::move(fn);
}

std::vector<BodyInfo> PhysicsWorld::bodies() const {
    const Impl& m = *m_impl;
    std::vector<const Impl::BodySlot*> order;
    // A body destroyed during a step still has its engine body until the step ends; skipping dying
    // slots keeps the list in line with isValid().
    for (const auto& s : m.bodies)
        if (s.body && !s.dying) order.push_back(&s);
    // Slots are reused, so their order is not the order of creation: a body made last may sit in
    // slot 0. The serial restores the true order.
    std::sort(order.begin(), order.end(),
              [](const auto* l, const auto* r) { return l->serial < r->serial; });
    std::vector<BodyInfo> out;
    out.reserve(order.size());
    for (const auto* s : order) {
        b2Body* b = s->body;
        BodyInfo info;
        info.body = m.handleOf(b);
        // Copied, so the result stays usable after the body has gone.
        info.myName = s->myName;
        info.type = fromB2(b->GetType());
        PhysicsVec p = m.toCanvas(b->GetPosition());
        PhysicsVec v = m.toCanvas(b->GetLinearVelocity());
        info.x = p.x;
        info.y = p.y;
        info.angle = toDegrees(b->GetAngle());
        info.vx = v.x;
        info.vy = v.y;
        info.angularVelocity = toDegrees(b->GetAngularVelocity());
        info.awake = b->IsAwake();
        info.userData = s->userData;
        out.push_back(std::move(info));
    }
    return out;
}

std::uint64_t PhysicsWorld::stateHash() const {
    std::uint64_t h = 14695981039346656037ull;
    // Hashes the bit pattern, so even 0.0 and -0.0 differ. Shifting out the low byte first makes
    // the result independent of the machine's byte order.
    auto mix = [&h](float f) {
        std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
        for (int i = 0; i < 4; ++i) {
            h ^= (bits >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    std::vector<const Impl::BodySlot*> order;
    for (const auto& s : m_impl->bodies)
        if (s.body && !s.dying) order.push_back(&s);
    // The hash depends on the order of its input, so slot order would let equal states differ
    // merely through slot reuse.
    std::sort(order.begin(), order.end(),
              [](const auto* l, const auto* r) { return l->serial < r->serial; });
    for (const auto* s : order) {
        b2Body* b = s->body;
        // The engine's own floats are mixed in, in metres and radians, so no conversion rounding
        // enters. Names, types and sleep state are left out: worlds differing only in those hash
        // alike.
        mix(b->GetPosition().x);
        mix(b->GetPosition().y);
        mix(b->GetAngle());
        mix(b->GetLinearVelocity().x);
        mix(b->GetLinearVelocity().y);
        mix(b->GetAngularVelocity());
    }
    return h;
}

}  // namespace platform
