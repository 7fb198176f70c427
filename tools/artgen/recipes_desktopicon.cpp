// The installed game's icon and its window's: the striker's head and a ball on a rounded tile of
// the pitch, drawn with the same parts as the game's own art. Desktop themes show icons as they
// are, so the tile carries its own shape (the browser's icon is full-bleed, for launchers to cut).
#include "parts.h"
#include "recipes.h"

#include <algorithm>

namespace artgen {

namespace {

void desktopIcon(Painter& p, const Row& row) {
    double s = std::min(p.w, p.h);
    double x0 = (p.w - s) / 2, y0 = (p.h - s) / 2;
    // Launchers put icons on any background: a rounded tile keeps the edge clean on all.
    double inset = s * 0.03, tile = s - 2 * inset;
    auto frame = [&] { p.roundRect(x0 + inset, y0 + inset, tile, tile, tile * 0.2); };
    p.fillVertical(frame, row.color("top", Rgb::hex("#5cc16a")),
                   row.color("bottom", Rgb::hex("#2e8b3e")));
    // The pitch's white line, where the ball lies.
    double ground = y0 + s * 0.78;
    p.fillFlat([&] { p.roundRect(x0 + inset, ground, tile, std::max(1.0, s * 0.035), 0); },
               Rgb::hex("#f2f7ef"));
    p.stroke(frame, std::max(1.0, s * 0.03), kInk);

    FaceDef f;
    f.mood = row.text("mood", "shoot");
    f.size = s * 0.5;
    f.cx = x0 + s * 0.4;
    f.cy = y0 + s * 0.42;
    f.hair = Rgb::hex("#5a3620");
    // Small sizes leave out the face's finer lines, which would blur into a smudge.
    f.mouth = f.nose = s >= 64;
    drawFace(p, f);
    double r = s * 0.15;
    drawBall(p, x0 + s * 0.75, ground - r * 0.85, r, BallLook::Classic);
}

}  // namespace

std::vector<RecipeEntry> desktopIconRecipes() {
    return {{"desktopicon", desktopIcon}};
}

}  // namespace artgen
