/*
 * Draws the balls, coins, faces, antlers, flames and flags that recipes combine into images, using
 * Painter's path, fill and stroke helpers. Pieces are layered back to front, so the order of calls
 * decides what stays visible, and most measures are fractions of the size passed in. Shapes are
 * handed to Painter as lambdas that append a path, which lets one outline be filled, clipped and
 * stroked again. drawFace paints head and hair and then calls drawFeatures, which also works alone
 * on a head the caller has drawn. Clips sit between cairo_save and cairo_restore so they don't
 * leak into later drawing.
 */
#include "parts.h"

#include <algorithm>
#include <cmath>

namespace artgen {

namespace {

// Corners lie 72 degrees apart, starting at turnDeg - 90. As y grows downwards, a turn of 0 puts
// the first corner at the top.
void pentagon(Painter& p, double cx, double cy, double r, double turnDeg) {
    std::vector<Pt> pts;
    for (int i = 0; i < 5; ++i) pts.push_back(polar(cx, cy, r, turnDeg - 90 + 72 * i));
    p.polygon(pts);
}

// Two mirrored curves: from the bottom tip (0.9 s below the centre) up the left side to the notch
// (0.35 s above it), then down the right side.
void heartPath(Painter& p, double cx, double cy, double s) {
    cairo_t* cr = p.cr;
    cairo_move_to(cr, cx, cy + s * 0.9);
    cairo_curve_to(cr, cx - s * 1.3, cy + s * 0.05, cx - s * 0.8, cy - s * 0.95, cx, cy - s * 0.35);
    cairo_curve_to(cr, cx + s * 0.8, cy - s * 0.95, cx + s * 1.3, cy + s * 0.05, cx, cy + s * 0.9);
    cairo_close_path(cr);
}

}  // namespace

// The match is exact and case-sensitive, so an empty or capitalised name throws as well.
BallLook ballLookFrom(const std::string& name) {
    if (name == "classic") return BallLook::Classic;
    if (name == "fire") return BallLook::Fire;
    if (name == "life") return BallLook::Life;
    throw RowError("unknown ball look \"" + name + "\"");
}

// Paints an ink disc, then gradient, markings and highlight inside a circular clip, and last the
// rim over the clip's edge.
void drawBall(Painter& p, double cx, double cy, double r, BallLook look) {
    cairo_t* cr = p.cr;
    // The outline follows the radius only between the limits: r = 10 gives 1.4 instead of 0.85, r
    // = 40 gives 3.4, r = 100 gives 6 instead of 8.5.
    double ow = std::clamp(r * 0.085, 1.4, 6.0);
    // A stroke lies half outside its path, so the radius shrinks by that half: for r = 40 the
    // circle becomes 38.3 and the final rim ends at 40.
    r -= ow * 0.5;
    Rgb light = kWhite, mid{0.90, 0.92, 0.96, 1}, dark{0.66, 0.70, 0.80, 1};
    Rgb patch{0.16, 0.17, 0.26, 1};
    if (look == BallLook::Fire) {
        light = Rgb::hex("#fff6b0");
        mid = Rgb::hex("#ffb52e");
        dark = Rgb::hex("#e2450a");
        patch = Rgb::hex("#b3200b");
    } else if (look == BallLook::Life) {
        light = Rgb::hex("#ff9db2");
        mid = Rgb::hex("#ff3d67");
        dark = Rgb::hex("#b5123f");
    }
    // This underlay is twice as wide as the final rim and reaches half an outline past the
    // requested radius, 41.7 for r = 40. Allow for that when placing a ball close to an edge.
    p.stroke([&] { p.circle(cx, cy, r); }, ow * 2, kInk);
    cairo_save(cr);
    // Painter's path helpers append, so a leftover path would become part of the clip.
    cairo_new_path(cr);
    p.circle(cx, cy, r);
    cairo_clip(cr);
    // The inner circle sits up and to the left, which moves the bright spot there. The outer one,
    // at 1.05 r, covers the whole clipped disc.
    cairo_pattern_t* g =
        cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.4, r * 0.1, cx, cy, r * 1.05);
    cairo_pattern_add_color_stop_rgb(g, 0, light.r, light.g, light.b);
    cairo_pattern_add_color_stop_rgb(g, 0.55, mid.r, mid.g, mid.b);
    cairo_pattern_add_color_stop_rgb(g, 1, dark.r, dark.g, dark.b);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    // The context holds its own reference to the pattern, so this only gives up ours.
    cairo_pattern_destroy(g);
    if (look != BallLook::Life) {
        double pr = r * 0.33;
        for (int k = 0; k < 5; ++k) {
            // Seams start just inside the centre patch, which is painted over their ends
            // afterwards, and run past the rim, where the clip cuts them.
            Pt inner = polar(cx, cy, pr * 0.95, -90 + 72 * k);
            Pt outer = polar(cx, cy, r * 1.1, -90 + 72 * k);
            p.stroke(
                [&] {
                    cairo_move_to(cr, inner.x, inner.y);
                    cairo_line_to(cr, outer.x, outer.y);
                },
                std::max(0.8, r * 0.06), patch.withAlpha(0.55));
        }
        p.fillFlat([&] { pentagon(p, cx, cy, pr, 0); }, patch);
        for (int k = 0; k < 5; ++k) {
            // The rim patches lie midway between the seams, at -54, 18, 90 degrees and so on. The
            // turn of a + 126 points a corner at the ball's centre: for a = -54 the corners start
            // at -18, and the third is at 126, directly opposite -54.
            double a = -90 + 36 + 72 * k;
            Pt c = polar(cx, cy, r * 0.98, a);
            p.fillFlat([&] { pentagon(p, c.x, c.y, pr * 0.95, a + 90 + 36); }, patch);
        }
    } else {
        p.shape([&] { heartPath(p, cx, cy + r * 0.05, r * 0.5); },
                {.fill = kWhite, .outline = ow * 0.7, .shade = 0.1});
    }
    // Light from the top left, a soft shade on the far side.
    p.glow(cx - r * 0.38, cy - r * 0.42, r * 0.55, kWhite.withAlpha(0.75));
    // The clip must go before the rim is drawn, or the rim's outer half would be cut off.
    cairo_restore(cr);
    if (look == BallLook::Fire) {
        cairo_save(cr);
        // Adding brightens the colours beneath instead of covering them. The surrounding save and
        // restore keep this operator away from the rim stroke.
        cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
        p.glow(cx, cy, r * 0.9, Rgb::hex("#ff8a00").withAlpha(0.35));
        cairo_restore(cr);
    }
    p.stroke([&] { p.circle(cx, cy, r); }, ow, kInk);
}

