// Full-screen backgrounds (pitch, winter pitch, title, shop) and the advertising boards.
#include "parts.h"
#include "recipes.h"

#include <cmath>
#include <sstream>

namespace artgen {

namespace {

// Backgrounds are drawn in canvas units: the 960 x 540 canvas sits in the middle of the image.
struct Frame {
    double ox, oy;                    // canvas origin inside the image
    double left, top, right, bottom;  // image edges in canvas units
};

// Shifts the cairo origin to the canvas corner, so later drawing can use canvas coordinates. It
// must run once per image, because a second call would add the offset again. For a 1280 x 540
// image, ox is 160, so left is -160 and right is 1120, while top and bottom stay 0 and 540.
Frame canvasFrame(Painter& p) {
    Frame f{(p.w - 960) / 2, (p.h - 540) / 2, 0, 0, 0, 0};
    f.left = -f.ox;
    f.top = -f.oy;
    f.right = 960 + f.ox;
    f.bottom = 540 + f.oy;
    cairo_translate(p.cr, f.ox, f.oy);
    return f;
}

// Stops run from 0 at y0 to 1 at y1. Cairo extends the end colours past both limits, so a path
// taller than the gradient is still painted throughout. The new path discards leftover points, and
// the pattern can be released after the fill because the context holds its own reference while it
// is the source.
void linearFill(Painter& p, double y0, double y1, const std::vector<std::pair<double, Rgb>>& stops,
                const PathFn& path) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, y0, 0, y1);
    for (auto& [t, c] : stops) cairo_pattern_add_color_stop_rgba(g, t, c.r, c.g, c.b, c.a);
    cairo_new_path(p.cr);
    path();
    cairo_set_source(p.cr, g);
    cairo_fill(p.cr);
    cairo_pattern_destroy(g);
}

// The four shapes go in as one path with one alpha, rather than as separate translucent fills that
// would show their overlaps.
void cloud(Painter& p, double x, double y, double s, double alpha) {
    p.fillFlat(
        [&] {
            p.ellipse(x, y, 60 * s, 18 * s);
            p.circle(x - 22 * s, y - 10 * s, 20 * s);
            p.circle(x + 8 * s, y - 20 * s, 26 * s);
            p.circle(x + 34 * s, y - 6 * s, 17 * s);
        },
        kWhite.withAlpha(alpha));
}

// Colours for drawStand. The seats list gives one colour per block and is indexed modulo its size,
// so it must not be empty. background fills this struct by position, so reordering the fields
// would silently swap colours.
struct StandLook {
    Rgb back, step, stepTop, aisle;
    std::vector<Rgb> seats;
    bool snow = false;
};

/// Rows of seats behind the boards, where the crowd stands.
void drawStand(Painter& p, const Frame& f, const StandLook& look) {
    cairo_t* cr = p.cr;
    p.fillFlat([&] { cairo_rectangle(cr, f.left, 84, f.right - f.left, 190); }, look.back);
    // Six rows of 28 units run from 98 to 266, inside the backing that covers 84 to 274.
    const double top = 98, rowH = 28;
    for (int row = 0; row < 6; ++row) {
        double y = top + row * rowH;
        // Concrete step in front of each row of seats.
        p.fillFlat([&] { cairo_rectangle(cr, f.left, y + rowH - 8, f.right - f.left, 8); },
                   look.step);
        p.fillFlat([&] { cairo_rectangle(cr, f.left, y + rowH - 8, f.right - f.left, 2); },
                   look.stepTop);
        for (double x = f.left - 10; x < f.right + 10; x += 20) {
            // Blocks are 240 units wide. Adding 2000 keeps the block number and remainder from
            // going negative for x down to -2000; a negative block would break the unsigned index
            // below. With f.left at 0 the first x is -10, giving 1990, so block 8 at remainder 70.
            int block = static_cast<int>(std::floor((x + 2000) / 240));
            double inBlock = std::fmod(x + 2000, 240);
            if (inBlock < 26) continue;  // aisle
            Rgb seat = look.seats[block % look.seats.size()];
            p.shape([&] { p.roundRect(x + 2, y + 4, 15, rowH - 12, 4); },
                    {.fill = seat, .outline = 1.2, .ink = seat.darker(0.55), .shade = 0.3});
            if (look.snow)
                p.fillFlat([&] { p.roundRect(x + 1, y + 2, 17, 5, 2.5); }, Rgb::hex("#f4f9ff"));
        }
    }
    // A second pass lays the aisles over the finished rows. Since 240 is a multiple of the 20-unit
    // step, exactly one column in each full block has a remainder below 20, so each aisle is drawn
    // once.
    for (double x = f.left - 10; x < f.right + 10; x += 20) {
        double inBlock = std::fmod(x + 2000, 240);
        if (inBlock >= 20) continue;
        p.fillFlat([&] { cairo_rectangle(cr, x + 2, top, 22, rowH * 6); }, look.aisle);
        // Twelve edges 14 units apart span the same 168 units as the six rows, which gives two
        // stairs per row of seats.
        for (int s = 0; s < 12; ++s)
            p.fillFlat([&] { cairo_rectangle(cr, x + 2, top + s * 14 + 12, 22, 2); },
                       look.aisle.darker(0.25));
    }
    // Shade under the roof, strongest at the top rows.
    linearFill(p, 84, 240, {{0, kInk.withAlpha(0.55)}, {1, kInk.withAlpha(0)}},
               [&] { cairo_rectangle(cr, f.left, 84, f.right - f.left, 190); });
}

