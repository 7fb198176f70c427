// Particle images (soft, unoutlined, drawn for additive or screen blending) and the artwork
// sheets of the widget theme.
#include "parts.h"
#include "recipes.h"

#include <cmath>

namespace artgen {

namespace {

void radial(Painter& p, double cx, double cy, double r,
            const std::vector<std::pair<double, Rgb>>& stops) {
    // Cairo fixes a pattern to the transform in force when it becomes the source. A caller that
    // scales the context first therefore gets a stretched glow; the flare's rays and the spark
    // depend on this.
    cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    for (auto& [t, c] : stops) cairo_pattern_add_color_stop_rgba(g, t, c.r, c.g, c.b, c.a);
    cairo_set_source(p.cr, g);
    cairo_new_path(p.cr);
    p.circle(cx, cy, r);
    cairo_fill(p.cr);
    // The context holds its own reference to the source, so this gives up just the one taken at
    // creation.
    cairo_pattern_destroy(g);
}

void particle(Painter& p, const Row& row) {
    cairo_t* cr = p.cr;
    std::string kind = row.text("kind");
    Rgb c = row.color("color", kWhite);
    // The random shapes depend on the order of the draws as well as on the seed. Adding or moving
    // a range call changes the images of existing rows.
    Dice dice(static_cast<uint32_t>(row.number("seed", 1)));
    double W = p.w, H = p.h, cx = W / 2, cy = H / 2;
    if (kind == "flame") {
        // A soft tongue of fire, its root at the bottom of the image.
        double lean = dice.range(-0.35, 0.35);
        cairo_save(cr);
        cairo_new_path(cr);
        // The tongue becomes a clip and the gradient is painted through it. Clipping uses up the
        // path, and the restore at the end lifts the clip again.
        flamePath(p, cx, H * 0.96, W * 0.86, H * 0.9, lean);
        cairo_clip(cr);
        // The inner point sits lower than the centre of the outer circle, so the hot core stays
        // near the root and the colours stretch upwards. For a height of 100 the core is at 80 and
        // the outer circle is centred on 70.
        cairo_pattern_t* g = cairo_pattern_create_radial(cx, H * 0.8, 0, cx, H * 0.7, H * 0.75);
        cairo_pattern_add_color_stop_rgba(g, 0, 1, 0.98, 0.85, 1);
        cairo_pattern_add_color_stop_rgba(g, 0.25, 1, 0.85, 0.3, 0.95);
        cairo_pattern_add_color_stop_rgba(g, 0.6, 1, 0.45, 0.08, 0.75);
        cairo_pattern_add_color_stop_rgba(g, 1, 0.8, 0.1, 0.02, 0);
        cairo_set_source(cr, g);
        cairo_paint(cr);
        cairo_pattern_destroy(g);
        cairo_restore(cr);
    } else if (kind == "smoke") {
        for (int i = 0; i < 7; ++i) {
            double a = dice.range(0, 2 * M_PI), d = dice.range(0, W * 0.18);
            // A puff reaches at most 0.18W + 0.32W = 0.5W from the middle, just to the side edge,
            // so its soft rim is not cut on a square image. Raising either limit would clip it.
            // The dark smoke stays within 0.16W + 0.33W = 0.49W.
            double r = dice.range(W * 0.2, W * 0.32);
            radial(p, cx + d * std::cos(a), cy + d * std::sin(a), r,
                   {{0, c.withAlpha(0.35)}, {0.6, c.withAlpha(0.15)}, {1, c.withAlpha(0)}});
        }
    } else if (kind == "darksmoke") {
        for (int i = 0; i < 6; ++i) {
            double a = dice.range(0, 2 * M_PI), d = dice.range(0, W * 0.16);
            double r = dice.range(W * 0.22, W * 0.33);
            // Each puff gets its own share of ink, between 20 and 80 percent, so the cloud looks
            // uneven.
            Rgb shade = mix(c, kInk, dice.range(0.2, 0.8));
            radial(p, cx + d * std::cos(a), cy + d * std::sin(a), r,
                   {{0, shade.withAlpha(0.7)},
                    {0.55, shade.withAlpha(0.35)},
                    {1, shade.withAlpha(0)}});
        }
    } else if (kind == "fireball") {
        Rgb core = row.color("core", Rgb::hex("#fff4c2"));
        radial(p, cx, cy, W / 2,
               {{0, core},
                {0.3, c.withAlpha(0.95)},
                {0.7, c.darker(0.3).withAlpha(0.45)},
                {1, c.darker(0.5).withAlpha(0)}});
    } else if (kind == "flare") {
        radial(
            p, cx, cy, W / 2,
            {{0, kWhite}, {0.15, c.withAlpha(0.9)}, {0.5, c.withAlpha(0.25)}, {1, c.withAlpha(0)}});
        cairo_save(cr);
        // Adding the light brightens the places where the rays cross. The outer restore puts the
        // normal operator back.
        cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
        for (int i = 0; i < 4; ++i) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_rotate(cr, i * M_PI / 4);
            // A unit disc is squashed into a ray, and the inner save keeps the turns and scales
            // from piling up. On a 100 wide image the rays reach 50 from the middle; the upright
            // and level ones are 3 thick to either side, the diagonal ones 1.8.
            cairo_scale(cr, W / 2, W * (i % 2 ? 0.018 : 0.03));
            radial(p, 0, 0, 1, {{0, kWhite.withAlpha(0.9)}, {1, kWhite.withAlpha(0)}});
            cairo_restore(cr);
        }
        cairo_restore(cr);
    } else if (kind == "spark") {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        // The unit disc is stretched to the image's own proportions, so a long, flat row gives a
        // long, flat streak.
        cairo_scale(cr, W / 2, H / 2);
        radial(p, 0, 0, 1, {{0, kWhite}, {0.35, c.withAlpha(0.9)}, {1, c.withAlpha(0)}});
        cairo_restore(cr);
    } else if (kind == "sweat") {
        auto drop = [&] {
            // The outline starts and ends at the tip, half a pixel below the top edge. The control
            // points below the image do not pull the curve out of it: its lowest point is near
            // 0.93H.
            cairo_move_to(cr, cx, 0.5);
            cairo_curve_to(cr, cx + W * 0.45, H * 0.45, cx + W * 0.5, H * 0.7, cx + W * 0.5,
                           H * 0.72);
            cairo_curve_to(cr, cx + W * 0.5, H + 0.3, cx - W * 0.5, H + 0.3, cx - W * 0.5,
                           H * 0.72);
            cairo_curve_to(cr, cx - W * 0.5, H * 0.7, cx - W * 0.45, H * 0.45, cx, 0.5);
        };
        p.fillVertical(drop, c.lighter(0.5), c);
        p.fillFlat([&] { p.ellipse(cx - W * 0.15, H * 0.68, W * 0.12, H * 0.1); },
                   kWhite.withAlpha(0.9));
    } else if (kind == "star") {
        radial(p, cx, cy, W / 2, {{0, kWhite}, {0.4, c.withAlpha(0.8)}, {1, c.withAlpha(0)}});
    } else {
        throw RowError("unknown particle kind \"" + kind + "\"");
    }
}

/// Artwork sheets of the widget theme "theme_1", in cells of `cell` pixels, row by row:
/// widgets: field, field focused, key, key pressed, special key, special key pressed,
///          keyboard back, window frame; icons: shift, delete, ok, space, pages, cursor;
/// mask: one rounded square, white where a widget is drawn.
void widgetSheet(Painter& p, const Row& row) {
    cairo_t* cr = p.cr;
    std::string kind = row.text("kind");
    double cell = row.number("cell", 64);
    // The cell size must be positive and no larger than the image width, because cellAt divides by
    // this column count. With 64 pixel cells on a 256 wide sheet there are 4 columns, and index 5
    // lands at (64, 64).
    int cols = static_cast<int>(p.w / cell);
    auto cellAt = [&](int i, double& x, double& y) {
        x = (i % cols) * cell;
        y = (i / cols) * cell;
    };
    double r = cell * 0.18, m = 3;
    if (kind == "widgets") {
        Rgb key = Rgb::hex("#393939"), special = Rgb::hex("#2b2b2b");
        struct Face {
            Rgb fill, ink;
            double dy;
        };
        // A face's place in this list decides its cell, so the order has to match the layout given
        // above the function. The pressed faces are lighter and sit 1.5 lower.
        std::vector<Face> faces = {{kWhite, Rgb::hex("#9aa0a6"), 0},
                                   {kWhite, Rgb::hex("#2b6cb0"), 0},
                                   {key, kInk, 0},
                                   {key.lighter(0.25), kInk, 1.5},
                                   {special, kInk, 0},
                                   {special.lighter(0.3), kInk, 1.5},
                                   {Rgb::hex("#696969"), Rgb::hex("#595959"), 0},
                                   {Rgb::hex("#f4f4f4"), Rgb::hex("#595959"), 0}};
        for (size_t i = 0; i < faces.size(); ++i) {
            double x, y;
            cellAt(static_cast<int>(i), x, y);
            const Face& f = faces[i];
            // The height is 2 less than the width so that a pressed face can drop by 1.5 and still
            // keep its bottom margin. Index 6, the keyboard back, is left unshaded.
            p.shape([&] { p.roundRect(x + m, y + m + f.dy, cell - 2 * m, cell - 2 * m - 2, r); },
                    {.fill = f.fill, .outline = 2, .ink = f.ink, .shade = i == 6 ? 0 : 0.08});
        }
    } else if (kind == "icons") {
        const char* names[] = {"shift", "delete", "tick", "space", "pages"};
        for (int i = 0; i < 5; ++i) {
            double x, y;
            cellAt(i, x, y);
            drawIcon(p, names[i], x + cell / 2, y + cell / 2, cell * 0.6);
        }
        double x, y;
        // The cursor is a plain bar rather than a named icon, so it is placed in the sixth cell by
        // hand.
        cellAt(5, x, y);
        p.fillFlat(
            [&] { cairo_rectangle(cr, x + cell * 0.3, y + cell * 0.72, cell * 0.4, cell * 0.08); },
            kInk);
    } else if (kind == "mask") {
        // The mask fills the whole image rather than one cell; "cell" matters here just for the
        // corner radius, 11.5 for a cell of 64.
        p.fillFlat([&] { p.roundRect(m, m, p.w - 2 * m, p.h - 2 * m, r); }, kWhite);
    } else {
        throw RowError("unknown sheet kind \"" + kind + "\"");
    }
}

}  // namespace

std::vector<RecipeEntry> effectRecipes() {
    return {{"particle", particle}, {"widgetsheet", widgetSheet}};
}

}  // namespace artgen
