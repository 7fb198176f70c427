#pragma once
// The match's particle effects, plugged into the scene's effect hooks.

namespace match {

struct Match;

/// Sets the effect hooks of `m`; the particle kit they share lives as long as the hooks.
void installEffects(Match& m);

}  // namespace match