// Call this after drawStand: the fascia covers 70 to 94 and so hides the stand's top edge at 84.
// The floodlights come first so that the fascia crosses in front of their masts.
void drawRoof(Painter& p, const Frame& f, const Rgb& fascia, bool snow) {
    cairo_t* cr = p.cr;
    // Floodlights stand beyond the canvas edges: seen only on screens wider than 16:9.
    for (double mx : {-110.0, 1070.0}) {
        p.shape([&] { cairo_rectangle(cr, mx - 5, f.top - 20, 10, 120); },
                {.fill = Rgb::hex("#8d99ae"), .outline = 2, .shade = 0.3});
        p.shape([&] { p.roundRect(mx - 46, 4, 92, 40, 6); },
                {.fill = Rgb::hex("#5c677d"), .outline = 3, .shade = 0.3});
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 2; ++j)
                p.shape([&] { p.circle(mx - 33 + i * 22, 15 + j * 18, 7); },
                        {.fill = Rgb::hex("#fffbe0"), .outline = 1.5, .shade = 0.1});
    }
    // The band runs 10 units past both image edges, which keeps its side outlines out of view.
    p.shape([&] { cairo_rectangle(cr, f.left - 10, 70, f.right - f.left + 20, 24); },
            {.fill = fascia, .outline = 3, .shade = 0.35});
    for (double x = f.left; x < f.right; x += 80)
        p.fillFlat([&] { cairo_rectangle(cr, x, 76, 40, 4); }, kWhite.withAlpha(0.25));
    if (snow) {
        p.fillFlat(
            [&] {
                // Snow lip as one closed shape: humps 30 units wide form the upper edge, and the
                // straight lower edge at 78 overlaps the fascia, whose top is at 70, so no gap
                // shows between them.
                cairo_move_to(cr, f.left - 10, 74);
                for (double x = f.left - 10; x <= f.right + 10; x += 30)
                    cairo_curve_to(cr, x + 8, 60, x + 22, 60, x + 30, 72);
                cairo_line_to(cr, f.right + 10, 78);
                cairo_line_to(cr, f.left - 10, 78);
                cairo_close_path(cr);
            },
            Rgb::hex("#f4f9ff"));
    }
}

