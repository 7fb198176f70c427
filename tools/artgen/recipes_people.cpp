// The striker's heads and legs, and the goalie.
#include "parts.h"
#include "recipes.h"

#include <cmath>

namespace artgen {

namespace {

// ---- heads ---------------------------------------------------------------------------------

void furTufts(Painter& p, double cx, double cy, double rx, double ry, int n, double r, const Rgb& c,
              double ow) {
    // The circles around the rim and the ellipse that fills the middle form one path, so the clump
    // is coloured and outlined as one shape. It reaches r beyond the given radii. There must be
    // enough circles to touch: on the sheep's head 12 of them stand about 0.25F apart, less than
    // their diameter of 0.28F.
    p.shape(
        [&] {
            for (int i = 0; i < n; ++i) {
                double a = 2 * M_PI * i / n;
                p.circle(cx + rx * std::cos(a), cy + ry * std::sin(a), r);
            }
            p.ellipse(cx, cy, rx, ry);
        },
        {.fill = c, .outline = ow, .shade = 0.18});
}

/// The striker's head and its animal and seasonal variants; every face looks to the right.
void head(Painter& p, const Row& row) {
    cairo_t* cr = p.cr;
    std::string species = row.text("species", "human");
    FaceDef f;
    f.mood = row.text("mood", "normal");
    // By default the face nearly fills the shorter side: a 60 by 60 image gives a head of 57.
    // Ears, horns and hats rise above the head square, so such rows need a smaller "face", a
    // positive "dy", or both. The rabbit's ears, for instance, stand about 0.7F above it.
    f.size = row.number("face", std::min(p.w, p.h) - 3);
    f.cx = p.w / 2;
    f.cy = p.h / 2 + row.number("dy", 0);
    f.skin = row.color("skin", kSkin);
    f.hair = row.color("hair", Rgb::hex("#5a3620"));
    // The corner is worked out once from the centre and size. A branch that changed f.cx or f.size
    // later would move the face but not the parts placed from x0 and y0.
    double F = f.size, x0 = f.cx - F / 2, y0 = f.cy - F / 2;
    // The outline grows with the head but stays at 1.3 or more, a floor that applies below a size
    // of about 24.
    double ow = std::max(1.3, F * 0.055);
    auto square = [&] { p.roundRect(x0, y0, F, F, F * 0.2); };
    if (species == "human") {
        drawFace(p, f);
    } else if (species == "evil") {
        // The horns reach 0.12F into the head and are drawn before the face, which hides their
        // bases.
        ShapeDef horn{.fill = Rgb::hex("#8e1b2a"), .outline = ow, .shade = 0.3};
        for (double side : {0.2, 0.8})
            p.shape(
                [&] {
                    double hx = x0 + F * side;
                    p.polygon({{hx - F * 0.12, y0 + F * 0.12},
                               {hx + F * 0.12, y0 + F * 0.12},
                               {hx + (side < 0.5 ? -F * 0.12 : F * 0.14), y0 - F * 0.12}});
                },
                horn);
        drawFace(p, f);
        if (f.mood == "angry") {
            // The red tint lies over the whole face, features and inner outline included. Both are
            // therefore drawn again on top, or they would look washed out.
            p.fillFlat(square, Rgb::hex("#ff2a2a").withAlpha(0.22));
            p.stroke(square, ow, kInk);
            drawFeatures(p, f);
        }
    } else if (species == "chicken") {
        Rgb red = Rgb::hex("#e5383b");
        p.shape(
            [&] {
                // Three overlapping lobes form the comb. Their lower parts lie within the head
                // square, so they have to come before the face.
                p.circle(f.cx - F * 0.12, y0 + F * 0.02, F * 0.13);
                p.circle(f.cx + F * 0.06, y0 - F * 0.04, F * 0.16);
                p.circle(f.cx + F * 0.24, y0 + F * 0.03, F * 0.12);
            },
            {.fill = red, .outline = ow, .shade = 0.2});
        // The beak and wattle take the place of the mouth and nose, so these are turned off before
        // the face is drawn.
        f.mouth = false;
        f.nose = false;
        f.hairOn = false;
        // The skin is read again just to change its fallback; a colour given in the row still
        // wins. The sheep, rabbit and reindeer do the same.
        f.skin = row.color("skin", Rgb::hex("#fbf7ee"));
        drawFace(p, f);
        // The "shoot" mood opens the beak: the upper tip rises by 0.1F and the lower one drops to
        // 0.16F, a gap of 0.26F against 0.02F when closed.
        bool open = f.mood == "shoot";
        double bx = x0 + F * 0.9, by = f.cy + F * 0.12;
        Rgb beak = Rgb::hex("#ffa62b");
        // The wattle goes under the beak, so it is drawn first.
        p.shape([&] { p.ellipse(bx - F * 0.02, by + F * 0.24, F * 0.07, F * 0.12); },
                {.fill = red, .outline = ow, .shade = 0.2});
        p.shape(
            [&] {
                p.polygon({{bx - F * 0.12, by - F * 0.13},
                           {bx + F * 0.26, by + (open ? -F * 0.1 : 0)},
                           {bx - F * 0.12, by + F * 0.02}});
            },
            {.fill = beak, .outline = ow, .shade = 0.2});
        p.shape(
            [&] {
                p.polygon({{bx - F * 0.12, by + F * 0.02},
                           {bx + F * 0.18, by + (open ? F * 0.16 : F * 0.02)},
                           {bx - F * 0.12, by + F * 0.12}});
            },
            {.fill = beak.darker(0.1), .outline = ow, .shade = 0.2});
    } else if (species == "sheep") {
        Rgb wool = row.color("wool", Rgb::hex("#f7f2e4"));
        Rgb face = row.color("skin", Rgb::hex("#3d3a48"));
        for (double side : {-1.0, 1.0})
            p.shape([&] { p.ellipse(f.cx + side * F * 0.55, f.cy - F * 0.02, F * 0.2, F * 0.1); },
                    {.fill = face, .outline = ow, .shade = 0.2});
        // The layers run from back to front: ears, wool, the dark face, then a small tuft over the
        // forehead. Moving the wool later would cover the face.
        furTufts(p, f.cx, f.cy - F * 0.05, F * 0.48, F * 0.46, 12, F * 0.14, wool, ow);
        p.shape([&] { p.roundRect(f.cx - F * 0.33, f.cy - F * 0.2, F * 0.68, F * 0.66, F * 0.22); },
                {.fill = face, .outline = ow, .shade = 0.2});
        furTufts(p, f.cx, y0 + F * 0.12, F * 0.24, F * 0.1, 6, F * 0.1, wool, ow);
        // The features are drawn from a copy at 0.7F so that they fit the small face plate, which
        // is 0.68F wide. For a head of 100 they are sized for 70 and moved 10 down and 2 left.
        FaceDef inner = f;
        inner.size = F * 0.7;
        inner.cy = f.cy + F * 0.1;
        inner.cx = f.cx - F * 0.02;
        inner.hair = Rgb::hex("#bdb6a6");
        drawFeatures(p, inner, Rgb::hex("#fffdf6"));
    } else if (species == "panda") {
        for (double side : {0.14, 0.86})
            p.shape([&] { p.circle(x0 + F * side, y0 + F * 0.06, F * 0.16); },
                    {.fill = kInk.lighter(0.1), .outline = ow, .shade = 0.2});
        f.hairOn = false;
        f.nose = false;
        f.skin = kWhite;
        // The head is a plain square here, with the features drawn separately, because the eye
        // patches have to go between the two.
        p.shape(square, {.fill = kWhite, .outline = ow, .shade = 0.14});
        double ey = f.cy - F * 0.04;
        // The patches are placed from f.eyeShift, so they move along with that setting. They are
        // 0.32F apart.
        for (double ex : {f.cx + F * (f.eyeShift - 0.12), f.cx + F * (f.eyeShift + 0.2)}) {
            cairo_save(cr);
            cairo_translate(cr, ex, ey + F * 0.02);
            // Turning after the move tilts a patch about its own centre. The angle is about 26
            // degrees, with the sign chosen by which side of the face the patch is on.
            cairo_rotate(cr, ex < f.cx + F * 0.1 ? 0.45 : -0.45);
            p.fillFlat([&] { p.ellipse(0, 0, F * 0.17, F * 0.2); }, kInk.lighter(0.1));
            cairo_restore(cr);
        }
        drawFeatures(p, f);
        p.shape([&] { p.ellipse(x0 + F * 0.88, f.cy + F * 0.1, F * 0.08, F * 0.06); },
                {.fill = kInk, .outline = 0, .shade = 0.2});
    } else if (species == "rabbit") {
        Rgb fur = row.color("skin", Rgb::hex("#e4e1ec"));
        for (double side : {-1.0, 1.0}) {
            // The ears tilt outwards by about 10 degrees. They turn about a point just inside the
            // head, and their lower ends are covered when the face is drawn.
            double ex = f.cx + side * F * 0.2, tilt = side * 0.18;
            cairo_save(cr);
            cairo_translate(cr, ex, y0 + F * 0.05);
            cairo_rotate(cr, tilt);
            p.shape([&] { p.ellipse(0, -F * 0.36, F * 0.15, F * 0.4); },
                    {.fill = fur, .outline = ow, .shade = 0.2});
            p.fillFlat([&] { p.ellipse(0, -F * 0.34, F * 0.07, F * 0.3); }, Rgb::hex("#ffb3c6"));
            cairo_restore(cr);
        }
        f.hairOn = false;
        f.nose = false;
        f.skin = fur;
        drawFace(p, f);
        double nx = x0 + F * 0.86, ny = f.cy + F * 0.1;
        p.shape(
            [&] {
                p.polygon({{nx - F * 0.07, ny - F * 0.04},
                           {nx + F * 0.07, ny - F * 0.04},
                           {nx, ny + F * 0.05}});
            },
            {.fill = Rgb::hex("#ff7aa2"), .outline = ow * 0.8, .shade = 0.1});
        // The teeth belong to the closed smile, so the "shoot" mood goes without them.
        if (f.mood != "shoot") {
            double tx = x0 + F * 0.64;  // under the middle of the smile
            p.shape([&] { p.roundRect(tx - F * 0.08, f.cy + F * 0.29, F * 0.16, F * 0.12, 2); },
                    {.fill = kWhite, .outline = ow * 0.7, .shade = 0});
            p.stroke(
                [&] {
                    // The line between the teeth runs from 0.29F to 0.41F, the full height of the
                    // tooth block; change both together.
                    cairo_move_to(cr, tx, f.cy + F * 0.29);
                    cairo_line_to(cr, tx, f.cy + F * 0.41);
                },
                ow * 0.5, kInk);
        }
        p.stroke(
            [&] {
                // Three whiskers fan out from one point beside the nose. A single stroke keeps
                // their shared root from growing darker than the rest, since the ink is partly
                // transparent.
                for (int i = -1; i <= 1; ++i) {
                    cairo_move_to(cr, nx - F * 0.05, ny + F * 0.02);
                    cairo_line_to(cr, nx + F * 0.22, ny + i * F * 0.09);
                }
            },
            std::max(1.0, ow * 0.45), kInk.withAlpha(0.7));
    } else if (species == "reindeer") {
        Rgb fur = row.color("skin", Rgb::hex("#a86b3c"));
        Rgb horn = Rgb::hex("#e8d2a6");
        // The antlers and ears come before the head so that it covers their roots.
        drawAntler(p, f.cx - F * 0.22, y0 + F * 0.08, -1, F * 0.62, horn);
        drawAntler(p, f.cx + F * 0.18, y0 + F * 0.06, 1, F * 0.62, horn);
        for (double side : {-1.0, 1.0})
            p.shape([&] { p.ellipse(f.cx + side * F * 0.56, y0 + F * 0.28, F * 0.16, F * 0.08); },
                    {.fill = fur, .outline = ow, .shade = 0.2});
        f.hairOn = false;
        f.nose = false;
        f.skin = fur;
        f.hair = Rgb::hex("#6b3f1f");
        // As with the panda, the square and the features are drawn apart, here to slip the pale
        // muzzle in between.
        p.shape(square, {.fill = fur, .outline = ow, .shade = 0.16});
        p.fillFlat([&] { p.ellipse(x0 + F * 0.7, f.cy + F * 0.24, F * 0.3, F * 0.22); },
                   Rgb::hex("#e9c79b"));
        drawFeatures(p, f);
        // The glow goes under the nose and reaches 0.3F, well beyond the nose's radius of 0.13F,
        // so a red shine is left around it.
        p.glow(x0 + F * 0.96, f.cy + F * 0.1, F * 0.3, Rgb::hex("#ff3030").withAlpha(0.5));
        p.shape([&] { p.circle(x0 + F * 0.96, f.cy + F * 0.1, F * 0.13); },
                {.fill = Rgb::hex("#ff2d2d"), .outline = ow, .shade = 0.2, .gloss = 0.5});
    } else if (species == "santa") {
        Rgb red = Rgb::hex("#d62828"), fur = Rgb::hex("#fbfbf7");
        f.hairOn = false;
        f.mouth = f.mood == "shoot";
        drawFace(p, f);
        auto beard = [&] {
            cairo_move_to(cr, x0 - F * 0.04, f.cy + F * 0.02);
            cairo_curve_to(cr, x0 - F * 0.02, f.cy + F * 0.55, x0 + F * 0.3, f.cy + F * 0.72,
                           x0 + F * 0.62, f.cy + F * 0.66);
            cairo_curve_to(cr, x0 + F * 0.92, f.cy + F * 0.6, x0 + F * 1.04, f.cy + F * 0.4,
                           x0 + F * 1.02, f.cy + F * 0.14);
            cairo_curve_to(cr, x0 + F * 0.8, f.cy + F * 0.26, x0 + F * 0.3, f.cy + F * 0.24,
                           x0 - F * 0.04, f.cy + F * 0.02);
            cairo_close_path(cr);
        };
        // The beard follows the face because it covers the lower half, and the mouth, moustache
        // and nose are then stacked on it in that order.
        p.shape(beard, {.fill = fur, .outline = ow, .shade = 0.12});
        // The beard hides the chin, so the open mouth of the "shoot" mood is painted on top of it.
        if (f.mood == "shoot") {
            p.shape([&] { p.ellipse(x0 + F * 0.62, f.cy + F * 0.33, F * 0.13, F * 0.09); },
                    {.fill = Rgb::hex("#7a1a2a"), .outline = ow * 0.8, .shade = 0});
        }
        p.shape(
            [&] {
                // The two halves of the moustache overlap slightly, from 0.68F to 0.71F, so they
                // join without a gap. Their lower edge just meets the top of the open mouth.
                p.ellipse(x0 + F * 0.55, f.cy + F * 0.17, F * 0.16, F * 0.07);
                p.ellipse(x0 + F * 0.84, f.cy + F * 0.17, F * 0.16, F * 0.07);
            },
            {.fill = fur, .outline = ow * 0.8, .shade = 0.1});
        p.shape([&] { p.ellipse(x0 + F * 0.92, f.cy + F * 0.08, F * 0.08, F * 0.08); },
                {.fill = Rgb::hex("#ff9b8a"), .outline = ow * 0.8, .shade = 0.12});
        auto hat = [&] {
            // The first curve runs to the drooping tip on the left, the second comes back over the
            // crown to the right side. The fur band drawn next hides the straight lower edge, and
            // the bobble covers the tip, so both must follow if the hat is reshaped.
            cairo_move_to(cr, x0 - F * 0.02, y0 + F * 0.16);
            cairo_curve_to(cr, x0 + F * 0.1, y0 - F * 0.3, x0 + F * 0.6, y0 - F * 0.36,
                           x0 - F * 0.16, y0 - F * 0.12);
            cairo_curve_to(cr, x0 + F * 0.5, y0 - F * 0.5, x0 + F * 1.02, y0 - F * 0.2,
                           x0 + F * 1.02, y0 + F * 0.16);
            cairo_close_path(cr);
        };
        p.shape(hat, {.fill = red, .outline = ow, .shade = 0.25});
        p.shape([&] { p.roundRect(x0 - F * 0.06, y0 + F * 0.04, F * 1.12, F * 0.2, F * 0.1); },
                {.fill = fur, .outline = ow, .shade = 0.12});
        p.shape([&] { p.circle(x0 - F * 0.16, y0 - F * 0.1, F * 0.12); },
                {.fill = fur, .outline = ow, .shade = 0.12});
    } else {
        // An unknown species is refused before anything has been drawn.
        throw RowError("unknown species \"" + species + "\"");
    }
}

// ---- legs ----------------------------------------------------------------------------------

void shortsPattern(Painter& p, const PathFn& area, const std::string& pattern, const Rgb& c) {
    // A plain pair of shorts returns here, before the drawing state is saved, so there is nothing
    // to restore.
    if (pattern == "plain") return;
    cairo_t* cr = p.cr;
    cairo_save(cr);
    cairo_new_path(cr);
    area();
    double x0, y0, x1, y1;
    // The extents have to be read before the clip, because clipping uses up the path. The patterns
    // are laid out from this box, so they fit an area of any size.
    cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
    cairo_clip(cr);
    p.setColor(c);
    if (pattern == "checks") {
        // Four squares span the width. For shorts 36 by 62 the side is 9, and seven rows are
        // needed to cover the height; the clip trims the last one.
        double s = (x1 - x0) / 4;
        for (int i = 0; i * s < x1 - x0; ++i)
            for (int j = 0; j * s < y1 - y0; ++j)
                if ((i + j) % 2) cairo_rectangle(cr, x0 + i * s, y0 + j * s, s, s);
        cairo_fill(cr);
    } else if (pattern == "stripes") {
        double s = (x1 - x0) / 5;
        // The width is split into five equal strips and the second and fourth are coloured, so the
        // cloth shows at both edges. At a width of 36 a strip is 7.2.
        for (int i = 1; i < 5; i += 2) cairo_rectangle(cr, x0 + i * s, y0, s, y1 - y0);
        cairo_fill(cr);
    } else if (pattern == "cross") {
        // The cross is sized from the width alone, so its arms are equally long whatever the
        // height: about 7.9 thick and 25 long on shorts 36 wide.
        double mx = (x0 + x1) / 2, my = (y0 + y1) / 2, s = (x1 - x0) * 0.22;
        cairo_rectangle(cr, mx - s / 2, my - s * 1.6, s, s * 3.2);
        cairo_rectangle(cr, mx - s * 1.6, my - s / 2, s * 3.2, s);
        cairo_fill(cr);
    } else if (pattern == "stars") {
        // The stars are drawn after the clip is lifted. Their centres must stay far enough inside
        // the area, as nothing trims them; the restore here replaces the one at the end.
        cairo_restore(cr);
        for (int i = 0; i < 3; ++i) {
            double sx = x0 + (x1 - x0) * (0.3 + 0.35 * (i % 2)),
                   sy = y0 + (y1 - y0) * (0.25 + 0.28 * i);
            p.fillFlat([&] { p.star(sx, sy, 4.2, 1.8, 5, 0); }, c);
        }
        return;
    } else {
        // The saved state is put back before the error leaves, which keeps saves and restores in
        // pairs.
        cairo_restore(cr);
        throw RowError("unknown pattern \"" + pattern + "\"");
    }
    cairo_restore(cr);
}

// A boot that points right, shared by the striker and the goalie. The heel is 15 left of cx and
// the front ends at toe, so toe must lie well to the right of cx + 6. The caller sets the toe from
// the image width, which makes the foot longer on a wider image.
void boot(Painter& p, double cx, double top, double bottom, double toe, const Rgb& c,
          const Rgb& laces) {
    cairo_t* cr = p.cr;
    auto shape = [&] {
        cairo_move_to(cr, cx - 15, top);
        cairo_line_to(cr, cx + 6, top);
        cairo_curve_to(cr, toe - 4, top + 4, toe, top + 8, toe, bottom - 4);
        cairo_line_to(cr, toe - 3, bottom - 1);
        cairo_line_to(cr, cx - 15, bottom - 1);
        cairo_close_path(cr);
    };
    p.shape(shape, {.fill = c, .outline = 2.4, .shade = 0.3, .gloss = 0.3});
    // The sole line runs from the heel to toe - 3, the point where the flat underside of the boot
    // ends.
    p.fillFlat([&] { cairo_rectangle(cr, cx - 15, bottom - 5, toe - cx + 12, 3); },
               kInk.withAlpha(0.55));
    p.stroke(
        [&] {
            for (int i = 0; i < 3; ++i) {
                cairo_move_to(cr, cx - 2 + i * 5, top + 2);
                cairo_line_to(cr, cx + 1 + i * 5, top + 7);
            }
        },
        1.6, laces);
}

/// The striker's leg, hanging from the hip at the middle of the top edge. The upper part is
/// the shorts (33 wide), the lower the sock and foot (28 wide), as the leg's body is shaped.
void leg(Painter& p, const Row& row) {
    cairo_t* cr = p.cr;
    std::string style = row.text("style", "kit");
    double cx = p.w / 2, k = p.h / 218;
    // From here on, heights are in units of a leg 218 tall, while widths remain in pixels. On a
    // 436 tall image k is 2, and the sock top at 116 falls on pixel 232. Line widths are stretched
    // vertically as well. The scale is not undone on return.
    cairo_scale(cr, 1, k);
    Rgb skin = row.color("skin", kSkin);
    if (style == "kit") {
        Rgb shirt = row.color("shirt"), shorts = row.color("shorts"), sock = row.color("sock");
        Rgb trim = row.color("trim", kWhite), stripe = row.color("stripe", kWhite);
        Rgb bootC = row.color("boot", kInk.lighter(0.1));
        std::string pattern = row.text("pattern", "plain");
        Rgb patternC = row.color("patternColor", kWhite);
        // The shirt starts 12 above the image, more than its corner radius of 9, so the edge cuts
        // off the rounding and the hip ends in a straight line.
        p.shape([&] { p.roundRect(cx - 19, -12, 33, 62, 9); }, body(shirt));
        auto shortsArea = [&] { p.roundRect(cx - 20.5, 42, 36, 62, 7); };
        p.shape(shortsArea, body(shorts));
        shortsPattern(p, shortsArea, pattern, patternC);
        // The pattern has been painted up to the edge of the shorts, over the inner half of their
        // outline, so it is inked again.
        p.stroke(shortsArea, 2.6, kInk);
        p.fillFlat([&] { cairo_rectangle(cr, cx - 18.5, 94, 32, 5); }, trim);
        // Neighbouring pieces overlap so that no gap can open: the knee starts at 98, above the
        // end of the shorts at 104, and the sock starts at 116, above the end of the knee at 124.
        p.shape([&] { p.roundRect(cx - 11, 98, 23, 26, 9); }, body(skin));
        auto sockArea = [&] { p.roundRect(cx - 13, 116, 26, 84, 8); };
        p.shape(sockArea, body(sock));
        // The stripes are 2 wider than the sock and rely on this clip for their ends. The outline
        // is then redrawn over them.
        cairo_save(cr);
        cairo_new_path(cr);
        sockArea();
        cairo_clip(cr);
        p.fillFlat(
            [&] {
                cairo_rectangle(cr, cx - 14, 124, 28, 6);
                cairo_rectangle(cr, cx - 14, 134, 28, 4);
            },
            stripe);
        cairo_restore(cr);
        p.stroke(sockArea, 2.6, kInk);
        boot(p, cx, 194, 218, p.w - 2, bootC, kWhite);
        return;
    }
    // This costume takes no colours from the row. The belt sits on the jacket, and the trousers
    // start just below it, over the jacket's lower end.
    if (style == "santa") {
        Rgb red = Rgb::hex("#d62828"), fur = Rgb::hex("#fbfbf7");
        p.shape([&] { p.roundRect(cx - 19, -12, 33, 66, 9); }, body(red));
        p.shape([&] { cairo_rectangle(cr, cx - 20, 30, 35, 9); }, body(Rgb::hex("#2b2d42")));
        p.shape([&] { p.roundRect(cx - 5, 29, 11, 11, 2); }, body(Rgb::hex("#ffd23f"), 1.6));
        p.shape([&] { p.roundRect(cx - 20.5, 40, 36, 150, 9); }, body(red));
        p.fillFlat([&] { p.roundRect(cx - 4, 52, 3, 120, 1.5); }, red.darker(0.25));
        p.shape([&] { p.roundRect(cx - 18, 172, 34, 16, 8); }, body(fur));
        p.shape([&] { p.roundRect(cx - 15, 186, 30, 12, 3); }, body(Rgb::hex("#2b2d42")));
        boot(p, cx, 194, 218, p.w - 2, Rgb::hex("#2b2d42"), Rgb::hex("#ffd23f"));
        return;
    }
    // The remaining styles share three colours. A row can give the fur alone: the belly is then a
    // lighter shade of it and the lower leg the same.
    Rgb fur = row.color("fur");
    Rgb belly = row.color("belly", fur.lighter(0.5));
    Rgb lower = row.color("lower", fur);
    if (style == "chicken") {
        Rgb feather = fur, scaly = lower;
        auto pants = [&] {
            cairo_move_to(cr, cx - 20, -12);
            cairo_line_to(cr, cx + 15, -12);
            cairo_line_to(cr, cx + 16, 104);
            // Four scallops, 9 wide, form the feathered hem from right to left. They add up to 36,
            // exactly the distance from cx + 16 back to cx - 20, so the left side closes as a
            // straight edge. The count and the width have to change together.
            for (int i = 0; i < 4; ++i)
                cairo_curve_to(cr, cx + 16 - i * 9 - 2, 114, cx + 16 - i * 9 - 7, 114,
                               cx + 16 - (i + 1) * 9, 104);
            cairo_close_path(cr);
        };
        // The thin shank comes before the feathers so that the hem hangs over its top.
        p.shape([&] { p.roundRect(cx - 5, 100, 10, 92, 4); }, body(scaly));
        p.stroke(
            [&] {
                for (double y = 112; y < 190; y += 9) {
                    cairo_move_to(cr, cx - 4, y);
                    cairo_line_to(cr, cx + 4, y + 3);
                }
            },
            1.2, scaly.darker(0.35));
        p.shape(pants, body(feather));
        p.stroke(
            [&] {
                for (int i = 0; i < 3; ++i) {
                    cairo_move_to(cr, cx - 14 + i * 11, 58);
                    cairo_curve_to(cr, cx - 10 + i * 11, 66, cx - 6 + i * 11, 66, cx - 3 + i * 11,
                                   58);
                }
            },
            1.4, feather.darker(0.25));
        auto toes = [&] {
            // The pen goes back to the ankle before each toe, which gives four separate lines,
            // three forwards and one back. The path is stroked twice, leaving 2 of ink on each
            // side.
            cairo_move_to(cr, cx, 196);
            cairo_line_to(cr, p.w - 2, 210);
            cairo_move_to(cr, cx, 196);
            cairo_line_to(cr, p.w - 6, 216);
            cairo_move_to(cr, cx, 196);
            cairo_line_to(cr, cx + 10, 217);
            cairo_move_to(cr, cx, 196);
            cairo_line_to(cr, cx - 12, 212);
        };
        p.stroke(toes, 9, kInk);
        p.stroke(toes, 5, scaly);
        return;
    }
    if (style == "sheep") {
        p.shape([&] { p.roundRect(cx - 6, 96, 12, 100, 5); }, body(lower));
        // The large clump reaches from -11 to 111, so the image edge cuts it off at the hip. The
        // small one at 108 makes a cuff where the wool meets the bare leg.
        furTufts(p, cx - 3, 50, 16, 52, 14, 9, fur, 2.4);
        furTufts(p, cx, 108, 9, 5, 6, 5, fur, 2.0);
        p.shape(
            [&] {
                // The hoof begins at 192, above the end of the leg at 196, and covers its rounded
                // tip.
                cairo_move_to(cr, cx - 10, 192);
                cairo_line_to(cr, cx + 12, 192);
                cairo_line_to(cr, cx + 16, 217);
                cairo_line_to(cr, cx - 12, 217);
                cairo_close_path(cr);
            },
            body(kInk.lighter(0.15)));
        p.stroke(
            [&] {
                cairo_move_to(cr, cx + 3, 200);
                cairo_line_to(cr, cx + 4, 216);
            },
            1.6, Rgb::hex("#777777"));
        return;
    }
    // Furry legs: panda, rabbit, reindeer.
    double legW = style == "reindeer" ? 16 : style == "rabbit" ? 22 : 25;
    p.shape([&] { p.roundRect(cx - 19, -12, 33, 64, 10); }, body(belly));
    p.shape([&] { p.roundRect(cx - 20.5, 40, 36, 68, 12); }, body(fur));
    p.shape([&] { p.roundRect(cx - legW / 2, 96, legW, 102, legW * 0.4); }, body(lower));
    p.stroke(
        [&] {
            for (double y = 120; y < 190; y += 16) {
                cairo_move_to(cr, cx - legW / 2 + 3, y);
                cairo_line_to(cr, cx - legW / 2 + 7, y + 5);
            }
        },
        1.3, lower.darker(0.3));
    if (style == "rabbit") {
        // Adding the start and the width shows where the foot ends: p.w - 2 for the rabbit, and
        // p.w - 6 for the panda below. Both follow the image width.
        p.shape([&] { p.roundRect(cx - 14, 196, p.w - cx + 12, 21, 10); }, body(lower));
        p.shape([&] { p.ellipse(p.w - 9, 210, 7, 6); }, body(belly));
    } else if (style == "reindeer") {
        // The tufts lie around the ankle, and the hoof is drawn over their lower part.
        furTufts(p, cx, 188, 10, 4, 6, 5, belly, 2.0);
        p.shape(
            [&] {
                cairo_move_to(cr, cx - 10, 194);
                cairo_line_to(cr, cx + 11, 194);
                cairo_line_to(cr, cx + 15, 217);
                cairo_line_to(cr, cx - 11, 217);
                cairo_close_path(cr);
            },
            body(Rgb::hex("#3a2a1f")));
        p.stroke(
            [&] {
                cairo_move_to(cr, cx + 3, 200);
                cairo_line_to(cr, cx + 5, 216);
            },
            1.6, Rgb::hex("#8a7a6a"));
    } else if (style == "panda") {
        p.shape([&] { p.roundRect(cx - 14, 192, p.w - cx + 8, 25, 11); }, body(lower));
    } else {
        throw RowError("unknown leg style \"" + style + "\"");
    }
}

// ---- goalie --------------------------------------------------------------------------------

/// The goalie's leg, hip at the top edge where the head is fixed; as slim as the striker's leg,
/// since its rectangle is the goalie's body and so its weight.
void goalieBody(Painter& p, const Row& row) {
    cairo_t* cr = p.cr;
    // The half width leaves 1.5 at each side for the outline. Heights are in units of 221 here, so
    // the numbers cannot be copied straight from the striker's leg with its 218.
    double cx = p.w / 2, half = p.w / 2 - 1.5, k = p.h / 221;
    cairo_scale(cr, 1, k);
    Rgb jersey = row.color("jersey"), band = row.color("band"), shorts = row.color("shorts");
    Rgb sock = row.color("sock"), bootC = row.color("boot", kInk.lighter(0.1));
    Rgb skin = row.color("skin", kSkin);
    std::string pattern = row.text("pattern", "bands");
    auto jerseyArea = [&] { p.roundRect(cx - half, -14, 2 * half, 74, 9); };
    p.shape(jerseyArea, body(jersey));
    // The clip keeps the bands and flames within the jersey. Both ways out, the normal one and the
    // error, restore the state first.
    cairo_save(cr);
    cairo_new_path(cr);
    jerseyArea();
    cairo_clip(cr);
    if (pattern == "bands") {
        p.fillFlat(
            [&] {
                cairo_rectangle(cr, cx - half, 36, 2 * half, 7);
                cairo_rectangle(cr, cx - half, 48, 2 * half, 4);
            },
            band);
    } else if (pattern == "flames") {
        for (int i = 0; i < 3; ++i)
            p.fillFlat(
                [&] {
                    // The three flames stand at the left, the middle and the right, since the step
                    // of half - 4 ends at cx + half - 4. Their roots are at 62, just below the
                    // jersey's end at 60, so the clip cuts them off cleanly. The middle one is 38
                    // tall, the others 30.
                    flamePath(p, cx - half + 4 + i * (half - 4), 62, 10, 30 + 8 * (i % 2), 0.3);
                },
                band);
    } else {
        cairo_restore(cr);
        throw RowError("unknown jersey pattern \"" + pattern + "\"");
    }
    cairo_restore(cr);
    p.stroke(jerseyArea, 2.6, kInk);
    // The shorts begin at 56 and cover the lower edge of the jersey at 60.
    auto shortsArea = [&] { p.roundRect(cx - half, 56, 2 * half, 50, 7); };
    p.shape(shortsArea, body(shorts));
    p.fillFlat([&] { cairo_rectangle(cr, cx - half + 1.5, 97, 2 * half - 3, 4); }, band);
    p.shape([&] { p.roundRect(cx - half + 4, 100, 2 * half - 8, 24, 8); }, body(skin));
    auto sockArea = [&] { p.roundRect(cx - half + 2, 116, 2 * half - 4, 84, 8); };
    p.shape(sockArea, body(sock));
    // This band is 1 narrower than the sock on each side, so it needs no clip, and the outline
    // drawn next tidies its ends.
    p.fillFlat([&] { cairo_rectangle(cr, cx - half + 3, 126, 2 * half - 6, 5); }, band);
    p.stroke(sockArea, 2.6, kInk);
    boot(p, cx + 1, 196, 221, p.w - 1.5, bootC, band);
}

/// The goalie's arm hanging from the shoulder, a big glove at its end.
void goalieArm(Painter& p, const Row& row) {
    cairo_t* cr = p.cr;
    Rgb sleeve = row.color("sleeve"), glove = row.color("glove"), cuff = row.color("cuff");
    double cx = p.w / 2, H = p.h;
    // The arm is not rescaled as the legs are; its lengths are fractions of the image height. The
    // sleeve begins above the image so that its rounded top is cut off at the shoulder.
    p.shape([&] { p.roundRect(cx - 8, -8, 16, H * 0.7, 7); }, body(sleeve));
    p.shape([&] { p.roundRect(cx - 9, H * 0.52, 18, 7, 3); }, body(cuff, 2));
    // The glove overlaps the cuff and the end of the sleeve. On an image 100 tall the sleeve ends
    // at 62, the cuff covers 52 to 59, and the glove runs from 58 to 98.
    auto gloveArea = [&] { p.roundRect(2, H * 0.58, p.w - 4, H * 0.42 - 2, 9); };
    p.shape(gloveArea, {.fill = glove, .outline = 2.6, .shade = 0.25, .gloss = 0.35});
    p.stroke(
        [&] {
            for (int i = 1; i < 3; ++i) {
                // Two lines at thirds of the glove's width part the fingers. On a 32 wide image
                // they stand at about 11.3 and 20.7.
                cairo_move_to(cr, 2 + (p.w - 4) * i / 3, H * 0.8);
                cairo_line_to(cr, 2 + (p.w - 4) * i / 3, H - 4);
            }
        },
        1.5, kInk.withAlpha(0.6));
    if (row.number("spikes", 0) > 0) {
        for (int i = 0; i < 3; ++i)
            p.shape(
                [&] {
                    // The spikes stand at 6 from the left, in the middle, and at 6 from the right.
                    // Their bases lie on the glove and the points rise over the cuff, so they have
                    // to be drawn last.
                    double x = 6 + i * (p.w - 12) / 2;
                    p.polygon({{x - 3, H * 0.6}, {x + 3, H * 0.6}, {x, H * 0.5}});
                },
                body(Rgb::hex("#dddddd"), 1.5));
    }
}

}  // namespace

// A row picks its routine by one of these names; the striker's leg and the goalie's are separate
// entries because they use different parameters and scales.
std::vector<RecipeEntry> peopleRecipes() {
    return {{"head", head}, {"leg", leg}, {"goaliebody", goalieBody}, {"goaliearm", goalieArm}};
}

}  // namespace artgen
