/*
 * Keeps canvas-unit bodies and joints in slots beside a Box2D world and advances both by fixed
 * steps. Creating a body or joint fills a slot and stores its index in the engine object's user
 * data, so engine objects lead back to handles. Destruction marks the slot dying, then goes
 * through change(), which runs it at once or queues it while the shared busy flag is set. A step
 * pulls moved display objects into the bodies, runs the engine, drains the queue and writes the
 * new poses back to the objects.
 */
#include "physics.h"

#include "physics_internal.h"
#include "slots.h"

#include <algorithm>
#include <cstdio>

namespace platform {

namespace {

constexpr float kTimeStep = 1.0f / 60.0f;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

}  // namespace

// ---- Impl

PhysicsWorld::Impl::Impl(const PhysicsWorldDef& def)
    : scale(def.scale > 0 ? def.scale : 90),
      world(std::make_unique<b2World>(
          b2Vec2(static_cast<float>(def.gravityX), static_cast<float>(def.gravityY)))),
      relay(*this) {
    // Box2D keeps only this raw pointer, so the relay has to stay alive for as long as it is
    // registered.
    world->SetContactListener(&relay);
}

// The listener is detached before the engine goes, so the teardown cannot call back into an Impl
// that is half destroyed.
PhysicsWorld::Impl::~Impl() {
    world->SetContactListener(nullptr);
    world.reset();
}

// A dying slot counts as gone although its engine body still exists; this is what makes a handle
// invalid from the moment destroyBody is called.
PhysicsWorld::Impl::BodySlot* PhysicsWorld::Impl::live(BodyHandle h) {
    BodySlot* s = findSlot(bodies, h);
    return (s && s->body && !s->dying) ? s : nullptr;
}

const PhysicsWorld::Impl::BodySlot* PhysicsWorld::Impl::live(BodyHandle h) const {
    return const_cast<Impl*>(this)->live(h);
}

PhysicsWorld::Impl::JointSlot* PhysicsWorld::Impl::live(JointHandle h) {
    JointSlot* s = findSlot(joints, h);
    if (!s || !s->joint || s->dying) return nullptr;
    // A joint whose body is on its way out goes with it.
    return (live(s->a) && live(s->b)) ? s : nullptr;
}

const PhysicsWorld::Impl::JointSlot* PhysicsWorld::Impl::live(JointHandle h) const {
    return const_cast<Impl*>(this)->live(h);
}

// The generation is read from the slot as it is now, so the answer is right only until the slot is
// released. destroyNow therefore releases it after the engine has reported the last contacts.
BodyHandle PhysicsWorld::Impl::handleOf(b2Body* body) const {
    auto slot = static_cast<std::uint32_t>(body->GetUserData().pointer);
    return {slot, bodies[slot].generation};
}

void PhysicsWorld::Impl::change(std::function<void()> op) {
    if (busy) {
        queue.push_back(std::move(op));
        return;
    }
    // Set even outside a step: the operation may raise contact callbacks, and changes they ask for
    // must queue behind it instead of running inside it. They are drained before this call
    // returns.
    busy = true;
    op();
    drainQueue();
    busy = false;
}

void PhysicsWorld::Impl::drainQueue() {
    // An operation may queue more (a destroy reports end-of-contact); they run in this pass.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        // Moved out before it runs, so the operation does not depend on its queue element staying
        // in place while it appends others.
        auto op = std::move(queue[i]);
        op();
    }
    queue.clear();
}

void PhysicsWorld::Impl::destroyNow(std::uint32_t slot) {
    BodySlot& s = bodies[slot];
    if (!s.body) return;
    // Box2D destroys a body's joints along with the body, so their slots are released here first
    // and the joints are not destroyed separately.
    for (b2JointEdge* e = s.body->GetJointList(); e; e = e->next) {
        auto js = static_cast<std::uint32_t>(e->joint->GetUserData().pointer);
        joints[js].joint = nullptr;
        joints[js].dying = false;
        releaseSlot(joints, freeJoints, js);
    }
    b2Body* body = s.body;
    // The reference s survives the callbacks raised here because createBody refuses to add slots
    // while busy is set.
    world->DestroyBody(body);  // end-of-contact callbacks still see the name
    s.body = nullptr;
    s.dying = false;
    s.object.reset();
    s.myName.clear();
    s.userData = 0;
    releaseSlot(bodies, freeBodies, slot);
}

