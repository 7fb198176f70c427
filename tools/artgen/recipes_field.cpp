// The goal, balls, coins, shadows and the small things on the pitch.
#include "parts.h"
#include "recipes.h"

#include <cmath>
#include <sstream>

namespace artgen {

namespace {

/// The goal seen from the side: front post on the left, the net running back to its right edge.
void goal(Painter& p, const Row& row) {
    cairo_t* cr = p.cr;
    Rgb post = row.color("post", kWhite), net = row.color("net", kWhite);
    double W = p.w, H = p.h;
    // Front post under the crossbar's round end (x 23..49), back bar on the right edge (156..164).
    double fx = W * 0.22, bx = W - 4, topF = H * 0.022, topB = H * 0.064, foot = H - 4;
    // The same outline serves for the faint fill and for the clip of the mesh. Its two middle
    // points on the top edge follow the slope of the crossbar.
    auto netArea = [&] {
        p.polygon({{fx, topF},
                   {fx + (bx - fx) * 0.32, topF + (topB - topF) * 0.3},
                   {fx + (bx - fx) * 0.61, topF + (topB - topF) * 0.7},
                   {bx, topB},
                   {bx, foot},
                   {fx, foot}});
    };
    p.fillFlat(netArea, net.withAlpha(0.13));
    cairo_save(cr);
    cairo_new_path(cr);
    netArea();
    cairo_clip(cr);
    cairo_set_line_width(cr, 1.3);
    p.setColor(net.withAlpha(0.6));
    // Two families of slanted lines cross to form the mesh. A line leans 0.55H sideways on its way
    // down, so the loop starts left of the image to cover the left corner too. They share one
    // stroke, which keeps the crossings from turning more opaque than the threads.
    for (double d = -H; d < W + H; d += 13) {
        cairo_move_to(cr, d, 0);
        cairo_line_to(cr, d + H * 0.55, H);
        cairo_move_to(cr, d + H * 0.55, 0);
        cairo_line_to(cr, d, H);
    }
    cairo_stroke(cr);
    // The clip must be lifted before the frame is drawn, since the poles are wider than the net's
    // edge.
    cairo_restore(cr);
    double tube = std::max(6.0, W * 0.055);
    ShapeDef frame{.fill = post, .outline = 2.5, .shade = 0.2};
    // A pole is three strokes over one line: ink, colour, and a thin darker strip. The strip is
    // moved sideways along x, so it shades the right side of an upright pole and on the ground bar
    // just shifts along its length.
    auto pole = [&](double x0, double y0, double x1, double y1, double width) {
        p.stroke(
            [&] {
                cairo_move_to(cr, x0, y0);
                cairo_line_to(cr, x1, y1);
            },
            width + 5, kInk);
        p.stroke(
            [&] {
                cairo_move_to(cr, x0, y0);
                cairo_line_to(cr, x1, y1);
            },
            width, post);
        p.stroke(
            [&] {
                cairo_move_to(cr, x0 + width * 0.18, y0);
                cairo_line_to(cr, x1 + width * 0.18, y1);
            },
            width * 0.25, post.darker(0.18));
    };
    // The frame is drawn from back to front, so the crossbar covers the top of the back pole and
    // the front post covers the near ends of both bars. The round cap then hides the joint at the
    // top.
    pole(fx, foot - 1, bx, foot - 1, tube * 0.5);  // bar on the ground
    pole(bx, topB, bx, foot - 2, 8);               // back of the net
    p.stroke(
        [&] {
            // The curve ends exactly where the back pole begins. Both strokes need the same
            // points, otherwise the ink edge becomes uneven.
            cairo_move_to(cr, fx, topF + 2);
            cairo_curve_to(cr, fx + 50, topF + 4, bx - 60, topB - 8, bx, topB);
        },
        tube + 5, kInk);
    p.stroke(
        [&] {
            cairo_move_to(cr, fx, topF + 2);
            cairo_curve_to(cr, fx + 50, topF + 4, bx - 60, topB - 8, bx, topB);
        },
        tube, post);
    pole(fx, topF + 4, fx, foot - 2, tube * 1.3);  // front post
    p.shape([&] { p.circle(fx, topF + 5, tube * 0.95); }, frame);
    p.fillFlat([&] { p.circle(fx - tube * 0.3, topF + 2, tube * 0.3); }, kWhite.withAlpha(0.8));
}

void ball(Painter& p, const Row& row) {
    BallLook look = ballLookFrom(row.text("look", "classic"));
    double r = std::min(p.w, p.h) / 2;
    if (row.number("halo", 0) > 0) {
        // The glow uses the full radius before the ball shrinks to 78 percent, which leaves room
        // for it to show around the ball.
        p.glow(p.w / 2, p.h / 2, r, Rgb::hex("#fff3a0").withAlpha(0.8));
        r *= 0.78;
    }
    if (row.number("rim", 0) > 0) {
        // A light ring outside the ink outline: the small icon then stands out on a dark night
        // sky as well as on a pale day sky and its clouds.
        const double rim = row.number("rim", 0);
        p.fillFlat([&] { p.circle(p.w / 2, p.h / 2, r); }, kWhite);
        // The rim comes off whatever radius the halo has left, and must stay smaller than it. On a
        // 100 pixel image with a halo and a rim of 3, the white disc has radius 39 and the ball
        // 36.
        r -= rim;
    }
    drawBall(p, p.w / 2, p.h / 2, r, look);
}

void coin(Painter& p, const Row& row) {
    int stack = static_cast<int>(row.number("stack", 1));
    // Zero and negative stacks also give the single coin.
    if (stack <= 1) {
        drawCoin(p, p.w / 2, p.h / 2, std::min(p.w, p.h) / 2);
        return;
    }
    double r = p.w * 0.34;
    for (int i = 0; i < stack; ++i) {
        // The flat coins zigzag between 0.38 and 0.62 of the width and climb by 0.42r. That is
        // less than their half height of 0.45r, so each later coin overlaps the one beneath it. On
        // a 100 wide image r is 34 and the step is 14.3.
        double cx = p.w * (0.38 + 0.24 * (i % 2)), cy = p.h - r - 1 - i * r * 0.42;
        p.shape([&] { p.ellipse(cx, cy, r, r * 0.45); },
                {.fill = Rgb::hex("#ffc83a"), .outline = 2, .shade = 0.35});
    }
    // The upright coin has a fixed place whatever the stack, and being drawn last it covers the
    // coins that climb behind it.
    drawCoin(p, p.w * 0.5, p.h * 0.36, r);
}

void shadow(Painter& p, const Row& row) {
    double alpha = row.number("alpha", 0.45);
    cairo_t* cr = p.cr;
    cairo_save(cr);
    cairo_translate(cr, p.w / 2, p.h / 2);
    // Scaling a unit circle to the half sizes makes the gradient an ellipse that fills the image
    // and fades to nothing at its edge. With the default alpha of 0.45 it is still 0.34 at six
    // tenths of the way out.
    cairo_scale(cr, p.w / 2, p.h / 2);
    cairo_pattern_t* g = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    cairo_pattern_add_color_stop_rgba(g, 0, 0.05, 0.08, 0.05, alpha);
    cairo_pattern_add_color_stop_rgba(g, 0.6, 0.05, 0.08, 0.05, alpha * 0.75);
    cairo_pattern_add_color_stop_rgba(g, 1, 0.05, 0.08, 0.05, 0);
    cairo_set_source(cr, g);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_restore(cr);
}

/// The tee a ball rests on; its outline follows the cup and stem of its body.
void pin(Painter& p, const Row& row) {
    Rgb c = row.color("color", Rgb::hex("#e63946"));
    // The cup takes 5 parts in 27 of the height, so a pin 27 tall has a cup 5 deep.
    double W = p.w, H = p.h, cup = H * 5.0 / 27;
    ShapeDef def{.fill = c, .outline = 1.1, .shade = 0.3};
    // The stem starts slightly above the cup's lower edge and is drawn first, so the cup covers
    // its rounded top. The cup narrows to the same 0.22W and 0.78W as the stem, which makes the
    // sides meet.
    p.shape([&] { p.roundRect(W * 0.22, cup - 0.5, W * 0.56, H - cup - 0.2, 1.6); }, def);
    p.fillFlat([&] { cairo_rectangle(p.cr, W * 0.26, H * 0.5, W * 0.48, H * 0.12); },
               kWhite.withAlpha(0.85));
    p.shape(
        [&] {
            p.polygon({{0.7, 0.7}, {W - 0.7, 0.7}, {W * 0.78, cup + 0.3}, {W * 0.22, cup + 0.3}});
        },
        def);
}

void stone(Painter& p, const Row& row) {
    Rgb c = row.color("color", Rgb::hex("#8d99ae"));
    double W = p.w, H = p.h;
    p.shape(
        [&] {
            // The corners stay a little more than a pixel inside the image so that the outline is
            // not cut at the edges.
            p.polygon({{1.5, H - 1.2},
                       {1.2, H * 0.55},
                       {W * 0.25, H * 0.2},
                       {W * 0.55, 1.2},
                       {W * 0.85, H * 0.25},
                       {W - 1.2, H * 0.6},
                       {W - 1.5, H - 1.2}});
        },
        {.fill = c, .outline = 1.4, .shade = 0.35});
    p.fillFlat([&] { p.ellipse(W * 0.45, H * 0.35, W * 0.16, H * 0.12); }, kWhite.withAlpha(0.45));
}

/// Marks under a jumping goalie: kick-off lines (form 1) or puffs of dust (form 2).
void jumpSign(Painter& p, const Row& row) {
    cairo_t* cr = p.cr;
    Rgb c = row.color("color", kWhite);
    Rgb ink = row.color("ink", kInk);
    int form = static_cast<int>(row.number("form", 1));
    double W = p.w, H = p.h;
    // Any form other than 1 gives the dust puffs; no value is refused.
    if (form == 1) {
        auto lines = [&] {
            for (int i = -2; i <= 2; ++i) {
                if (i == 0) continue;
                // Minus 90 degrees points up, since y grows downwards. Leaving out the middle line
                // gives -146, -118, -62 and -34 degrees, two lines on either side of a gap.
                double a = (-90 + i * 28) * M_PI / 180;
                double x0 = W / 2 + std::cos(a) * H * 0.35, y0 = H - 3 + std::sin(a) * H * 0.35;
                double x1 = W / 2 + std::cos(a) * H * 0.95, y1 = H - 3 + std::sin(a) * H * 0.95;
                // The tips are moved outwards more than the roots, which widens the fan. For i = 2
                // the root moves by 12 and the tip by 20.
                cairo_move_to(cr, x0 + i * 6, y0);
                cairo_line_to(cr, x1 + i * 10, y1);
            }
        };
        p.stroke(lines, 6.5, ink);
        p.stroke(lines, 3.5, c);
    } else {
        for (int i = 0; i < 4; ++i) {
            // The two inner puffs are larger than the outer ones. Placing the centre at H - r - 2
            // makes them all rest on the same ground line, 2 above the bottom edge.
            double x = W * (0.16 + 0.22 * i), r = H * (i == 1 || i == 2 ? 0.3 : 0.22);
            p.shape([&] { p.circle(x, H - r - 2, r); },
                    {.fill = c, .outline = 2, .ink = ink, .shade = 0.15});
        }
    }
}

/// The sign on the grass under a hovering ball: two chevrons pointing up.
void jumpArrow(Painter& p, const Row& row) {
    Rgb c = row.color("color");
    double W = p.w, H = p.h;
    for (int i = 0; i < 2; ++i) {
        // The chevrons start at 0.12H and 0.54H. In the middle the first ends at 0.32H, so a gap
        // of 0.22H separates them there.
        double y = H * (0.12 + 0.42 * i);
        p.shape(
            [&] {
                p.polygon({{W / 2, y},
                           {W - 2, y + H * 0.34},
                           {W - 2, y + H * 0.5},
                           {W / 2, y + H * 0.2},
                           {2, y + H * 0.5},
                           {2, y + H * 0.34}});
            },
            {.fill = c, .outline = 2, .shade = 0.2});
    }
}

/// Target arrows beside the goal: green with a tick, red with a cross, so they differ in shape.
void targetArrow(Painter& p, const Row& row) {
    Rgb c = row.color("color");
    std::string mark = row.text("mark");
    // The outline width doubles as the margin of the tips, so a thicker outline moves the tips
    // inwards by itself.
    double W = p.w, H = p.h, ow = 2.5;
    p.shape(
        [&] {
            p.polygon({{ow, H * 0.28},
                       {W * 0.56, H * 0.28},
                       {W * 0.56, ow},
                       {W - ow, H / 2},
                       {W * 0.56, H - ow},
                       {W * 0.56, H * 0.72},
                       {ow, H * 0.72}});
        },
        {.fill = c, .outline = ow, .shade = 0.25, .gloss = 0.25});
    // The icon is taller (0.56H) than the shaft (0.44H) and sits close to where the head widens.
    // Colour and mark are independent parameters, so it is up to the row to pair them.
    drawIcon(p, mark, W * 0.5, H / 2, H * 0.56);
}

}  // namespace

// These are the names that manifest rows use to pick a routine, so they have to stay as the
// manifest spells them.
std::vector<RecipeEntry> fieldRecipes() {
    return {{"goal", goal},
            {"ball", ball},
            {"coin", coin},
            {"shadow", shadow},
            {"pin", pin},
            {"stone", stone},
            {"jumpsign", jumpSign},
            {"jumparrow", jumpArrow},
            {"targetarrow", targetArrow}};
}

}  // namespace artgen
