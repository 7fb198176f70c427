#pragma once
// What the match's contact rules leave for after the physics step.
#include <functional>
#include <vector>

namespace match {

/// The effects of contacts, in the order the rules recorded them. A rule runs inside the step:
/// there it only reads the bodies, disables the contact, sets velocities (the net stops a ball
/// before the contact is resolved) and marks the records later rules of the same step read
/// (`wasHitByLeg`, `hasHitNet`). Everything else it does (joint and body removal, sounds, random
/// draws, timers, tweens, effects, lives) it records here, and the match applies the records
/// right after the step, as it would read an engine's event arrays. Kept in one list, so the
/// effects keep the order they had inside the step and runs replay exactly.
///
/// Owned by the match next to its world. A recorded effect may capture a ball or the goalie only
/// through its owner's guard, since an effect applied before it may remove either.
class ContactEvents {
public:
    void record(std::function<void()> effect) { m_effects.push_back(std::move(effect)); }

    /// Runs the effects in order and forgets them; one recorded while they run (an effect that
    /// steps nothing records nothing, but a test may) runs in the same pass.
    void apply() {
        for (std::size_t i = 0; i < m_effects.size(); ++i) {
            auto effect = std::move(m_effects[i]);
            if (effect) effect();
        }
        m_effects.clear();
    }
    /// Drops what is still recorded, when the match goes.
    void clear() { m_effects.clear(); }
    std::size_t size() const { return m_effects.size(); }

private:
    std::vector<std::function<void()>> m_effects;
};

}  // namespace match
