/*
 * Makes the black screen that lies beneath dialogs and runs the opening and closing tweens.
 * dimScreen starts from a blackScreen at opacity 0 and reaches 0.6 after 400 + 500 = 900 ms.
 */
#include "core/overlay_parts.h"

namespace core {

platform::Rect& blackScreen(platform::Group& parent, double alpha) {
    platform::Rect& dim = parent.newRect({.fill = platform::Color{0, 0, 0}});
    dim.setAnchor(0, 0);
    dim.holdToScreen(platform::ScreenHold::Cover);
    dim.alpha = alpha;
    // Returning true marks the touch as handled.
    dim.setTouchHandler([](const platform::TouchEvent&) { return true; });
    return dim;
}

platform::Rect& dimScreen(platform::Scope& scope, platform::Group& parent) {
    platform::Rect& dim = blackScreen(parent, 0);
    scope.to(dim, {.alpha = 0.6, .timeMs = 500, .delayMs = 400});
    return dim;
}

void shrinkAway(platform::Scope& scope, platform::Group& dialog) {
    // An elastic ease-out runs past its targets and swings back before it settles. The dialog is
    // not removed here.
    scope.to(dialog, {.xScale = 0.1,
                      .yScale = 0.1,
                      .alpha = 0,
                      .timeMs = 1000,
                      .easing = platform::Easing::OutElastic});
}

}  // namespace core
