#pragma once
// The world's single pre- and post-solve callbacks routed to rules of single bodies.
#include "physics.h"
#include "ref.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

/// Owns the world's pre- and post-solve callbacks for as long as it lives (the world must
/// outlive it); each body has at most one rule of each kind, and a new one replaces the old.
/// Rules run inside the physics step: they may disable the contact, set velocities and queue
/// forces or destruction, as the world allows there. Owners register rules through their
/// Scope, which drops them when the owner goes.
class ContactRouter {
public:
    using PreRule =
        std::function<void(PreSolveContact&, const ContactSide& self, const ContactSide& other)>;
    using PostRule = std::function<void(const PostSolveContact&, const ContactSide& self,
                                        const ContactSide& other)>;
    using GenericRule = std::function<void(const PostSolveContact&)>;
    /// Names one rule; 0 is none.
    using RuleId = std::uint64_t;

    explicit ContactRouter(PhysicsWorld& world);
    ~ContactRouter();
    ContactRouter(const ContactRouter&) = delete;
    ContactRouter& operator=(const ContactRouter&) = delete;

    /// Fails once the router is gone.
    Ref<ContactRouter> ref() { return Ref<ContactRouter>(this, m_life.token()); }

    RuleId onPreSolve(BodyHandle body, PreRule rule);
    RuleId onPostSolve(BodyHandle body, PostRule rule);
    /// Runs after the bodies' own post-solve rules, for every resolved contact; replaces the
    /// previous one.
    RuleId setGenericPostSolve(GenericRule fn);
    /// Drops the rule if it is still the one in place; a rule that replaced it stays.
    void remove(RuleId id);
    bool has(RuleId id) const;
    /// Drops the body's rules (when the body is destroyed).
    void forget(BodyHandle body);
    std::size_t ruleCount() const;

private:
    struct Rules {
        std::uint32_t generation = 0;
        RuleId preId = 0, postId = 0;
        PreRule pre;
        PostRule post;
    };
    Rules* find(BodyHandle body);
    Rules& slot(BodyHandle body);
    void preSolve(PreSolveContact& c);
    void postSolve(const PostSolveContact& c);
    /// Each side's rule of the kind, with that side first.
    template <class Rule, class Contact> void callBothSides(Rule Rules::*kind, Contact& c);

    PhysicsWorld& m_world;
    Lifetime m_life;
    std::vector<Rules> m_rules;  // by body slot
    GenericRule m_generic;
    RuleId m_genericId = 0;
    RuleId m_nextId = 1;
};

}  // namespace platform
