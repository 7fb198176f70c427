/*
 * Scales a text wider than the limit by limit over measured width; others return to 1.
 */
#include "online/text_fit.h"

namespace online {

void fitToWidth(platform::Text& text, platform::Measurer& measurer, double width) {
    const platform::TextDef& d = text.def();
    const double w = measurer.textSize(d.text, d.font, d.size, d.boxWidth).w;
    text.setScale(w > width && w > 0 ? width / w : 1);
}

}  // namespace online
