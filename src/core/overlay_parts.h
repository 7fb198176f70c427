#pragma once
// Pieces the overlays and panels share: the black screen beneath them and the closing shrink.
#include "platform/display.h"
#include "platform/scope.h"

namespace core {

/// A black rectangle over the whole visible screen, following a resized one, that takes every
/// touch so nothing beneath acts; it starts at the given opacity.
platform::Rect& blackScreen(platform::Group& parent, double alpha);

/// A black screen that goes from clear to 60 % opacity over 500 ms after 400 ms.
platform::Rect& dimScreen(platform::Scope& scope, platform::Group& parent);

/// The dialog shrinks to 10 % and fades out over 1000 ms with an elastic ease-out.
void shrinkAway(platform::Scope& scope, platform::Group& dialog);

}  // namespace core
