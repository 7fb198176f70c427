#pragma once
// The snow of the winter skins, falling over the title menu and over a winter match alike.
#include "platform/particles.h"

namespace core {

/// One snowflake: a small star drifting down, fading in and out over its four seconds.
inline platform::ParticleTypeDef snowflakeType() {
    return {.images = {"stars3x.png"},
            .width = 4,
            .height = 4,
            .startSpeed = 75,
            .speedVariation = 100,
            .directionSpread = 45,
            .ignoreEmitterRotation = true,
            .weight = 0.02,
            .spin = 20,
            .alphaStart = 0,
            .fadeIn = 0.5,
            .fadeOut = -1.5,
            .fadeOutDelay = 2000,
            .scale = 1,
            .scaleVariation = 0.5,
            .growth = 0.25,
            .shape = platform::EmissionShape::Line,
            .radius = 400,
            .lifeMs = 4000,
            .blend = platform::BlendMode::Add};
}

/// The emitter at the top centre, pointing down, giving six flakes a second until stopped.
inline platform::EmitterDef snowEmitter(std::string name, std::string type) {
    return {.name = std::move(name),
            .x = 480,
            .y = 0,
            .rotation = 180,
            .untilStopped = true,
            .emissions = {{.type = std::move(type), .rate = 6, .durationMs = 99999}}};
}

}  // namespace core
