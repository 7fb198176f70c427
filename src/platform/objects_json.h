#pragma once
// The list of what is on screen, for the driver's `objects` command and for tests.
#include "display.h"
#include "json.h"

namespace platform {

/// Every visible display object (opacity above 0, inside visible groups), back to front, as an
/// array of {"kind", "image" or "text", "x", "y", "w", "h", "rotation", "alpha"}: the centre and
/// size of its drawn bounds in canvas units, its rotation summed down the tree and its opacity
/// multiplied down the tree. Groups themselves are not listed.
Json visibleObjects(Stage& stage);

}  // namespace platform
