// Contact events from the engine to the game's callbacks, and polygon outlines for the engine.
#include "physics_internal.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Twice the signed area of triangle o, a, b: positive when the turn from a to b about o is
// counter-clockwise with y up, zero when the three are in line. For o (0,0), a (1,0), b (0,1) it
// is 1 * 1 - 0 * 0 = 1.
double cross(const PhysicsVec& o, const PhysicsVec& a, const PhysicsVec& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

}  // namespace

std::vector<PhysicsVec> physics_detail::convexHull(std::vector<PhysicsVec> points,
                                                   double weldDistance) {
    std::vector<PhysicsVec> welded;
    // The first point of a cluster is kept, and later ones closer than weldDistance to a kept
    // point are dropped.
    for (const PhysicsVec& p : points) {
        bool near = std::any_of(welded.begin(), welded.end(), [&](const PhysicsVec& q) {
            return std::hypot(p.x - q.x, p.y - q.y) < weldDistance;
        });
        if (!near) welded.push_back(p);
    }
    if (welded.size() < 3) return {};
    // The chain below relies on this order: by x, then by y where x is equal.
    std::sort(welded.begin(), welded.end(), [](const PhysicsVec& l, const PhysicsVec& r) {
        return l.x < r.x || (l.x == r.x && l.y < r.y);
    });

    // Monotone chain; a point on a straight edge is dropped (cross <= 0 pops it).
    std::vector<PhysicsVec> hull(2 * welded.size());
    std::size_t k = 0;
    for (const PhysicsVec& p : welded) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
        hull[k++] = p;
    }
    // The way back starts at the last point but one, since i-- runs before the body. Popping stops
    // at lower, so the finished first chain stays intact.
    for (std::size_t i = welded.size() - 1, lower = k + 1; i-- > 0;) {
        const PhysicsVec& p = welded[i];
        while (k >= lower && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
        hull[k++] = p;
    }
    hull.resize(k - 1);  // the last point repeats the first
    if (hull.size() < 3) return {};

    // A fan of triangles from hull[0] sums to twice the area. With weldDistance 2, a sliver whose
    // sum is 4 or less counts as degenerate.
    double area2 = 0;
    for (std::size_t i = 1; i + 1 < hull.size(); ++i) area2 += cross(hull[0], hull[i], hull[i + 1]);
    if (area2 <= weldDistance * weldDistance) return {};
    return hull;
}

bool PhysicsWorld::Impl::Relay::fill(b2Contact* contact, ContactInfo& info, bool allowDying) const {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    // A body's user data is the index of its slot in bodies; a fixture's is a plain number passed
    // on to the game.
    const auto& slotA = m_impl.bodies[fa->GetBody()->GetUserData().pointer];
    const auto& slotB = m_impl.bodies[fb->GetBody()->GetUserData().pointer];
    if (!allowDying && (slotA.dying || slotB.dying)) return false;

    info.a = {m_impl.handleOf(fa->GetBody()), slotA.myName,
              static_cast<int>(fa->GetUserData().pointer), slotA.userData};
    info.b = {m_impl.handleOf(fb->GetBody()), slotB.myName,
              static_cast<int>(fb->GetUserData().pointer), slotB.userData};
    // Without manifold points, as with sensors, point and normal keep their initial values. Only
    // the first point is reported, and the normal is a direction, so it isn't scaled.
    if (contact->GetManifold()->pointCount > 0) {
        b2WorldManifold wm;
        contact->GetWorldManifold(&wm);
        info.point = m_impl.toCanvas(wm.points[0]);
        info.normal = {wm.normal.x, wm.normal.y};
    }
    return true;
}

void PhysicsWorld::Impl::Relay::BeginContact(b2Contact* contact) {
    if (!m_impl.beginContact) return;
    ContactInfo info;
    if (fill(contact, info, false)) m_impl.beginContact(info);
}

void PhysicsWorld::Impl::Relay::EndContact(b2Contact* contact) {
    if (!m_impl.endContact) return;
    ContactInfo info;
    // Dying bodies are allowed here, unlike in BeginContact, so the game still hears that their
    // contact ended.
    if (fill(contact, info, true)) m_impl.endContact(info);
}

void PhysicsWorld::Impl::Relay::PreSolve(b2Contact* contact, const b2Manifold*) {
    auto dying = [&] {
        return m_impl.bodies[contact->GetFixtureA()->GetBody()->GetUserData().pointer].dying ||
               m_impl.bodies[contact->GetFixtureB()->GetBody()->GetUserData().pointer].dying;
    };
    // A body the game has destroyed in this step takes no more part in it.
    if (dying()) {
        contact->SetEnabled(false);
        return;
    }
    if (!m_impl.preSolve) return;
    PreSolveContact c;
    // The result can be ignored, because dying bodies were ruled out above.
    fill(contact, c, false);
    m_impl.preSolve(c);
    // Asked again because the callback may itself have destroyed one of the bodies. Box2D enables
    // the contact afresh at its next update, so this holds for one step.
    if (!c.isEnabled() || dying()) contact->SetEnabled(false);
}

void PhysicsWorld::Impl::Relay::PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) {
    if (!m_impl.postSolve) return;
    PostSolveContact c;
    if (!fill(contact, c, false)) return;
    for (int i = 0; i < impulse->count; ++i) {
        // The engine gives one impulse per manifold point, and the strongest is reported. Tangent
        // impulses are signed, so -4 outweighs 2.
        c.normalImpulse = std::max(c.normalImpulse, double(impulse->normalImpulses[i]));
        c.tangentImpulse =
            std::max(c.tangentImpulse, double(std::fabs(impulse->tangentImpulses[i])));
    }
    m_impl.postSolve(c);
}

}  // namespace platform
