// The symbols on buttons and signs, drawn white with a dark outline in a box of a given size.
#include "parts.h"

#include <cmath>

namespace artgen {

namespace {

constexpr double kDeg = M_PI / 180;

// Angles grow clockwise because y points down: 0 is right, 90 is below the centre and 270 is above
// it.
Pt polar(double cx, double cy, double r, double deg) {
    return {cx + r * std::cos(deg * kDeg), cy + r * std::sin(deg * kDeg)};
}

/// Strokes a line path twice, ink wide then colour narrow, the outlined-stroke look.
void inkedStroke(Painter& p, const PathFn& path, double width, double ink, const Rgb& color) {
    // `path` runs twice because each stroke consumes it. The ink shows on both sides: width 0.14
    // with ink 0.15 puts 0.44 of dark under 0.14 of colour.
    p.stroke(path, width + 2 * ink, kInk);
    p.stroke(path, width, color);
}

}  // namespace

// Draws in icon units, where the box runs from -1 to 1 on both axes around (cx, cy), so the
// coordinates in each branch hold for any size. Later shapes cover earlier ones, so the order
// within a branch matters. An unknown name throws RowError.
void drawIcon(Painter& p, const std::string& name, double cx, double cy, double size,
              const Rgb& color) {
    cairo_t* cr = p.cr;
    double k = size / 2;
    // Divided by k because the scale below multiplies it again. Size 40 gives 3 pixels, or 0.15
    // units; below size 20 the floor of 1.5 pixels takes over, so size 10 gives 0.3 units.
    double ow = std::max(1.5, size * 0.075) / k;  // outline width in icon units
    ShapeDef def{.fill = color, .outline = ow, .shade = 0.08};
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, k, k);
    auto line = [&](std::vector<Pt> pts) {
        // The points are captured by copy because the returned function outlives this call's
        // argument. At least one point is needed, and the path stays open.
        return [cr, pts] {
            cairo_move_to(cr, pts[0].x, pts[0].y);
            for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
        };
    };
    if (name == "play") {
        p.shape([&] { p.polygon({{-0.48, -0.78}, {0.8, 0}, {-0.48, 0.78}}); }, def);
    } else if (name == "pause") {
        p.shape(
            [&] {
                p.roundRect(-0.62, -0.72, 0.44, 1.44, 0.12);
                p.roundRect(0.18, -0.72, 0.44, 1.44, 0.12);
            },
            def);
    } else if (name == "gear") {
        // The teeth and the hub circle run in the same direction, so the default winding rule
        // would fill the hub; even-odd leaves it as a hole.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        p.shape(
            [&] {
                std::vector<Pt> pts;
                for (int i = 0; i < 8; ++i) {
                    // Each tooth takes 45 degrees: tooth 0 rises from -16.5 to -12, keeps its tip
                    // until 12 and is back at the root at 16.5. The next one starts at 28.5, which
                    // leaves a 12 degree valley.
                    double a = i * 45;
                    pts.push_back(polar(0, 0, 0.66, a - 22.5 + 6));
                    pts.push_back(polar(0, 0, 0.92, a - 12));
                    pts.push_back(polar(0, 0, 0.92, a + 12));
                    pts.push_back(polar(0, 0, 0.66, a + 22.5 - 6));
                }
                p.polygon(pts);
                p.circle(0, 0, 0.3);
            },
            def);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    } else if (name == "trophy") {
        // Each half circle starts a new sub-path, as cairo_arc would otherwise draw a line from
        // the end of the previous arc.
        auto handles = [&] {
            cairo_new_sub_path(cr);
            cairo_arc(cr, -0.6, -0.4, 0.25, 0.5 * M_PI, 1.5 * M_PI);
            cairo_new_sub_path(cr);
            cairo_arc(cr, 0.6, -0.4, 0.25, -0.5 * M_PI, 0.5 * M_PI);
        };
        // The handles go first so that the cup hides their inner ends.
        inkedStroke(p, handles, 0.14, ow, color.darker(0.1));
        p.shape(
            [&] {
                p.roundRect(-0.45, 0.5, 0.9, 0.28, 0.08);
                p.roundRect(-0.12, 0.12, 0.24, 0.45, 0.04);
            },
            def);
        p.shape(
            [&] {
                cairo_move_to(cr, -0.62, -0.74);
                cairo_line_to(cr, 0.62, -0.74);
                cairo_curve_to(cr, 0.62, -0.08, 0.36, 0.22, 0, 0.22);
                cairo_curve_to(cr, -0.36, 0.22, -0.62, -0.08, -0.62, -0.74);
                cairo_close_path(cr);
            },
            def);
        // No outline skips the ink stroke, and zero shade makes both gradient ends equal, so the
        // fill is one flat colour.
        p.shape([&] { p.star(0, -0.3, 0.26, 0.11, 5, 0); },
                {.fill = color.darker(0.25), .outline = 0, .shade = 0});
    } else if (name == "cart") {
        inkedStroke(p, line({{-0.95, -0.72}, {-0.72, -0.72}, {-0.5, 0.3}, {0.55, 0.3}}), 0.13, ow,
                    color);
        p.shape(
            [&] {
                p.polygon({{-0.72, -0.5}, {0.85, -0.5}, {0.62, 0.16}, {-0.55, 0.16}});
            },
            def);
        p.shape(
            [&] {
                p.circle(-0.35, 0.6, 0.17);
                p.circle(0.45, 0.6, 0.17);
            },
            def);
    } else if (name == "person") {
        p.shape(
            [&] {
                cairo_move_to(cr, -0.72, 0.84);
                cairo_curve_to(cr, -0.72, 0.12, -0.36, 0.04, 0, 0.04);
                cairo_curve_to(cr, 0.36, 0.04, 0.72, 0.12, 0.72, 0.84);
                cairo_close_path(cr);
            },
            def);
        // The head comes after the shoulders so that its rim lies over them.
        p.shape([&] { p.circle(0, -0.42, 0.34); }, def);
    } else if (name == "speaker" || name == "speaker-off") {
        p.shape(
            [&] {
                p.polygon({{-0.78, -0.28},
                           {-0.4, -0.28},
                           {0.06, -0.72},
                           {0.06, 0.72},
                           {-0.4, 0.28},
                           {-0.78, 0.28}});
            },
            def);
        if (name == "speaker") {
            auto waves = [&] {
                cairo_new_sub_path(cr);
                cairo_arc(cr, 0.05, 0, 0.38, -0.28 * M_PI, 0.28 * M_PI);
                cairo_new_sub_path(cr);
                cairo_arc(cr, 0.05, 0, 0.7, -0.28 * M_PI, 0.28 * M_PI);
            };
            inkedStroke(p, waves, 0.14, ow, color);
        } else {
            inkedStroke(p, line({{-0.78, -0.78}, {0.78, 0.78}}), 0.24, ow, Rgb::hex("#ff3b3b"));
        }
    } else if (name == "info") {
        p.shape(
            [&] {
                p.circle(0, -0.56, 0.18);
                p.roundRect(-0.17, -0.22, 0.34, 0.98, 0.1);
            },
            def);
    } else if (name == "cross") {
        // Both bars share one path, so all the ink is laid before any colour and no dark edge cuts
        // through the crossing.
        auto xs = [&] {
            cairo_move_to(cr, -0.55, -0.55);
            cairo_line_to(cr, 0.55, 0.55);
            cairo_move_to(cr, 0.55, -0.55);
            cairo_line_to(cr, -0.55, 0.55);
        };
        inkedStroke(p, xs, 0.34, ow, color);
    } else if (name == "tick") {
        inkedStroke(p, line({{-0.62, 0.02}, {-0.18, 0.46}, {0.66, -0.5}}), 0.32, ow, color);
    } else if (name == "retry") {
        // Clockwise round arrow, gap at the upper right; the head at the top points right.
        double r = 0.52, a0 = 25, a1 = 275, cy0 = 0.06;
        inkedStroke(
            p,
            [&] {
                cairo_new_sub_path(cr);
                cairo_arc(cr, 0, cy0, r, a0 * kDeg, a1 * kDeg);
            },
            0.26, ow, color);
        Pt end = polar(0, cy0, r, a1);
        // The arc runs clockwise from 25 to 275 degrees, so it ends just past the top. (tx, ty) is
        // the direction of travel there, about (1.0, 0.09), and (nx, ny) points outwards from the
        // centre.
        double tx = -std::sin(a1 * kDeg), ty = std::cos(a1 * kDeg);
        double nx = std::cos(a1 * kDeg), ny = std::sin(a1 * kDeg);
        p.shape(
            [&] {
                // The tip lies 0.38 ahead of the arc's end and the base 0.04 behind it, so the
                // head overlaps the stroke; the base corners lie 0.28 to each side.
                p.polygon({{end.x + tx * 0.38, end.y + ty * 0.38},
                           {end.x - tx * 0.04 + nx * 0.28, end.y - ty * 0.04 + ny * 0.28},
                           {end.x - tx * 0.04 - nx * 0.28, end.y - ty * 0.04 - ny * 0.28}});
            },
            def);
    } else if (name == "home") {
        p.shape(
            [&] {
                p.polygon({{0, -0.82},
                           {0.88, 0.02},
                           {0.6, 0.02},
                           {0.6, 0.78},
                           {-0.6, 0.78},
                           {-0.6, 0.02},
                           {-0.88, 0.02}});
            },
            def);
        p.fillFlat([&] { p.roundRect(-0.17, 0.28, 0.34, 0.5, 0.06); }, kInk.withAlpha(0.85));
    } else if (name == "up" || name == "down") {
        // Mirroring the axis turns the up arrow over. The gradient is built in the same units, so
        // it turns too and the tip is the lighter end both times; the final restore undoes the
        // flip.
        if (name == "down") cairo_scale(cr, 1, -1);
        p.shape(
            [&] {
                p.polygon({{0, -0.85},
                           {0.78, 0.02},
                           {0.3, 0.02},
                           {0.3, 0.8},
                           {-0.3, 0.8},
                           {-0.3, 0.02},
                           {-0.78, 0.02}});
            },
            def);
    } else if (name == "crown") {
        p.shape(
            [&] {
                p.polygon({{-0.82, 0.42},
                           {-0.82, -0.5},
                           {-0.4, -0.06},
                           {0, -0.74},
                           {0.4, -0.06},
                           {0.82, -0.5},
                           {0.82, 0.42}});
            },
            def);
        p.shape([&] { p.roundRect(-0.86, 0.3, 1.72, 0.36, 0.08); }, def);
    } else if (name == "video") {
        p.shape([&] { p.roundRect(-0.88, -0.46, 1.16, 0.92, 0.16); }, def);
        p.shape([&] { p.polygon({{0.34, -0.1}, {0.88, -0.46}, {0.88, 0.46}, {0.34, 0.1}}); }, def);
        p.fillFlat(
            [&] {
                p.polygon({{-0.5, -0.22}, {-0.06, 0}, {-0.5, 0.22}});
            },
            Rgb::hex("#e63946"));
    } else if (name == "globe") {
        p.shape([&] { p.circle(0, 0, 0.82); }, def);
        auto meridians = [&] {
            p.ellipse(0, 0, 0.36, 0.82);
            cairo_move_to(cr, 0, -0.82);
            cairo_line_to(cr, 0, 0.82);
            cairo_move_to(cr, -0.82, 0);
            cairo_line_to(cr, 0.82, 0);
            // The latitude lines stop at 0.7 because a circle of radius 0.82 reaches about 0.70 to
            // each side at a height of 0.42.
            cairo_move_to(cr, -0.7, -0.42);
            cairo_line_to(cr, 0.7, -0.42);
            cairo_move_to(cr, -0.7, 0.42);
            cairo_line_to(cr, 0.7, 0.42);
        };
        p.stroke(meridians, ow * 0.8, kInk.withAlpha(0.7));
    } else if (name == "fireball") {
        // drawFlame and drawBall are given pixel positions and sizes, so the icon scale is taken
        // off first and ow * k turns the outline back into pixels. The early return matters: a
        // second cairo_restore without a save would put the context in an error state.
        cairo_restore(cr);
        drawFlame(p, cx - size * 0.08, cy + size * 0.28, size * 0.7, size * 0.95, 0.5, ow * k);
        drawBall(p, cx + size * 0.06, cy + size * 0.1, size * 0.3, BallLook::Fire);
        return;
    } else if (name == "star") {
        // A five-pointed star reaches 0.9 up but only 0.73 down from its centre; moving it by 0.06
        // gives -0.84 to 0.79, close to the middle of the box.
        p.shape([&] { p.star(0, 0.06, 0.9, 0.4, 5, 0); }, def);
    } else if (name == "shift") {
        p.shape(
            [&] {
                p.polygon({{0, -0.8},
                           {0.72, 0.02},
                           {0.32, 0.02},
                           {0.32, 0.5},
                           {-0.32, 0.5},
                           {-0.32, 0.02},
                           {-0.72, 0.02}});
            },
            def);
        // The bar lies 0.12 below the arrow, less than the two outlines of at least 0.15 each, so
        // the rims run together.
        p.shape([&] { p.roundRect(-0.32, 0.62, 0.64, 0.2, 0.05); }, def);
    } else if (name == "delete") {
        p.shape(
            [&] {
                p.polygon({{-0.9, 0}, {-0.4, -0.55}, {0.85, -0.55}, {0.85, 0.55}, {-0.4, 0.55}});
            },
            def);
        p.stroke(
            [&] {
                cairo_move_to(cr, -0.1, -0.25);
                cairo_line_to(cr, 0.4, 0.25);
                cairo_move_to(cr, 0.4, -0.25);
                cairo_line_to(cr, -0.1, 0.25);
            },
            0.16, kInk);
    } else if (name == "space") {
        p.shape(
            [&] {
                p.polygon({{-0.85, -0.3},
                           {-0.65, -0.3},
                           {-0.65, 0.1},
                           {0.65, 0.1},
                           {0.65, -0.3},
                           {0.85, -0.3},
                           {0.85, 0.32},
                           {-0.85, 0.32}});
            },
            def);
    } else if (name == "pages") {
        p.shape([&] { p.roundRect(-0.75, -0.7, 0.95, 1.1, 0.1); }, def);
        p.shape([&] { p.roundRect(-0.2, -0.4, 0.95, 1.1, 0.1); }, def);
    } else {
        // The save is undone before the throw so that the caller gets its context back balanced.
        cairo_restore(cr);
        throw RowError("unknown icon \"" + name + "\"");
    }
    cairo_restore(cr);
}

}  // namespace artgen