void drawCoin(Painter& p, double cx, double cy, double r) {
    double ow = std::max(1.3, r * 0.1);
    // As with the ball, half the outline is taken off first: r = 20 gives an outline of 2 and a
    // circle of 19. The ring, star and gloss below scale from the reduced radius.
    r -= ow * 0.5;
    Rgb gold = Rgb::hex("#ffc83a");
    p.shape([&] { p.circle(cx, cy, r); }, {.fill = gold, .outline = ow, .shade = 0.3});
    p.stroke([&] { p.circle(cx, cy, r * 0.74); }, std::max(1.0, r * 0.1), Rgb::hex("#d98f12"));
    p.shape([&] { p.star(cx, cy + r * 0.03, r * 0.5, r * 0.22, 5, 0); },
            {.fill = Rgb::hex("#fff0a8"),
             .outline = std::max(0.8, r * 0.06),
             .ink = Rgb::hex("#b86e08"),
             .shade = 0.1});
    p.fillFlat([&] { p.ellipse(cx - r * 0.42, cy - r * 0.45, r * 0.2, r * 0.12); },
               kWhite.withAlpha(0.7));
}

// Mood picks the path: "shoot" and "angry" draw their own mouth and return early, "grim" swaps
// only brows and mouth, "happy" only the mouth. Any other text gets the plain smile without an
// error.
void drawFeatures(Painter& p, const FaceDef& f, const Rgb& eyeWhite) {
    cairo_t* cr = p.cr;
    double F = f.size, cx = f.cx, cy = f.cy;
    double ow = std::max(1.2, F * 0.05);
    double ey = cy - F * 0.04;
    // The eyes are not centred, because the head looks right: with the default shift of 0.08 and a
    // size of 100 they sit 4 left and 28 right of cx.
    double ex[2] = {cx + F * (f.eyeShift - 0.12), cx + F * (f.eyeShift + 0.2)};
    double erx = F * 0.11, ery = F * 0.14;
    // Explicit eyes count only when there are exactly two. Both take their height from the first,
    // and eyeRadius must be set with them, as its default of 0 leaves the eyes without size.
    if (f.eyes.size() == 2) {
        ex[0] = f.eyes[0].x;
        ex[1] = f.eyes[1].x;
        ey = f.eyes[0].y;
        erx = f.eyeRadius;
        ery = f.eyeRadius * 1.18;
    }
    Rgb brow = f.hair.darker(0.35);
    if (f.mood == "shoot") {
        for (int i = 0; i < 2; ++i) {
            double dir = i == 0 ? 1 : -1;  // ">" then "<": eyes squeezed shut
            p.stroke(
                [&] {
                    cairo_move_to(cr, ex[i] - dir * erx * 0.8, ey - ery * 0.75);
                    cairo_line_to(cr, ex[i] + dir * erx * 0.8, ey);
                    cairo_line_to(cr, ex[i] - dir * erx * 0.8, ey + ery * 0.75);
                },
                ow * 1.1, kInk);
        }
        double mx = (ex[0] + ex[1]) / 2 + F * 0.01, my = cy + F * 0.27;
        // Without a mouth this mood also loses the drop of effort drawn further down.
        if (!f.mouth) return;
        p.shape([&] { p.ellipse(mx, my, F * 0.15, F * 0.12); },
                {.fill = Rgb::hex("#7a1a2a"), .outline = ow * 0.8, .shade = 0});
        // Tongue and teeth are larger than the opening at its lower and upper edge, so the mouth's
        // ellipse is built again as a clip to trim them.
        cairo_save(cr);
        cairo_new_path(cr);
        p.ellipse(mx, my, F * 0.15, F * 0.12);
        cairo_clip(cr);
        p.fillFlat([&] { p.ellipse(mx, my + F * 0.1, F * 0.1, F * 0.07); }, Rgb::hex("#ff7a8a"));
        p.fillFlat([&] { cairo_rectangle(cr, mx - F * 0.2, my - F * 0.13, F * 0.4, F * 0.05); },
                   kWhite);
        cairo_restore(cr);
        // A drop of effort on the brow.
        p.shape(
            [&] {
                double sx = cx - F * 0.22, sy = cy - F * 0.18;
                cairo_move_to(cr, sx, sy - F * 0.1);
                cairo_curve_to(cr, sx + F * 0.07, sy, sx + F * 0.05, sy + F * 0.06, sx,
                               sy + F * 0.06);
                cairo_curve_to(cr, sx - F * 0.05, sy + F * 0.06, sx - F * 0.07, sy, sx,
                               sy - F * 0.1);
            },
            {.fill = Rgb::hex("#9fdcff"), .outline = ow * 0.6, .shade = 0.1});
        return;
    }
    for (int i = 0; i < 2; ++i) {
        p.shape([&] { p.ellipse(ex[i], ey, erx, ery); },
                {.fill = eyeWhite, .outline = ow * 0.75, .shade = 0.06});
        if (f.pupils) {
            Rgb pupil = f.mood == "angry" ? Rgb::hex("#d0102a") : kInk;
            // The pupil's radius follows the head size even with explicit eyes, while its offset
            // to the right follows the eye's width.
            double pr = F * 0.062, px = ex[i] + erx * 0.38, py = ey + ery * 0.08;
            p.fillFlat([&] { p.circle(px, py, pr); }, pupil);
            p.fillFlat([&] { p.circle(px - pr * 0.35, py - pr * 0.4, pr * 0.38); }, kWhite);
        }
    }
    if (f.mood == "angry") {
        for (int i = 0; i < 2; ++i) {
            // The sign points from each eye to the middle of the face, so both brows drop towards
            // the nose.
            double inner = i == 0 ? 1 : -1;
            p.stroke(
                [&] {
                    cairo_move_to(cr, ex[i] - inner * erx * 1.1, ey - ery * 1.45);
                    cairo_line_to(cr, ex[i] + inner * erx * 1.0, ey - ery * 0.8);
                },
                ow * 1.5, kInk);
        }
        double mx = (ex[0] + ex[1]) / 2, my = cy + F * 0.27;
        if (!f.mouth) return;
        p.shape([&] { p.roundRect(mx - F * 0.17, my - F * 0.06, F * 0.34, F * 0.13, F * 0.04); },
                {.fill = kWhite, .outline = ow * 0.8, .shade = 0.05});
        p.stroke(
            [&] {
                // Three uprights split the 0.34 F wide mouth into quarters of 0.085 F; the level
                // line at 0.005 F is halfway between its top and bottom.
                for (int t = 1; t < 4; ++t) {
                    cairo_move_to(cr, mx - F * 0.17 + t * F * 0.085, my - F * 0.06);
                    cairo_line_to(cr, mx - F * 0.17 + t * F * 0.085, my + F * 0.07);
                }
                cairo_move_to(cr, mx - F * 0.17, my + F * 0.005);
                cairo_line_to(cr, mx + F * 0.17, my + F * 0.005);
            },
            ow * 0.5, kInk);
        return;
    }
    // There is no return here: grim goes on to the shared mouth and cheek code, and the loop below
    // skips the ordinary brows.
    if (f.mood == "grim") {
        for (int i = 0; i < 2; ++i) {
            double inner = i == 0 ? 1 : -1;
            p.stroke(
                [&] {
                    cairo_move_to(cr, ex[i] - inner * erx * 1.0, ey - ery * 1.5);
                    cairo_line_to(cr, ex[i] + inner * erx * 0.9, ey - ery * 1.05);
                },
                ow * 1.3, kInk);
        }
    }
    for (int i = 0; i < 2 && f.mood != "grim"; ++i) {
        p.stroke(
            [&] {
                cairo_move_to(cr, ex[i] - erx * 0.9, ey - ery * 1.4);
                cairo_curve_to(cr, ex[i] - erx * 0.3, ey - ery * 1.75, ex[i] + erx * 0.4,
                               ey - ery * 1.7, ex[i] + erx * 0.95, ey - ery * 1.45);
            },
            ow * 0.95, brow);
    }
    double mx = (ex[0] + ex[1]) / 2 + F * 0.01, my = cy + F * 0.2;
    // The empty branch leaves out the mouth but still lets the cheek be drawn.
    if (!f.mouth) {
    } else if (f.mood == "happy") {
        p.shape(
            [&] {
                cairo_move_to(cr, mx - F * 0.17, my);
                cairo_curve_to(cr, mx - F * 0.12, my + F * 0.2, mx + F * 0.12, my + F * 0.2,
                               mx + F * 0.17, my);
                cairo_close_path(cr);
            },
            {.fill = Rgb::hex("#8a1f2e"), .outline = ow * 0.8, .shade = 0});
    } else if (f.mood == "grim") {
        p.stroke(
            [&] {
                cairo_move_to(cr, mx - F * 0.14, my + F * 0.06);
                cairo_curve_to(cr, mx - F * 0.05, my + F * 0.01, mx + F * 0.06, my + F * 0.01,
                               mx + F * 0.15, my + F * 0.05);
            },
            ow, kInk);
    } else {
        p.stroke(
            [&] {
                // A fresh sub-path stops cairo from joining the current point to the arc's start
                // with a line. With y downwards, 25 to 150 degrees passes through the bottom,
                // giving a smile.
                cairo_new_sub_path(cr);
                cairo_arc(cr, mx, my - F * 0.04, F * 0.14, 25 * kDeg, 150 * kDeg);
            },
            ow, kInk);
    }
    p.fillFlat([&] { p.ellipse(cx + F * 0.4, cy + F * 0.17, F * 0.07, F * 0.045); },
               Rgb::hex("#ff6b6b").withAlpha(0.35));
}