/// Mown stripes that widen towards the viewer, centred on the middle of the canvas.
void drawGrass(Painter& p, const Frame& f, double top, const Rgb& a, const Rgb& b) {
    cairo_t* cr = p.cr;
    p.fillFlat([&] { cairo_rectangle(cr, f.left, top, f.right - f.left, f.bottom - top); }, a);
    double bottom = f.bottom;
    // Every second stripe is painted in b and the gaps keep the base colour a. Stripes are 70 wide
    // at the top and 118 at the bottom, which gives the perspective. At the top they reach from
    // -360 to 1390; beyond that, only a shows.
    for (int i = -12; i <= 12; i += 2) {
        double t0 = 480 + i * 70, t1 = 480 + (i + 1) * 70;
        double b0 = 480 + i * 118, b1 = 480 + (i + 1) * 118;
        p.fillFlat([&] { p.polygon({{t0, top}, {t1, top}, {b1, bottom}, {b0, bottom}}); }, b);
    }
    // Tufts: short strokes a shade lighter or darker, denser towards the viewer.
    Dice dice(0x5eed);
    for (int i = 0; i < 2600; ++i) {
        double x = dice.range(f.left, f.right), t = dice.next();
        // The square root pushes tufts downwards: t = 0.25 already lands halfway, so only about a
        // quarter fall in the upper half. The same t sets length and stroke width, so nearer tufts
        // are also bigger. The 6-unit margin keeps the short strokes at the far edge from poking
        // above the grass.
        double y = top + 6 + (bottom - top - 6) * std::sqrt(t);
        double len = 2 + 4 * t;
        Rgb c = dice.next() < 0.5 ? a.lighter(0.14) : a.darker(0.12);
        p.stroke(
            [&] {
                cairo_move_to(cr, x, y);
                cairo_line_to(cr, x + dice.range(-1.5, 1.5), y - len);
            },
            1 + t, c.withAlpha(0.55));
    }
    linearFill(p, top, bottom,
               {{0, kInk.withAlpha(0.18)},
                {0.25, kInk.withAlpha(0)},
                {0.8, kWhite.withAlpha(0.04)},
                {1, kInk.withAlpha(0.22)}},
               [&] { cairo_rectangle(cr, f.left, top, f.right - f.left, bottom - top); });
}

