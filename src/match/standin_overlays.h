#pragma once
// Small stand-ins for the screens around the match that are built elsewhere: the overlays
// `name` and `worldscore`. Each keeps its
// path through the match working: it offers the choices and makes the call the real screen makes.
#include "platform/scene.h"

namespace match {

/// Registers the stand-ins; a screen registered later under the same name replaces its
/// stand-in.
void registerStandIns(platform::SceneManager& scenes);

}  // namespace match
