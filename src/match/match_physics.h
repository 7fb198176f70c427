#pragma once
// The match's static bodies (goal, grass, head, leg stops), the striker's leg with its hip, and
// the routing of the world's single pre- and post-solve callbacks to the rules of each body.
#include "platform/physics.h"

#include <functional>
#include <vector>

namespace match {

struct Match;

/// Owns the world's contact callbacks for as long as it lives; each body may have one rule of
/// each kind. Rules run inside the physics step: they may disable the contact, set velocities
/// and queue forces or destruction, as the world allows there.
class ContactRouter {
public:
    using PreRule =
        std::function<void(platform::PreSolveContact&, const platform::ContactSide& self,
                           const platform::ContactSide& other)>;
    using PostRule =
        std::function<void(const platform::PostSolveContact&, const platform::ContactSide& self,
                           const platform::ContactSide& other)>;

    explicit ContactRouter(platform::PhysicsWorld& world);
    ~ContactRouter();
    ContactRouter(const ContactRouter&) = delete;
    ContactRouter& operator=(const ContactRouter&) = delete;

    void onPreSolve(platform::BodyHandle body, PreRule rule);
    void onPostSolve(platform::BodyHandle body, PostRule rule);
    /// Runs after the bodies' own post-solve rules, for every resolved contact.
    void setGenericPostSolve(std::function<void(const platform::PostSolveContact&)> fn);
    /// Drops the body's rules (call when the body is destroyed).
    void forget(platform::BodyHandle body);
    std::size_t ruleCount() const;

private:
    struct Rules {
        std::uint32_t generation = 0;
        PreRule pre;
        PostRule post;
    };
    Rules* find(platform::BodyHandle body);
    Rules& slot(platform::BodyHandle body);
    void preSolve(platform::PreSolveContact& c);
    void postSolve(const platform::PostSolveContact& c);

    platform::PhysicsWorld& m_world;
    std::vector<Rules> m_rules;  // by body slot
    std::function<void(const platform::PostSolveContact&)> m_generic;
};

/// The goal's body of five polygons on `sprites.goal`; its pre-solve rule hands contacts to
/// `hooks.goalPreSolve`.
void makeGoalBody(Match& m);
/// The grass body on `sprites.grass`: category 2, mask 1.
void makeGrassBody(Match& m);
/// The hidden head's static body and the leg's dynamic body.
void makeStrikerBodies(Match& m);
/// The hip joint `myJoint` and the three leg stops, which meet only the leg.
void makeHipAndLegStops(Match& m);

/// The leg's two polygons, relative to its body origin at the hip, for a leg image of height h.
std::vector<platform::ShapeDef> legShapes(double legImageHeight);

}  // namespace match
