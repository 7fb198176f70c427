#pragma once
// Pieces the name and world ranking overlays share: the dimmed screen and the closing shrink.
#include "platform/display.h"
#include "platform/scope.h"

namespace online {

/// A black rectangle over the whole visible screen, taking every touch, that goes to 60 %
/// opacity over 500 ms after 400 ms.
platform::Rect& dimScreen(platform::Scope& scope, platform::Group& view);

/// The dialog shrinks to 10 % and fades out over 1000 ms with an elastic ease-out.
void shrinkAway(platform::Scope& scope, platform::Group& dialog);

}  // namespace online
