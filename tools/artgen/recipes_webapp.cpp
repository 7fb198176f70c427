// The browser page's own pictures: the app icon an installed page shows on the home screen and
// the tab's favicon.
#include "parts.h"
#include "recipes.h"

#include <algorithm>

namespace artgen {

namespace {

/// Square and full-bleed: launchers cut their own shape (circle, rounded square) out of it, so
/// the head and the ball keep inside the middle circle of 80% (the manifest's "maskable").
void appIcon(Painter& p, const Row& row) {
    const double s = std::min(p.w, p.h);
    const Rgb grass = row.color("grass", Rgb::hex("#2f9e44"));
    const int stripes = static_cast<int>(row.number("stripes", 4));
    p.fillVertical([&] { cairo_rectangle(p.cr, 0, 0, p.w, p.h); }, grass.lighter(0.12),
                   grass.darker(0.18));
    for (int i = 1; i < 2 * stripes; i += 2) {
        double x0 = p.w * i / (2.0 * stripes);
        p.fillFlat([&] { cairo_rectangle(p.cr, x0, 0, p.w / (2.0 * stripes), p.h); },
                   grass.lighter(0.08).withAlpha(0.6));
    }
    // Small sizes leave out the face's finer lines, which would blur into a smudge.
    const bool small = s < 64;
    drawFace(p,
             {.cx = s * 0.40, .cy = s * 0.42, .size = s * 0.42, .mouth = !small, .nose = !small});
    drawBall(p, s * 0.66, s * 0.66, s * 0.13, BallLook::Classic);
}

}  // namespace

std::vector<RecipeEntry> webAppRecipes() {
    return {{"appicon", appIcon}};
}

}  // namespace artgen