void PhysicsWorld::Impl::destroyJointNow(std::uint32_t slot) {
    JointSlot& s = joints[slot];
    if (!s.joint) return;
    world->DestroyJoint(s.joint);
    s.joint = nullptr;
    s.dying = false;
    releaseSlot(joints, freeJoints, slot);
}

// Stores exactly what the object holds after the assignment, since pullObjects compares without a
// tolerance. The caller makes sure that the slot has a body.
void PhysicsWorld::Impl::writeObject(BodySlot& slot) {
    DisplayObject* obj = slot.object ? slot.object->get() : nullptr;
    if (!obj) return;
    PhysicsVec p = toCanvas(slot.body->GetPosition());
    slot.writtenX = obj->x = p.x;
    slot.writtenY = obj->y = p.y;
    slot.writtenRotation = obj->rotation = toDegrees(slot.body->GetAngle());
}

void PhysicsWorld::Impl::pullObjects() {
    for (BodySlot& s : bodies) {
        if (!s.body || s.dying || !s.object) continue;
        DisplayObject* obj = s.object->get();
        if (!obj) {
            s.object.reset();
            continue;
        }
        // Any difference means that game code moved the object since the last write. At scale 90,
        // an object written at (90, 90) and then set to x = 180 sends its body to (2, 1) metres;
        // velocity is untouched.
        if (obj->x == s.writtenX && obj->y == s.writtenY && obj->rotation == s.writtenRotation)
            continue;
        s.body->SetTransform(toWorld(obj->x, obj->y), static_cast<float>(toRadians(obj->rotation)));
        // Setting a transform does not wake a sleeping body, which would otherwise hang at its new
        // place without falling.
        if (s.body->GetType() != b2_staticBody) s.body->SetAwake(true);
        s.writtenX = obj->x;
        s.writtenY = obj->y;
        s.writtenRotation = obj->rotation;
    }
}

void PhysicsWorld::Impl::pushObjects() {
    for (BodySlot& s : bodies) {
        if (s.body && !s.dying && s.object) writeObject(s);
    }
}

// ---- ShapeDef

ShapeDef ShapeDef::circle(double radius, double offsetX, double offsetY) {
    ShapeDef s;
    s.kind = Kind::Circle;
    s.radius = radius;
    s.offsetX = offsetX;
    s.offsetY = offsetY;
    return s;
}

ShapeDef ShapeDef::box(double width, double height, double offsetX, double offsetY, double angle) {
    ShapeDef s;
    s.kind = Kind::Box;
    s.width = width;
    s.height = height;
    s.offsetX = offsetX;
    s.offsetY = offsetY;
    s.angle = angle;
    return s;
}

ShapeDef ShapeDef::polygon(std::vector<PhysicsVec> vertices) {
    ShapeDef s;
    s.kind = Kind::Polygon;
    s.vertices = std::move(vertices);
    return s;
}

// ---- PhysicsWorld: lifecycle and stepping

PhysicsWorld::PhysicsWorld(PhysicsWorldDef def) : m_impl(std::make_unique<Impl>(def)) {}
PhysicsWorld::~PhysicsWorld() = default;

// The constructor replaces a scale of zero or less by 90, because lengths are divided by it.
double PhysicsWorld::scale() const {
    return m_impl->scale;
}

void PhysicsWorld::start() {
    if (m_impl->state != Impl::State::Stopped) m_impl->state = Impl::State::Running;
}

void PhysicsWorld::pause() {
    if (m_impl->state == Impl::State::Running) m_impl->state = Impl::State::Paused;
}

void PhysicsWorld::stop() {
    m_impl->state = Impl::State::Stopped;
}
bool PhysicsWorld::isRunning() const {
    return m_impl->state == Impl::State::Running;
}
bool PhysicsWorld::isStopped() const {
    return m_impl->state == Impl::State::Stopped;
}
// Also true in callbacks raised by a destroy outside step(), as change() sets the same flag;
// creation is refused there too.
bool PhysicsWorld::isStepping() const {
    return m_impl->busy;
}
std::uint64_t PhysicsWorld::stepCount() const {
    return m_impl->steps;
}

bool PhysicsWorld::step() {
    Impl& m = *m_impl;
    if (m.state != Impl::State::Running || m.busy) return false;
    m.busy = true;
    // Has to come before pushObjects, which would overwrite the positions set by game code.
    m.pullObjects();
    m.world->Step(kTimeStep, kVelocityIterations, kPositionIterations);
    // Still busy here, so changes requested by callbacks during the drain join the same queue.
    // Draining before pushObjects lets queued moves reach the display objects in the same frame.
    m.drainQueue();
    m.busy = false;
    ++m.steps;
    m.pushObjects();
    return true;
}

