#pragma once
// The scene map and the program's entry, shared by the game and the headless driver.
#include "platform/value.h"

namespace platform {
class Runtime;
}

namespace game {

/// Registers every scene and overlay of the game with the runtime's scene manager.
void registerScenes(platform::Runtime& rt);

/// Registers the scenes and starts the start-up sequence (shown with the first frame).
void startGame(platform::Runtime& rt);

/// Goes straight to a scene, as the scene map would, without a transition. When start-up has not
/// finished, first does what it leaves behind and cancels its pending steps.
void gotoDirect(platform::Runtime& rt, const std::string& scene, const platform::Params& params);

}  // namespace game
