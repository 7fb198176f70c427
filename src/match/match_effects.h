#pragma once
// The match's particle effects as data: nine particle types and the five emitters that use them.
#include "platform/particles.h"

namespace match {

/// Defines the particle types and makes the emitters "Fire", "Explosion", "Sparks", "Sweat" and
/// "SnowEmitter" (the last in `snowGroup`), all stopped. Flames are drawn into `flameGroup`,
/// which the match moves with the burning ball.
void defineMatchEffects(platform::ParticleKit& kit, platform::Group& flameGroup,
                        platform::Group& snowGroup);

}  // namespace match