void drawFace(Painter& p, const FaceDef& f) {
    cairo_t* cr = p.cr;
    double F = f.size, x0 = f.cx - F / 2, y0 = f.cy - F / 2;
    double ow = std::max(1.3, F * 0.055);
    auto head = [&] { p.roundRect(x0, y0, F, F, F * 0.2); };
    // The ear on the back of the head, as the face looks to the right.
    p.shape([&] { p.ellipse(x0 + F * 0.1, f.cy + F * 0.06, F * 0.12, F * 0.14); },
            {.fill = f.skin, .outline = ow, .shade = 0.15});
    p.shape(head, {.fill = f.skin, .outline = ow, .shade = 0.16});
    // This comes after the head, whose fill would otherwise hide the ear's hollow.
    p.fillFlat([&] { p.ellipse(x0 + F * 0.1, f.cy + F * 0.06, F * 0.05, F * 0.07); },
               f.skin.darker(0.2));
    if (f.hairOn) {
        cairo_save(cr);
        cairo_new_path(cr);
        head();
        cairo_clip(cr);
        auto hair = [&] {
            // The hair overshoots the head by 2 pixels at the top and sides; the clip trims it to
            // the rounded corners.
            p.polygon({{x0 - 2, y0 - 2},
                       {x0 + F + 2, y0 - 2},
                       {x0 + F + 2, y0 + F * 0.16},
                       {x0 + F * 0.88, y0 + F * 0.27},
                       {x0 + F * 0.78, y0 + F * 0.18},
                       {x0 + F * 0.64, y0 + F * 0.3},
                       {x0 + F * 0.52, y0 + F * 0.19},
                       {x0 + F * 0.38, y0 + F * 0.3},
                       {x0 + F * 0.26, y0 + F * 0.22},
                       {x0 + F * 0.2, y0 + F * 0.5},
                       {x0 + F * 0.1, y0 + F * 0.42},
                       {x0 - 2, y0 + F * 0.62}});
        };
        p.shape(hair, {.fill = f.hair, .outline = ow * 0.8, .shade = 0.25});
        p.fillFlat([&] { p.ellipse(x0 + F * 0.55, y0 + F * 0.07, F * 0.25, F * 0.04); },
                   kWhite.withAlpha(0.25));
        cairo_restore(cr);
        // The hair has covered the inner half of the head's outline, so it is stroked again once
        // the clip is gone.
        p.stroke(head, ow, kInk);
    }
    drawFeatures(p, f);
    if (!f.nose) return;
    // The nose sits near the right edge: the head is turned a little towards the goal.
    double nx = x0 + F * 0.86, ny = f.cy + F * 0.07, nr = F * 0.075;
    p.fillFlat([&] { p.ellipse(nx, ny, nr, nr * 1.1); }, f.skin.darker(0.07));
    p.stroke(
        [&] {
            cairo_new_sub_path(cr);
            cairo_arc(cr, nx, ny, nr, -0.05 * M_PI, 0.7 * M_PI);
        },
        ow * 0.7, kInk);
    p.fillFlat([&] { p.circle(nx - nr * 0.3, ny - nr * 0.35, nr * 0.3); }, kWhite.withAlpha(0.5));
}

