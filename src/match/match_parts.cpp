#include "match/match_parts.h"

#include "match/match_state.h"

namespace match {

void installParts(Match& m) {
    // Each module sets the hooks it serves here as it is added.
    (void)m;
}

}  // namespace match