// Paints strictly back to front, since each layer relies on later ones to cover its edges.
// canvasFrame comes before any drawing because every coordinate here is in canvas units. A style
// other than pitch, snow, title or shop ends in a RowError.
void background(Painter& p, const Row& row) {
    cairo_t* cr = p.cr;
    std::string style = row.text("style");
    Frame f = canvasFrame(p);
    Dice dice(hashName(row.file));
    auto whole = [&] { cairo_rectangle(cr, f.left, f.top, f.right - f.left, f.bottom - f.top); };
    if (style == "pitch" || style == "snow") {
        bool snow = style == "snow";
        if (snow) {
            // The gradient ends at 120 but the path is the whole image, so its last colour also
            // fills the strip from 274 to 325 that neither the stand nor the grass paints.
            linearFill(p, f.top, 120, {{0, Rgb::hex("#0a1434")}, {1, Rgb::hex("#2d4f8a")}}, whole);
            // Stars may fall as low as 80; the roof fascia, starting at 70, later covers the
            // lowest ones.
            for (int i = 0; i < 90; ++i) {
                double x = dice.range(f.left, f.right), y = dice.range(f.top, 80);
                double r = dice.range(0.6, 1.8);
                p.fillFlat([&] { p.circle(x, y, r); }, kWhite.withAlpha(dice.range(0.4, 0.9)));
            }
            p.glow(760, 10, 70, Rgb::hex("#fff6d0").withAlpha(0.4));
            p.shape([&] { p.circle(760, 10, 24); },
                    {.fill = Rgb::hex("#fff6d6"), .outline = 0, .shade = 0.1});
        } else {
            linearFill(p, f.top, 110, {{0, Rgb::hex("#3f9be0")}, {1, Rgb::hex("#bfe6ff")}}, whole);
            cloud(p, 180, 20, 1.1, 0.85);
            cloud(p, 610, 40, 0.8, 0.7);
            // This cloud and the next are centred outside the 960-unit canvas, so wider images
            // also have clouds in their side margins.
            cloud(p, 1010, 0, 1.0, 0.8);
            cloud(p, -90, 50, 0.9, 0.75);
        }
        // Seat colours repeat on purpose: a colour listed several times is given to more blocks as
        // drawStand cycles through the list.
        drawStand(p, f,
                  snow ? StandLook{Rgb::hex("#1f2d4d"),
                                   Rgb::hex("#b9c6d8"),
                                   Rgb::hex("#f4f9ff"),
                                   Rgb::hex("#8b9bb4"),
                                   {Rgb::hex("#3557a6"), Rgb::hex("#2f4a8a"), Rgb::hex("#c0392b"),
                                    Rgb::hex("#3557a6")},
                                   true}
                       : StandLook{Rgb::hex("#2a3350"),
                                   Rgb::hex("#9aa5b8"),
                                   Rgb::hex("#d6dde8"),
                                   Rgb::hex("#7d889c"),
                                   {Rgb::hex("#1f6fd1"), Rgb::hex("#f4c20d"), Rgb::hex("#1f6fd1"),
                                    Rgb::hex("#e63946"), Rgb::hex("#1f6fd1"), Rgb::hex("#2bb673")},
                                   false});
        drawRoof(p, f, snow ? Rgb::hex("#34466b") : Rgb::hex("#3b4a6b"), snow);
        if (snow) {
            drawGrass(p, f, 325, Rgb::hex("#e8f1fb"), Rgb::hex("#d6e4f3"));
            for (int i = 0; i < 160; ++i) {
                double x = dice.range(f.left, f.right), y = dice.range(345, f.bottom);
                p.fillFlat([&] { p.circle(x, y, dice.range(0.7, 1.6)); },
                           kWhite.withAlpha(dice.range(0.5, 1)));
            }
            // Drifts piled against the foot of the boards.
            p.fillFlat(
                [&] {
                    // Humps 90 units wide start and end at 350 and rise to about 336. The last may
                    // run past the right edge, which is harmless because it lies outside the
                    // image. Painted last, the drifts cover the snow specks and the far edge of
                    // the grass.
                    cairo_move_to(cr, f.left, 350);
                    for (double x = f.left; x < f.right; x += 90)
                        cairo_curve_to(cr, x + 20, 330, x + 60, 334, x + 90, 350);
                    cairo_line_to(cr, f.right, 360);
                    cairo_line_to(cr, f.left, 360);
                    cairo_close_path(cr);
                },
                kWhite);
        } else {
            drawGrass(p, f, 325, Rgb::hex("#3fa63a"), Rgb::hex("#4dbb45"));
            p.fillFlat([&] { cairo_rectangle(cr, f.left, 352, f.right - f.left, 3); },
                       kWhite.withAlpha(0.6));
        }
    } else if (style == "title") {
        cairo_pattern_t* g = cairo_pattern_create_radial(480, 290, 20, 480, 290, 760);
        cairo_pattern_add_color_stop_rgb(g, 0, 0.36, 0.75, 1.0);
        cairo_pattern_add_color_stop_rgb(g, 0.5, 0.10, 0.38, 0.80);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.04, 0.12, 0.36);
        cairo_new_path(cr);
        whole();
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
        // The circle is cut into 28 sectors of about 12.9 degrees and every second one is filled,
        // leaving 14 rays. The 1500-unit length puts their outer ends beyond the image; from this
        // centre the farthest corner of a 960 x 540 image is only about 561 away.
        for (int i = 0; i < 28; i += 2) {
            double a0 = i * M_PI / 14, a1 = (i + 1) * M_PI / 14;
            p.fillFlat(
                [&] {
                    cairo_move_to(cr, 480, 290);
                    cairo_line_to(cr, 480 + 1500 * std::cos(a0), 290 + 1500 * std::sin(a0));
                    cairo_line_to(cr, 480 + 1500 * std::cos(a1), 290 + 1500 * std::sin(a1));
                    cairo_close_path(cr);
                },
                kWhite.withAlpha(0.07));
        }
        for (int i = 0; i < 40; ++i) {
            double x = dice.range(f.left, f.right), y = dice.range(f.top, 420);
            double s = dice.range(2, 5);
            p.fillFlat([&] { p.star(x, y, s, s * 0.35, 4, 0); }, kWhite.withAlpha(0.6));
        }
        // A stadium on the horizon: the bowl full of tiny spectators and two floodlights.
        Rgb night = Rgb::hex("#0d2a66");
        // The rim curves from 392 at the sides to about 368 in the middle. The flat base at 470 is
        // later hidden by the hill.
        auto bowl = [&] {
            cairo_move_to(cr, f.left, 470);
            cairo_line_to(cr, f.left, 392);
            cairo_curve_to(cr, 150, 360, 810, 360, f.right, 392);
            cairo_line_to(cr, f.right, 470);
            cairo_close_path(cr);
        };
        p.fillVertical(bowl, night.lighter(0.1), night.darker(0.3));
        const Rgb flashes[] = {kWhite, Rgb::hex("#ffe066"), Rgb::hex("#ff8fab"),
                               Rgb::hex("#8ee8ff")};
        // Each row starts at its y modulo 11, so the dots do not line up in columns: the rows at
        // 388, 396 and 404 are shifted by 3, 0 and 8.
        for (double y = 388; y < 466; y += 8)
            for (double x = f.left + std::fmod(y, 11); x < f.right; x += 11) {
                // Skips dots too close to the curved rim. In the middle the limit is 404, so the
                // rows at 388 and 396 stay empty; 400 units to either side it has dropped to about
                // 392.6 and the row at 396 appears.
                if (y < 392 - (x - 480) * (x - 480) / 14000.0 + 12) continue;
                // The upper bound stays below 4 so that truncation yields an index from 0 to 3,
                // matching the four colours.
                Rgb c = flashes[static_cast<int>(dice.range(0, 3.99))];
                p.fillFlat([&] { p.circle(x, y, 1.7); }, c.withAlpha(dice.range(0.25, 0.7)));
            }
        for (double mx : {70.0, 890.0}) {
            p.fillFlat([&] { cairo_rectangle(cr, mx - 4, 170, 8, 230); }, night.lighter(0.15));
            // The glow goes over the mast but under the housing and lamps, so it does not wash
            // them out.
            p.glow(mx, 150, 120, Rgb::hex("#fff6c8").withAlpha(0.35));
            p.shape([&] { p.roundRect(mx - 38, 134, 76, 34, 6); },
                    {.fill = night.lighter(0.2), .outline = 0, .shade = 0.2});
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 2; ++j)
                    p.fillFlat([&] { p.circle(mx - 27 + i * 18, 143 + j * 16, 6); },
                               Rgb::hex("#fffbe6"));
        }
        // The pitch the title striker stands on.
        auto hill = [&] {
            cairo_move_to(cr, f.left, 470);
            cairo_curve_to(cr, 200, 430, 760, 430, f.right, 470);
            cairo_line_to(cr, f.right, f.bottom);
            cairo_line_to(cr, f.left, f.bottom);
            cairo_close_path(cr);
        };
        p.shape(hill, {.fill = Rgb::hex("#43b13c"), .outline = 4, .shade = 0.2});
        // The stripes start at 430, above the crest at about 440, and spread past the sides, so
        // the clip trims them to the hill. The save and restore pair stops that clip from
        // affecting anything drawn afterwards.
        cairo_save(cr);
        cairo_new_path(cr);
        hill();
        cairo_clip(cr);
        for (int i = -10; i <= 10; i += 2)
            p.fillFlat(
                [&] {
                    p.polygon({{480.0 + i * 60, 430},
                               {480.0 + (i + 1) * 60, 430},
                               {480.0 + (i + 1) * 110, f.bottom},
                               {480.0 + i * 110, f.bottom}});
                },
                Rgb::hex("#52c447"));
        cairo_restore(cr);
    } else if (style == "shop") {
        linearFill(p, f.top, f.bottom,
                   {{0, Rgb::hex("#6a2fa0")}, {0.6, Rgb::hex("#3b1670")}, {1, Rgb::hex("#1e0b3d")}},
                   whole);
        // Each band moves 700 units right on its way down, so the first must start well left of
        // the image. At a height of 540, a band has moved about 590 by y = 455, which puts the
        // first at f.left - 10 where the floor begins.
        for (double x = f.left - 600; x < f.right; x += 70)
            p.fillFlat(
                [&] {
                    p.polygon({{x, f.top},
                               {x + 30, f.top},
                               {x + 30 + 700, f.bottom},
                               {x + 700, f.bottom}});
                },
                kWhite.withAlpha(0.035));
        // Light cones widen from 40 to 240 units. Their centres are 264 apart, so neighbours stay
        // 24 apart even at the base. They end at 470, and the floor painted next covers the part
        // below 455.
        for (double sx : {83.0, 347.0, 611.0, 875.0})
            p.fillFlat(
                [&] {
                    p.polygon(
                        {{sx - 20, f.top}, {sx + 20, f.top}, {sx + 120, 470}, {sx - 120, 470}});
                },
                Rgb::hex("#fff3c4").withAlpha(0.06));
        p.fillVertical([&] { cairo_rectangle(cr, f.left, 455, f.right - f.left, f.bottom - 455); },
                       Rgb::hex("#2a0f52"), Rgb::hex("#12052a"));
        p.fillFlat([&] { cairo_rectangle(cr, f.left, 455, f.right - f.left, 3); },
                   Rgb::hex("#b58cff").withAlpha(0.5));
    } else {
        throw RowError("unknown background style \"" + style + "\"");
    }
}

