// The symbols on buttons and signs, drawn white with a dark outline in a box of a given size.
#include "parts.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

namespace artgen {

namespace {

/// Strokes a line path twice, ink wide then colour narrow, the outlined-stroke look.
void inkedStroke(Painter& p, const PathFn& path, double width, double ink, const Rgb& color) {
    // The order matters: the colour covers the middle of the ink and leaves a rim of `ink` on
    // either side. A width of 0.14 with ink 0.15 is first stroked 0.44 wide. The path runs twice,
    // so it must draw the same each time.
    p.stroke(path, width + 2 * ink, kInk);
    p.stroke(path, width, color);
}

/// An icon's drawing space: the box scaled to run from -1 to 1 both ways, centred on 0.
struct IconBox {
    // The painter and the colour are held by reference, so a box is valid only during the
    // drawIcon() call that made it.
    Painter& p;
    // The painter's own context, so direct cairo calls and the painter's helpers add to the same
    // path.
    cairo_t* cr;
    const Rgb& color;
    double ow;     // outline width in icon units
    ShapeDef def;  // the usual body: the colour, outlined, lightly shaded
    // The box in page units, for an icon made of other pieces drawn at their own scale.
    double cx, cy, size;
};

/// An open path through `pts`.
PathFn polyline(cairo_t* cr, std::vector<Pt> pts) {
    // Keeps its own copy of the points, since the returned function outlives the argument and may
    // run more than once. It needs at least one point.
    return [cr, pts = std::move(pts)] {
        cairo_move_to(cr, pts[0].x, pts[0].y);
        for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
    };
}

void play(const IconBox& b) {
    // Reaches further right than left so that the triangle looks centred: its centroid lies at (2
    // * -0.48 + 0.8) / 3, about -0.05.
    b.p.shape([&] { b.p.polygon({{-0.48, -0.78}, {0.8, 0}, {-0.48, 0.78}}); }, b.def);
}

void pause(const IconBox& b) {
    b.p.shape(
        [&] {
            b.p.roundRect(-0.62, -0.72, 0.44, 1.44, 0.12);
            b.p.roundRect(0.18, -0.72, 0.44, 1.44, 0.12);
        },
        b.def);
}

void gear(const IconBox& b) {
    // Even-odd filling turns the circle inside the toothed outline into a hole, whichever way the
    // two run.
    cairo_set_fill_rule(b.cr, CAIRO_FILL_RULE_EVEN_ODD);
    b.p.shape(
        [&] {
            std::vector<Pt> pts;
            for (int i = 0; i < 8; ++i) {
                // Teeth stand 45 degrees apart. Each is 24 degrees wide at the tip (radius 0.92)
                // and 33 at the root (0.66), which leaves 12 degrees of valley before the next.
                double a = i * 45;
                pts.push_back(polar(0, 0, 0.66, a - 22.5 + 6));
                pts.push_back(polar(0, 0, 0.92, a - 12));
                pts.push_back(polar(0, 0, 0.92, a + 12));
                pts.push_back(polar(0, 0, 0.66, a + 22.5 - 6));
            }
            b.p.polygon(pts);
            b.p.circle(0, 0, 0.3);
        },
        b.def);
    // Back to cairo's default rule, so that later shapes fill as usual.
    cairo_set_fill_rule(b.cr, CAIRO_FILL_RULE_WINDING);
}

void trophy(const IconBox& b) {
    cairo_t* cr = b.cr;
    auto handles = [&] {
        // Starts afresh, as cairo_arc would otherwise draw a line from the current point to the
        // start of the arc, joining the two handles.
        cairo_new_sub_path(cr);
        cairo_arc(cr, -0.6, -0.4, 0.25, 0.5 * M_PI, 1.5 * M_PI);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 0.6, -0.4, 0.25, -0.5 * M_PI, 0.5 * M_PI);
    };
    // Drawn from back to front: the cup comes later and covers the inner ends of the handles and
    // the top of the stem, which reaches up to 0.12 while the cup goes down to 0.22.
    inkedStroke(b.p, handles, 0.14, b.ow, b.color.darker(0.1));
    b.p.shape(
        [&] {
            b.p.roundRect(-0.45, 0.5, 0.9, 0.28, 0.08);
            b.p.roundRect(-0.12, 0.12, 0.24, 0.45, 0.04);
        },
        b.def);
    b.p.shape(
        [&] {
            cairo_move_to(cr, -0.62, -0.74);
            cairo_line_to(cr, 0.62, -0.74);
            cairo_curve_to(cr, 0.62, -0.08, 0.36, 0.22, 0, 0.22);
            cairo_curve_to(cr, -0.36, 0.22, -0.62, -0.08, -0.62, -0.74);
            cairo_close_path(cr);
        },
        b.def);
    b.p.shape([&] { b.p.star(0, -0.3, 0.26, 0.11, 5, 0); },
              {.fill = b.color.darker(0.25), .outline = 0, .shade = 0});
}

void cart(const IconBox& b) {
    // The pole and lower rail come first, so the basket lies over the part of the pole that runs
    // behind it.
    inkedStroke(b.p, polyline(b.cr, {{-0.95, -0.72}, {-0.72, -0.72}, {-0.5, 0.3}, {0.55, 0.3}}),
                0.13, b.ow, b.color);
    b.p.shape(
        [&] {
            b.p.polygon({{-0.72, -0.5}, {0.85, -0.5}, {0.62, 0.16}, {-0.55, 0.16}});
        },
        b.def);
    b.p.shape(
        [&] {
            b.p.circle(-0.35, 0.6, 0.17);
            b.p.circle(0.45, 0.6, 0.17);
        },
        b.def);
}

void person(const IconBox& b) {
    cairo_t* cr = b.cr;
    b.p.shape(
        [&] {
            cairo_move_to(cr, -0.72, 0.84);
            cairo_curve_to(cr, -0.72, 0.12, -0.36, 0.04, 0, 0.04);
            cairo_curve_to(cr, 0.36, 0.04, 0.72, 0.12, 0.72, 0.84);
            cairo_close_path(cr);
        },
        b.def);
    // The head ends at -0.08 and the shoulders start at 0.04, which leaves 0.12 between the bodies
    // for their outlines.
    b.p.shape([&] { b.p.circle(0, -0.42, 0.34); }, b.def);
}

// The loudspeaker with sound waves, or struck through in red.
void speaker(const IconBox& b, bool on) {
    cairo_t* cr = b.cr;
    b.p.shape(
        [&] {
            b.p.polygon({{-0.78, -0.28},
                         {-0.4, -0.28},
                         {0.06, -0.72},
                         {0.06, 0.72},
                         {-0.4, 0.28},
                         {-0.78, 0.28}});
        },
        b.def);
    if (on) {
        auto waves = [&] {
            cairo_new_sub_path(cr);
            // Both waves share the centre (0.05, 0) and span about 50 degrees above and below the
            // axis, so they open to the right at radius 0.38 and 0.7.
            cairo_arc(cr, 0.05, 0, 0.38, -0.28 * M_PI, 0.28 * M_PI);
            cairo_new_sub_path(cr);
            cairo_arc(cr, 0.05, 0, 0.7, -0.28 * M_PI, 0.28 * M_PI);
        };
        inkedStroke(b.p, waves, 0.14, b.ow, b.color);
    } else {
        // Drawn after the body so that it crosses it, and red whatever colour the icon has.
        inkedStroke(b.p, polyline(cr, {{-0.78, -0.78}, {0.78, 0.78}}), 0.24, b.ow,
                    Rgb::hex("#ff3b3b"));
    }
}

void info(const IconBox& b) {
    b.p.shape(
        [&] {
            b.p.circle(0, -0.56, 0.18);
            b.p.roundRect(-0.17, -0.22, 0.34, 0.98, 0.1);
        },
        b.def);
}

void cross(const IconBox& b) {
    cairo_t* cr = b.cr;
    // Both bars form one path, so all the ink is laid before any colour and no dark line cuts
    // through the crossing.
    auto xs = [&] {
        cairo_move_to(cr, -0.55, -0.55);
        cairo_line_to(cr, 0.55, 0.55);
        cairo_move_to(cr, 0.55, -0.55);
        cairo_line_to(cr, -0.55, 0.55);
    };
    inkedStroke(b.p, xs, 0.34, b.ow, b.color);
}

void tick(const IconBox& b) {
    inkedStroke(b.p, polyline(b.cr, {{-0.62, 0.02}, {-0.18, 0.46}, {0.66, -0.5}}), 0.32, b.ow,
                b.color);
}

void retry(const IconBox& b) {
    cairo_t* cr = b.cr;
    // Clockwise round arrow, gap at the upper right; the head at the top points right.
    double r = 0.52, a0 = 25, a1 = 275, cy0 = 0.06;
    inkedStroke(
        b.p,
        [&] {
            cairo_new_sub_path(cr);
            cairo_arc(cr, 0, cy0, r, a0 * kDeg, a1 * kDeg);
        },
        0.26, b.ow, b.color);
    Pt end = polar(0, cy0, r, a1);
    // The unit tangent at the arc's end, in the direction of travel; (nx, ny) is the unit radius
    // pointing outwards. At 275 degrees the tangent is about (1.00, 0.09), almost straight right.
    double tx = -std::sin(a1 * kDeg), ty = std::cos(a1 * kDeg);
    double nx = std::cos(a1 * kDeg), ny = std::sin(a1 * kDeg);
    b.p.shape(
        [&] {
            // The tip lies 0.38 ahead of the arc's end. The base sits 0.04 behind it, so it
            // overlaps the stroke, and is 0.56 wide against the stroke's 0.26.
            b.p.polygon({{end.x + tx * 0.38, end.y + ty * 0.38},
                         {end.x - tx * 0.04 + nx * 0.28, end.y - ty * 0.04 + ny * 0.28},
                         {end.x - tx * 0.04 - nx * 0.28, end.y - ty * 0.04 - ny * 0.28}});
        },
        b.def);
}

void home(const IconBox& b) {
    b.p.shape(
        [&] {
            b.p.polygon({{0, -0.82},
                         {0.88, 0.02},
                         {0.6, 0.02},
                         {0.6, 0.78},
                         {-0.6, 0.78},
                         {-0.6, 0.02},
                         {-0.88, 0.02}});
        },
        b.def);
    // The door ends at 0.28 + 0.5 = 0.78, level with the foot of the walls.
    b.p.fillFlat([&] { b.p.roundRect(-0.17, 0.28, 0.34, 0.5, 0.06); }, kInk.withAlpha(0.85));
}

// The arrow pointing up, or mirrored to point down.
void arrow(const IconBox& b, bool down) {
    // The flip stays in the context after the call; the cairo_restore() in drawIcon() takes it
    // back.
    if (down) cairo_scale(b.cr, 1, -1);
    b.p.shape(
        [&] {
            b.p.polygon({{0, -0.85},
                         {0.78, 0.02},
                         {0.3, 0.02},
                         {0.3, 0.8},
                         {-0.3, 0.8},
                         {-0.3, 0.02},
                         {-0.78, 0.02}});
        },
        b.def);
}

void crown(const IconBox& b) {
    b.p.shape(
        [&] {
            b.p.polygon({{-0.82, 0.42},
                         {-0.82, -0.5},
                         {-0.4, -0.06},
                         {0, -0.74},
                         {0.4, -0.06},
                         {0.82, -0.5},
                         {0.82, 0.42}});
        },
        b.def);
    // The band starts at 0.3, above the body's lower edge at 0.42, and so covers that edge.
    b.p.shape([&] { b.p.roundRect(-0.86, 0.3, 1.72, 0.36, 0.08); }, b.def);
}

void video(const IconBox& b) {
    b.p.shape([&] { b.p.roundRect(-0.88, -0.46, 1.16, 0.92, 0.16); }, b.def);
    b.p.shape(
        [&] {
            b.p.polygon({{0.34, -0.1}, {0.88, -0.46}, {0.88, 0.46}, {0.34, 0.1}});
        },
        b.def);
    b.p.fillFlat(
        [&] {
            // The play mark keeps its own red and has no outline, whatever colour the icon has.
            b.p.polygon({{-0.5, -0.22}, {-0.06, 0}, {-0.5, 0.22}});
        },
        Rgb::hex("#e63946"));
}

void globe(const IconBox& b) {
    cairo_t* cr = b.cr;
    b.p.shape([&] { b.p.circle(0, 0, 0.82); }, b.def);
    auto meridians = [&] {
        b.p.ellipse(0, 0, 0.36, 0.82);
        cairo_move_to(cr, 0, -0.82);
        cairo_line_to(cr, 0, 0.82);
        cairo_move_to(cr, -0.82, 0);
        cairo_line_to(cr, 0.82, 0);
        // At y = 0.42 a circle of radius 0.82 is about 0.70 wide to either side, so these lines
        // end on its edge.
        cairo_move_to(cr, -0.7, -0.42);
        cairo_line_to(cr, 0.7, -0.42);
        cairo_move_to(cr, -0.7, 0.42);
        cairo_line_to(cr, 0.7, 0.42);
    };
    b.p.stroke(meridians, b.ow * 0.8, kInk.withAlpha(0.7));
}

// In page units: the flame and the ball draw their own outlines at their own scale.
void fireball(const IconBox& b) {
    const double cx = b.cx, cy = b.cy, size = b.size;
    // The flame comes first so that the ball lies in front. Multiplying ow by size / 2 turns the
    // outline back into page units: at size 40, 0.15 * 20 = 3.
    drawFlame(b.p, cx - size * 0.08, cy + size * 0.28, size * 0.7, size * 0.95, 0.5,
              b.ow * (size / 2));
    drawBall(b.p, cx + size * 0.06, cy + size * 0.1, size * 0.3, BallLook::Fire);
}

void star(const IconBox& b) {
    b.p.shape([&] { b.p.star(0, 0.06, 0.9, 0.4, 5, 0); }, b.def);
}

void shift(const IconBox& b) {
    b.p.shape(
        [&] {
            b.p.polygon({{0, -0.8},
                         {0.72, 0.02},
                         {0.32, 0.02},
                         {0.32, 0.5},
                         {-0.32, 0.5},
                         {-0.32, 0.02},
                         {-0.72, 0.02}});
        },
        b.def);
    // Leaves a gap of 0.12 below the arrow, whose foot is at 0.5.
    b.p.shape([&] { b.p.roundRect(-0.32, 0.62, 0.64, 0.2, 0.05); }, b.def);
}

void erase(const IconBox& b) {
    cairo_t* cr = b.cr;
    b.p.shape(
        [&] {
            b.p.polygon({{-0.9, 0}, {-0.4, -0.55}, {0.85, -0.55}, {0.85, 0.55}, {-0.4, 0.55}});
        },
        b.def);
    b.p.stroke(
        [&] {
            // The cross is centred on x = 0.15, not on 0, because the key's point takes up the
            // left side.
            cairo_move_to(cr, -0.1, -0.25);
            cairo_line_to(cr, 0.4, 0.25);
            cairo_move_to(cr, 0.4, -0.25);
            cairo_line_to(cr, -0.1, 0.25);
        },
        0.16, kInk);
}

void space(const IconBox& b) {
    b.p.shape(
        [&] {
            b.p.polygon({{-0.85, -0.3},
                         {-0.65, -0.3},
                         {-0.65, 0.1},
                         {0.65, 0.1},
                         {0.65, -0.3},
                         {0.85, -0.3},
                         {0.85, 0.32},
                         {-0.85, 0.32}});
        },
        b.def);
}

void pages(const IconBox& b) {
    b.p.shape([&] { b.p.roundRect(-0.75, -0.7, 0.95, 1.1, 0.1); }, b.def);
    // The front sheet, moved by (0.55, 0.3), covers a corner of the first; together they are
    // centred on 0.
    b.p.shape([&] { b.p.roundRect(-0.2, -0.4, 0.95, 1.1, 0.1); }, b.def);
}

struct Icon {
    std::string_view name;
    // A plain function pointer: lambdas without captures convert to it, which lets one function
    // serve two names in a constexpr table.
    void (*draw)(const IconBox&);
    bool inPageUnits = false;  // drawn without the box's scaling
};

// Every icon a manifest row can name.
constexpr Icon kIcons[] = {
    {"play", play},
    {"pause", pause},
    {"gear", gear},
    {"trophy", trophy},
    {"cart", cart},
    {"person", person},
    {"speaker", [](const IconBox& b) { speaker(b, true); }},
    {"speaker-off", [](const IconBox& b) { speaker(b, false); }},
    {"info", info},
    {"cross", cross},
    {"tick", tick},
    {"retry", retry},
    {"home", home},
    {"up", [](const IconBox& b) { arrow(b, false); }},
    {"down", [](const IconBox& b) { arrow(b, true); }},
    {"crown", crown},
    {"video", video},
    {"globe", globe},
    {"fireball", fireball, true},
    {"star", star},
    {"shift", shift},
    {"delete", erase},
    {"space", space},
    {"pages", pages},
};

}  // namespace

