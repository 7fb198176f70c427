/*
 * Registers bodies and joints with the owner's scope, so that closing the scope destroys them and
 * drops the bodies' contact rules.
 */
#include "match/pieces.h"

#include "match/match_state.h"
#include "platform/contact_router.h"
#include "platform/runtime.h"

namespace match {

PieceOwner::PieceOwner(Match& m) : m_match(m), m_scope(m.runtime) {}

PieceOwner::~PieceOwner() = default;

ForceTimer::Host PieceOwner::timerHost() {
    return {
        .timers = &m_match.runtime.timers(), .clock = &m_match.runtime.clock(), .scope = &m_scope};
}

platform::BodyHandle PieceOwner::own(platform::BodyHandle body) {
    // A null handle, or a match without a world, is handed back unregistered.
    if (!body || !m_match.world) return body;
    m_scope.own(*m_match.world, body);
    // Registered after the body, so it runs before the body goes.
    if (m_match.contacts)
        m_scope.onClose([router = m_match.contacts->ref(), body] {
            // The router is held by reference and may have gone before the owner closes.
            if (auto* r = router.get()) r->forget(body);
        });
    return body;
}

platform::JointHandle PieceOwner::own(platform::JointHandle joint) {
    if (joint && m_match.world) m_scope.own(*m_match.world, joint);
    return joint;
}

}  // namespace match
