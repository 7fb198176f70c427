#pragma once
// Texts that must keep inside a slot whatever they hold: a rank, a score, a long name.
#include "platform/display.h"

namespace online {

/// Shrinks `text` evenly (through its scale) so that it is drawn at most `width` wide; a text
/// that fits keeps scale 1. Measured by `measurer`, as the renderer lays it out.
void fitToWidth(platform::Text& text, platform::Measurer& measurer, double width);

}  // namespace online