void drawIcon(Painter& p, const std::string& name, double cx, double cy, double size,
              const Rgb& color) {
    const Icon* icon = std::find_if(std::begin(kIcons), std::end(kIcons),
                                    [&](const Icon& i) { return i.name == name; });
    // An unknown name ends here, before the context is touched.
    if (icon == std::end(kIcons)) throw RowError("unknown icon \"" + name + "\"");
    double k = size / 2;
    // The line is 7.5 % of the size but at least 1.5 page units, a floor that counts below size
    // 20. Dividing by k undoes the later scaling: size 40 gives 3 / 20 = 0.15, size 10 gives 1.5 /
    // 5 = 0.3.
    double ow = std::max(1.5, size * 0.075) / k;  // outline width in icon units
    const IconBox box{.p = p,
                      .cr = p.cr,
                      .color = color,
                      .ow = ow,
                      .def = {.fill = color, .outline = ow, .shade = 0.08},
                      .cx = cx,
                      .cy = cy,
                      .size = size};
    if (icon->inPageUnits) {
        icon->draw(box);
        return;
    }
    cairo_save(p.cr);
    // Move first, then scale: the other way round, cx and cy would be multiplied by k as well.
    cairo_translate(p.cr, cx, cy);
    cairo_scale(p.cr, k, k);
    icon->draw(box);
    cairo_restore(p.cr);
}

}  // namespace artgen