// ---- Bodies

BodyHandle PhysicsWorld::createBody(const BodyDef& def, const std::vector<ShapeDef>& shapes) {
    Impl& m = *m_impl;
    if (m.busy) {
        std::fprintf(stderr, "physics: createBody(\"%s\") during a step is refused\n",
                     def.myName.c_str());
        return {};
    }
    const std::uint32_t slot = acquireSlot(m.bodies, m.freeBodies);

    b2BodyDef bd;
    bd.type = toB2(def.type);
    bd.position = m.toWorld(def.x, def.y);
    bd.angle = static_cast<float>(toRadians(def.angle));
    // Velocities scale like lengths: 900 canvas units per second at scale 90 become 10 m/s.
    bd.linearVelocity = m.toWorld(def.vx, def.vy);
    bd.linearDamping = static_cast<float>(def.linearDamping);
    bd.angularDamping = static_cast<float>(def.angularDamping);
    bd.allowSleep = def.allowSleep;
    bd.fixedRotation = def.fixedRotation;
    bd.bullet = def.bullet;
    bd.gravityScale = static_cast<float>(def.gravityScale);
    bd.userData.pointer = slot;
    b2Body* body = m.world->CreateBody(&bd);

    int index = 0;
    for (const ShapeDef& shape : shapes) {
        // Counted before the checks below, so a skipped shape still uses up its number: after a
        // circle of radius 0, the next shape reports element 2 by default.
        ++index;
        if (shape.kind == ShapeDef::Kind::Circle && shape.radius <= 0) continue;
        if (shape.kind == ShapeDef::Kind::Box && (shape.width <= 0 || shape.height <= 0)) continue;
        b2FixtureDef fd;
        fd.density = static_cast<float>(shape.density);
        fd.friction = static_cast<float>(shape.friction);
        fd.restitution = static_cast<float>(shape.bounce);
        fd.isSensor = def.isSensor;
        fd.filter.categoryBits = shape.categoryBits;
        fd.filter.maskBits = shape.maskBits;
        fd.filter.groupIndex = shape.groupIndex;
        fd.userData.pointer =
            static_cast<std::uintptr_t>(shape.element != 0 ? shape.element : index);

        // These need to last only until CreateFixture, which clones the shape it is given.
        b2CircleShape circle;
        b2PolygonShape polygon;
        switch (shape.kind) {
        case ShapeDef::Kind::Circle:
            circle.m_radius = static_cast<float>(shape.radius / m.scale);
            circle.m_p = m.toWorld(shape.offsetX, shape.offsetY);
            fd.shape = &circle;
            break;
        case ShapeDef::Kind::Box:
            // SetAsBox takes half extents: a width of 180 at scale 90 passes 1 metre.
            polygon.SetAsBox(static_cast<float>(shape.width / 2 / m.scale),
                             static_cast<float>(shape.height / 2 / m.scale),
                             m.toWorld(shape.offsetX, shape.offsetY),
                             static_cast<float>(toRadians(shape.angle)));
            fd.shape = &polygon;
            break;
        case ShapeDef::Kind::Polygon: {
            // Box2D welds corners closer than half its linear slop and falls back to a 2 m box
            // when fewer than three remain; refuse those here instead.
            double weld = 0.5 * b2_linearSlop * m.scale * 1.01;
            // At scale 90 the tolerance is 0.5 × 0.005 × 90 × 1.01, about 0.23 canvas units, just
            // above the engine's own welding distance.
            std::vector<PhysicsVec> hull = convexHull(shape.vertices, weld);
            if (hull.size() < 3 || hull.size() > b2_maxPolygonVertices) {
                std::fprintf(stderr,
                             "physics: shape %d of \"%s\" is not a convex polygon of 3 to %d "
                             "corners; skipped\n",
                             index, def.myName.c_str(), b2_maxPolygonVertices);
                // Continues the loop over the shapes, so the body is still made, without this
                // fixture.
                continue;
            }
            b2Vec2 points[b2_maxPolygonVertices];
            for (std::size_t i = 0; i < hull.size(); ++i)
                points[i] = m.toWorld(hull[i].x, hull[i].y);
            polygon.Set(points, static_cast<int32>(hull.size()));
            fd.shape = &polygon;
            break;
        }
        }
        body->CreateFixture(&fd);
    }

    Impl::BodySlot& s = m.bodies[slot];
    s.body = body;
    s.dying = false;
    // Slots can be reused, so their index does not tell the order of creation; the serial does.
    s.serial = m.nextSerial++;
    s.myName = def.myName;
    s.userData = def.userData;
    s.object.reset();
    return {slot, s.generation};
}

