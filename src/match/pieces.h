#pragma once
// What a ball or the goalie is made of, owned in one place so that one call removes it all.
#include "match/match_timers.h"
#include "platform/display.h"
#include "platform/physics.h"
#include "platform/scope.h"

namespace match {

struct Match;

/// The owner of one thing on the field: its display objects, bodies, joints, contact rules,
/// timers and tweens. Each piece is registered here as it is made; remove() (also run by the
/// destructor) takes them all, newest first, from whatever path: a judged ball fading out, a lost
/// level, leaving the match. The match's contact rules never remove one: they record, and the
/// removal comes after the step (ContactEvents).
///
/// The callbacks handed to scope() may capture the owner: none runs after remove().
class PieceOwner {
public:
    explicit PieceOwner(Match& m);
    ~PieceOwner();
    PieceOwner(const PieceOwner&) = delete;
    PieceOwner& operator=(const PieceOwner&) = delete;

    platform::Scope& scope() { return m_scope; }
    /// Where the owner's force timer runs: on the match's clock, through scope().
    ForceTimer::Host timerHost();

    /// Makes `obj` a piece: removed from its group with the owner. Returns a reference to it.
    template <class T> platform::Ref<T> own(T& obj) {
        m_scope.own(obj);
        return obj.template ref<T>();
    }
    /// Makes the body a piece: its contact rules are dropped and it is destroyed with the owner.
    platform::BodyHandle own(platform::BodyHandle body);
    /// Makes the joint a piece: destroyed with the owner (before its bodies, made earlier).
    platform::JointHandle own(platform::JointHandle joint);

    /// Removes every piece at once; harmless when done already.
    void remove() { m_scope.close(); }
    bool isRemoved() const { return !m_scope.isOpen(); }

protected:
    Match& m_match;

private:
    platform::Scope m_scope;
};

}  // namespace match
