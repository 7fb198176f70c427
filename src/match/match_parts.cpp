#include "match/match_parts.h"

#include "match/crowd.h"
#include "match/effects.h"
#include "match/level_start.h"
#include "match/match_actions.h"
#include "match/match_state.h"
#include "match/scoring.h"

namespace match {

void installParts(Match& m) {
    // Each module sets the hooks it serves here as it is added.
    installEffects(m);
    installCrowd(m);
    installScoring(m);
    installPlayHooks(m);
    installLevelStart(m);
}

}  // namespace match