struct BoardPanel {
    std::string word;
    Rgb bg, fg;
};

// Panels are separated by '|' and each reads word/#bg/#fg. Order is kept, and the result is never
// empty because text without panels throws. A trailing '|' adds nothing, but an empty panel
// between two bars is an error.
std::vector<BoardPanel> parsePanels(const std::string& text) {
    std::vector<BoardPanel> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, '|')) {
        // The first and last slash delimit the parts, so the word cannot contain one. In
        // "GOAL/#ff0000/#ffffff", a is 4 and b is 12, giving "GOAL", "#ff0000" and "#ffffff". With
        // no slash or just one, a colour is missing and the panel is rejected.
        size_t a = item.find('/'), b = item.rfind('/');
        if (a == std::string::npos || a == b)
            throw RowError("panel \"" + item + "\" needs word/#bg/#fg");
        out.push_back({item.substr(0, a), Rgb::hex(item.substr(a + 1, b - a - 1)),
                       Rgb::hex(item.substr(b + 1))});
    }
    if (out.empty()) throw RowError("no panels");
    return out;
}

/// The advertising boards behind the pitch: a row of lit panels on a dark rail.
void boards(Painter& p, const Row& row) {
    cairo_t* cr = p.cr;
    std::vector<BoardPanel> panels = parsePanels(row.text("panels"));
    bool snow = row.number("snow", 0) != 0;
    // n is a double so the width is not truncated, and parsePanels guarantees it is at least 1.
    // With a width of 1200 and four panels, pw is 300; each board is 294 wide and the second
    // starts at 303.
    double n = panels.size(), pw = p.w / n;
    double top = snow ? 12 : 6, railY = p.h - 16;
    p.shape([&] { cairo_rectangle(cr, -4, railY, p.w + 8, 14); },
            {.fill = Rgb::hex("#2b2d42"), .outline = 2.5, .shade = 0.3});
    for (size_t i = 0; i < panels.size(); ++i) {
        const BoardPanel& b = panels[i];
        // The extra 2 units make each board overlap the rail, which is already painted, so no gap
        // opens between them.
        double x = i * pw + 3, bw = pw - 6, bh = railY - top + 2;
        Rgb bg = snow ? mix(b.bg, Rgb::hex("#dfe9f7"), 0.12) : b.bg;
        p.shape([&] { p.roundRect(x, top, bw, bh, 5); },
                {.fill = bg, .outline = 3, .shade = 0.28, .gloss = 0.22});
        p.text(
            b.word, x + bw / 2, top + bh / 2 + 1,
            {.size = bh * 0.56, .fill = b.fg, .outline = 2.2, .maxWidth = bw - 16, .shadow = 1.5});
    }
    if (snow) {
        Rgb snowC = Rgb::hex("#f7fbff");
        Dice dice(hashName(row.file));
        // One closed outline: left to right along the humps, then right to left along the
        // underside. Each hump rises three quarters of hgt, because its control points pull the
        // curve only that far.
        auto cap = [&] {
            cairo_move_to(cr, -4, top + 8);
            for (double x = -4; x < p.w + 4; x += 26) {
                double hgt = dice.range(6, 13);
                cairo_curve_to(cr, x + 6, top + 8 - hgt, x + 20, top + 8 - hgt, x + 26, top + 8);
            }
            cairo_line_to(cr, p.w + 4, top + 12);
            for (double x = p.w + 4; x > -4; x -= 18) {
                // About a third of the 18-unit steps get an icicle, a point 6 units wide hanging 6
                // to 14 below the edge. The others continue straight.
                double drip = dice.next() < 0.35 ? dice.range(6, 14) : 0;
                cairo_line_to(cr, x - 6, top + 12);
                if (drip > 0) {
                    cairo_line_to(cr, x - 9, top + 12 + drip);
                    cairo_line_to(cr, x - 12, top + 12);
                }
            }
            cairo_close_path(cr);
        };
        p.shape(cap, {.fill = snowC, .outline = 2, .ink = Rgb::hex("#6b7fa3"), .shade = 0.1});
        p.fillFlat(
            [&] {
                // Mounds 60 units wide rise about 10 units from the bottom edge, in front of the
                // rail.
                cairo_move_to(cr, -4, p.h);
                for (double x = -4; x < p.w + 4; x += 60)
                    cairo_curve_to(cr, x + 15, p.h - 14, x + 45, p.h - 14, x + 60, p.h);
                cairo_close_path(cr);
            },
            snowC);
    }
}

}  // namespace

// The recipe functions have internal linkage, so this table is how code outside this source
// reaches them. A new recipe here needs an entry with its name.
std::vector<RecipeEntry> stadiumRecipes() {
    return {{"background", background}, {"boards", boards}};
}

}  // namespace artgen