// One curved beam and three tines form a single path, with dir mirroring the x offsets.
void drawAntler(Painter& p, double x, double y, double dir, double s, const Rgb& c) {
    cairo_t* cr = p.cr;
    auto path = [&] {
        cairo_move_to(cr, x, y);
        cairo_curve_to(cr, x + dir * s * 0.1, y - s * 0.5, x + dir * s * 0.5, y - s * 0.7,
                       x + dir * s * 0.75, y - s * 0.95);
        cairo_move_to(cr, x + dir * s * 0.18, y - s * 0.45);
        cairo_line_to(cr, x + dir * s * 0.05, y - s * 0.8);
        cairo_move_to(cr, x + dir * s * 0.45, y - s * 0.68);
        cairo_line_to(cr, x + dir * s * 0.42, y - s * 1.02);
        cairo_move_to(cr, x + dir * s * 0.35, y - s * 0.6);
        cairo_line_to(cr, x + dir * s * 0.78, y - s * 0.55);
    };
    // All the ink goes down before the colour, so no dark lines cross the joints. The extra 4
    // leaves a border of 2 on each side at any scale.
    p.stroke(path, s * 0.2 + 4, kInk);
    p.stroke(path, s * 0.2, c);
}

void flamePath(Painter& p, double cx, double base, double width, double height, double lean) {
    cairo_t* cr = p.cr;
    double w = width, hgt = height;
    double tipX = cx + lean * w * 0.55, tipY = base - hgt;
    // The lower curve's control points lie 0.6 w below yb and a cubic reaches three quarters of
    // that, 0.45 w. For a width of 40, yb is 18 above base and the flame's bottom touches base
    // exactly.
    double yb = base - 0.45 * w;
    cairo_move_to(cr, tipX, tipY);
    cairo_curve_to(cr, cx + w * 0.15 + lean * w * 0.2, base - hgt * 0.62, cx + w * 0.5,
                   base - hgt * 0.5, cx + w * 0.5, yb);
    cairo_curve_to(cr, cx + w * 0.5, yb + w * 0.6, cx - w * 0.5, yb + w * 0.6, cx - w * 0.5, yb);
    cairo_curve_to(cr, cx - w * 0.5, base - hgt * 0.42, cx - w * 0.05 + lean * w * 0.25,
                   base - hgt * 0.7, tipX, tipY);
    cairo_close_path(cr);
}