void PhysicsWorld::destroyBody(BodyHandle body) {
    Impl::BodySlot* s = m_impl->live(body);
    if (!s) return;
    // Marked before queuing, so a second call finds no live body and the destroy is queued once.
    // The operation needs only the slot index, since no body can be created in that slot before
    // the queue has run.
    s->dying = true;
    m_impl->change([this, slot = body.slot] { m_impl->destroyNow(slot); });
}

bool PhysicsWorld::isValid(BodyHandle body) const {
    return m_impl->live(body) != nullptr;
}
std::size_t PhysicsWorld::bodyCount() const {
    std::size_t n = 0;
    for (const auto& s : m_impl->bodies) n += (s.body && !s.dying) ? 1 : 0;
    return n;
}

// ---- Joints

JointHandle PhysicsWorld::createPivotJoint(const PivotJointDef& def) {
    Impl& m = *m_impl;
    if (m.busy) {
        std::fprintf(stderr, "physics: createPivotJoint during a step is refused\n");
        return {};
    }
    b2Body* a = m.bodyOf(def.bodyA);
    b2Body* b = m.bodyOf(def.bodyB);
    // Checked before a slot is taken, so a refused joint leaves none occupied.
    if (!a || !b || a == b) return {};

    const std::uint32_t slot = acquireSlot(m.joints, m.freeJoints);
    b2RevoluteJointDef jd;
    // Takes the bodies' present relative angle as zero for the limits and for jointAngle, so both
    // bodies must already be in their starting pose.
    jd.Initialize(a, b, m.toWorld(def.x, def.y));
    jd.enableLimit = def.enableLimit;
    // Box2D expects lower <= upper, so limits given as 30 and -45 are sorted into -45 to 30.
    jd.lowerAngle = static_cast<float>(toRadians(std::min(def.lowerAngle, def.upperAngle)));
    jd.upperAngle = static_cast<float>(toRadians(std::max(def.lowerAngle, def.upperAngle)));
    jd.enableMotor = def.enableMotor;
    jd.motorSpeed = static_cast<float>(toRadians(def.motorSpeed));
    jd.maxMotorTorque = static_cast<float>(def.maxMotorTorque);
    jd.collideConnected = def.collideConnected;
    jd.userData.pointer = slot;

    Impl::JointSlot& s = m.joints[slot];
    s.joint = m.world->CreateJoint(&jd);
    s.dying = false;
    // Kept so that live() can reject the joint as soon as either body is dying.
    s.a = def.bodyA;
    s.b = def.bodyB;
    return {slot, s.generation};
}

void PhysicsWorld::destroyJoint(JointHandle joint) {
    Impl::JointSlot* s = m_impl->live(joint);
    if (!s) return;
    s->dying = true;
    m_impl->change([this, joint] {
        Impl::JointSlot& js = m_impl->joints[joint.slot];
        // Joint slots are also released by destroyNow, so the generation is compared again when
        // the operation runs; a slot that has changed hands is left alone.
        if (js.generation == joint.generation) m_impl->destroyJointNow(joint.slot);
    });
}

bool PhysicsWorld::isValid(JointHandle joint) const {
    return m_impl->live(joint) != nullptr;
}

std::size_t PhysicsWorld::jointCount() const {
    std::size_t n = 0;
    for (std::uint32_t i = 0; i < m_impl->joints.size(); ++i) {
        const Impl::JointSlot& s = m_impl->joints[i];
        // Going through live() leaves out joints with a dying body, even while the engine still
        // holds them.
        n += m_impl->live(JointHandle{i, s.generation}) ? 1 : 0;
    }
    return n;
}

double PhysicsWorld::jointAngle(JointHandle joint) const {
    const Impl::JointSlot* s = m_impl->live(joint);
    // The cast holds because createPivotJoint makes revolute joints only. A body B that stood 10
    // degrees from A at creation and now stands at 40 gives 30.
    return s ? toDegrees(static_cast<b2RevoluteJoint*>(s->joint)->GetJointAngle()) : 0.0;
}

double PhysicsWorld::jointSpeed(JointHandle joint) const {
    const Impl::JointSlot* s = m_impl->live(joint);
    return s ? toDegrees(static_cast<b2RevoluteJoint*>(s->joint)->GetJointSpeed()) : 0.0;
}

}  // namespace platform
