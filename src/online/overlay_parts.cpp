/*
 * Adds a touch-blocking dark cover behind a dialog and animates the dialog away, with all tweens
 * going through the caller's scope.
 */
#include "online/overlay_parts.h"

namespace online {

platform::Rect& dimScreen(platform::Scope& scope, platform::Group& view) {
    platform::Rect& dim = view.newRect({.fill = platform::Color{0, 0, 0}});
    dim.setAnchor(0, 0);
    dim.holdToScreen(platform::ScreenHold::Cover);
    // Starts transparent, yet the handler below takes touches even before the fade begins.
    dim.alpha = 0;
    dim.setTouchHandler([](const platform::TouchEvent&) { return true; });
    scope.to(dim, {.alpha = 0.6, .timeMs = 500, .delayMs = 400});
    return dim;
}

void shrinkAway(platform::Scope& scope, platform::Group& dialog) {
    scope.to(dialog, {.xScale = 0.1,
                      .yScale = 0.1,
                      .alpha = 0,
                      .timeMs = 1000,
                      .easing = platform::Easing::OutElastic});
}

}  // namespace online
