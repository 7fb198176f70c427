/*
 * Wires the parts together; scoring borrows references to hud, crowd, effects and features, so
 * these have to be declared before it.
 */
#include "match/match_parts.h"

#include "match/match_state.h"

namespace match {

MatchParts::MatchParts(Match& m, LevelFlow& flow)
    : effects(m.runtime, m.group), crowd(m), hud(m), features(m),
      scoring(m,
              {.hud = hud, .crowd = crowd, .effects = effects, .features = features, .flow = flow}),
      kick(m, effects), m_match(m) {
    m.parts = this;
}

// This body runs before the members are destroyed, so their destructors already find Match::parts
// null.
MatchParts::~MatchParts() {
    m_match.parts = nullptr;
}

}  // namespace match
