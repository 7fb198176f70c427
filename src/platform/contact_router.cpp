/*
 * Takes over the world's pre- and post-solve callbacks and hands each contact to the rules of the
 * two bodies, then, after solving, to one generic rule. Rules sit in a vector indexed by body
 * slot, and the stored generation tells whether an entry still belongs to the body asked about.
 * Ids from one rising counter let a rule be removed without touching its successor.
 */
#include "contact_router.h"

#include <algorithm>
#include <utility>

namespace platform {

ContactRouter::ContactRouter(PhysicsWorld& world) : m_world(world) {
    m_world.setPreSolve([this](PreSolveContact& c) { preSolve(c); });
    m_world.setPostSolve([this](const PostSolveContact& c) { postSolve(c); });
}

ContactRouter::~ContactRouter() {
    // The world's callbacks hold this router's address, so they are emptied before it goes.
    m_world.setPreSolve({});
    m_world.setPostSolve({});
}

ContactRouter::Rules* ContactRouter::find(BodyHandle body) {
    if (!body || body.slot >= m_rules.size()) return nullptr;
    Rules& r = m_rules[body.slot];
    // A slot can be taken over by a later body; a handle of another generation finds nothing.
    return r.generation == body.generation ? &r : nullptr;
}

ContactRouter::Rules& ContactRouter::slot(BodyHandle body) {
    // Growing the vector moves its entries, so pointers and references to Rules don't outlast this
    // call.
    if (body.slot >= m_rules.size()) m_rules.resize(body.slot + 1);
    Rules& r = m_rules[body.slot];
    // The rules left by the slot's earlier body are wiped before the new one gets its first.
    if (r.generation != body.generation) r = Rules{.generation = body.generation};
    return r;
}

ContactRouter::RuleId ContactRouter::onPreSolve(BodyHandle body, PreRule rule) {
    if (!body || !rule) return 0;
    Rules& r = slot(body);
    r.pre = std::move(rule);
    // A fresh id on each registration makes the replaced rule's id match nothing, so a late remove
    // with it has no effect.
    return r.preId = m_nextId++;
}

ContactRouter::RuleId ContactRouter::onPostSolve(BodyHandle body, PostRule rule) {
    if (!body || !rule) return 0;
    Rules& r = slot(body);
    r.post = std::move(rule);
    return r.postId = m_nextId++;
}

ContactRouter::RuleId ContactRouter::setGenericPostSolve(GenericRule fn) {
    m_generic = std::move(fn);
    // An empty function clears the generic rule and returns 0 without using up an id.
    return m_genericId = m_generic ? m_nextId++ : 0;
}

void ContactRouter::remove(RuleId id) {
    if (id == 0) return;
    if (m_genericId == id) {
        m_generic = nullptr;
        m_genericId = 0;
        return;
    }
    for (Rules& r : m_rules) {
        if (r.preId == id) {
            r.pre = nullptr;
            r.preId = 0;
            return;
        }
        if (r.postId == id) {
            r.post = nullptr;
            r.postId = 0;
            return;
        }
    }
}

bool ContactRouter::has(RuleId id) const {
    if (id == 0) return false;
    if (m_genericId == id) return true;
    return std::any_of(m_rules.begin(), m_rules.end(),
                       [id](const Rules& r) { return r.preId == id || r.postId == id; });
}

void ContactRouter::forget(BodyHandle body) {
    if (Rules* r = find(body)) *r = Rules{};
}

// Counts bodies with at least one rule: a body with both kinds counts once, and the generic rule
// is left out.
std::size_t ContactRouter::ruleCount() const {
    return static_cast<std::size_t>(
        std::count_if(m_rules.begin(), m_rules.end(),
                      [](const Rules& r) { return r.pre != nullptr || r.post != nullptr; }));
}

// A rule is called from a copy: it may forget its own body, or another, on the way.
template <class Rule, class Contact>
void ContactRouter::callBothSides(Rule Rules::*kind, Contact& c) {
    if (Rules* r = find(c.a.body); r && r->*kind) {
        Rule rule = r->*kind;
        rule(c, c.a, c.b);
    }
    // Looked up only now, because the first side's rule may have forgotten this body or made the
    // vector grow.
    if (Rules* r = find(c.b.body); r && r->*kind) {
        Rule rule = r->*kind;
        rule(c, c.b, c.a);
    }
}

void ContactRouter::preSolve(PreSolveContact& c) {
    callBothSides(&Rules::pre, c);
}

void ContactRouter::postSolve(const PostSolveContact& c) {
    callBothSides(&Rules::post, c);
    if (m_generic) {
        GenericRule rule = m_generic;
        rule(c);
    }
}

}  // namespace platform