void drawFlame(Painter& p, double cx, double base, double width, double height, double lean,
               double outline) {
    p.shape([&] { flamePath(p, cx, base, width, height, lean); },
            {.fill = Rgb::hex("#ff5a1f"), .outline = outline, .shade = 0.25});
    // The two inner tongues are narrower and shorter, and start slightly higher, so the outer
    // colour shows around their feet.
    p.fillVertical([&] { flamePath(p, cx, base - width * 0.04, width * 0.7, height * 0.72, lean); },
                   Rgb::hex("#ffb22e"), Rgb::hex("#ff8a1f"));
    p.fillVertical(
        [&] { flamePath(p, cx, base - width * 0.08, width * 0.38, height * 0.42, lean); },
        Rgb::hex("#fff7c2"), Rgb::hex("#ffd84a"));
}

void drawFlagField(Painter& p, double x, double y, double fw, double fh, const std::string& pattern,
                   const std::vector<Rgb>& colors) {
    cairo_t* cr = p.cr;
    // Missing colours repeat the last one: with two given, at(2) returns the second. The list must
    // not be empty for "union"; the stripe patterns draw nothing then.
    auto at = [&](size_t i) { return colors[std::min(i, colors.size() - 1)]; };
    if (pattern == "hstripes" || pattern == "vstripes") {
        size_t n = colors.size();
        // Multiplying by i before dividing by n keeps the sum in doubles; i / n alone would be an
        // integer 0. The extra half pixel hides seams between neighbours: with fh = 60 and three
        // stripes, the second spans 20 to 40.5.
        for (size_t i = 0; i < n; ++i) {
            if (pattern == "hstripes")
                p.fillFlat([&] { cairo_rectangle(cr, x, y + fh * i / n, fw, fh / n + 0.5); },
                           colors[i]);
            else
                p.fillFlat([&] { cairo_rectangle(cr, x + fw * i / n, y, fw / n + 0.5, fh); },
                           colors[i]);
        }
    } else if (pattern == "union") {
        // Field, diagonals, upright cross: blue, white, red.
        p.fillFlat([&] { cairo_rectangle(cr, x, y, fw, fh); }, at(0));
        auto diag = [&] {
            cairo_move_to(cr, x, y);
            cairo_line_to(cr, x + fw, y + fh);
            cairo_move_to(cr, x + fw, y);
            cairo_line_to(cr, x, y + fh);
        };
        cairo_save(cr);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        p.stroke(diag, fh * 0.2, at(1));
        p.stroke(diag, fh * 0.07, at(2));
        auto cross = [&] {
            cairo_move_to(cr, x + fw / 2, y);
            cairo_line_to(cr, x + fw / 2, y + fh);
            cairo_move_to(cr, x, y + fh / 2);
            cairo_line_to(cr, x + fw, y + fh / 2);
        };
        // The cross goes over the diagonals, wide band first: for fh = 60, 20.4 under 12 leaves a
        // border of 4.2 on either side.
        p.stroke(cross, fh * 0.34, at(1));
        p.stroke(cross, fh * 0.2, at(2));
        cairo_restore(cr);
    } else {
        throw RowError("unknown flag pattern \"" + pattern + "\"");
    }
}

}  // namespace artgen
