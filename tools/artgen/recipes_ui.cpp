// Buttons, panels, titles and the other pieces of the menus, overlays and heads-up display.
#include "parts.h"
#include "recipes.h"

#include <cmath>
#include <cstdint>

namespace artgen {

namespace {

// Weighs the channels by perceived brightness (the weights add up to 1), then lightens the result.
// Pure red comes to 0.3 before the lightening. Alpha is carried over unchanged.
Rgb grey(const Rgb& c) {
    double l = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
    return Rgb{l, l, l, c.a}.lighter(0.15);
}

/// The face of a button in one of its states. "over" is pressed in (darker, lower, no drop
/// shadow); "armed" glows; "grey" is the unavailable look.
struct ButtonLook {
    Rgb fill;
    // dy moves the whole face down, and the drop shadow and gloss go straight to Painter::shape.
    // buttonLook fills these fields by position, so their order matters.
    double dy = 0, drop = 3, gloss = 0.45;
    bool glowRing = false;
};

// Maps a state name to its look. Fields not given keep the struct's defaults, so "normal" only
// sets the fill. A misspelt state throws instead of quietly drawing a normal button.
ButtonLook buttonLook(Rgb fill, const std::string& state) {
    if (state == "normal") return {fill};
    if (state == "over") return {fill.darker(0.22), 2.5, 0, 0.15};
    if (state == "armed") return {fill.lighter(0.2), 0, 3, 0.55, true};
    if (state == "grey") return {grey(fill), 0, 3, 0.3};
    throw RowError("unknown button state \"" + state + "\"");
}

// Draws the empty face and hands back its centre and size through the references, so callers can
// place icons and words on it. The centre already includes look.dy, which makes the contents sink
// together with a pressed button.
void buttonBody(Painter& p, const std::string& shape, const ButtonLook& look, double ow, double& cx,
                double& cy, double& bw, double& bh) {
    double margin = ow + 1.5;
    bw = p.w - 2 * margin;
    // The 3 extra pixels at the bottom leave room for the drop shadow or the pressed shift. With a
    // height of 100 and ow 4 the margin is 5.5 and bh is 86, so the face ends at 91.5, or at 94
    // when pressed.
    bh = p.h - 2 * margin - 3;
    cx = p.w / 2;
    cy = margin + bh / 2 + look.dy;
    // One outline serves the glow, the body, the rim and the clip, so they all line up. "circle"
    // is really an ellipse filling bw by bh, and turns oval when the image is not square.
    auto path = [&] {
        if (shape == "circle")
            p.ellipse(cx, cy, bw / 2, bh / 2);
        else if (shape == "pill")
            p.roundRect(cx - bw / 2, cy - bh / 2, bw, bh, bh / 2);
        else if (shape == "rect")
            p.roundRect(cx - bw / 2, cy - bh / 2, bw, bh, std::min(bw, bh) * 0.22);
        else
            throw RowError("unknown button shape \"" + shape + "\"");
    };
    // Three translucent strokes, widest first (ow * 2 plus 6.6, 4.4 and 2.2), overlap so that the
    // glow gets denser towards the edge. They come before the body, which then covers their inner
    // halves.
    if (look.glowRing) {
        cairo_save(p.cr);
        for (int i = 3; i >= 1; --i) {
            p.stroke(path, ow * 2 + i * 2.2, Rgb::hex("#ffe66d").withAlpha(0.35));
        }
        cairo_restore(p.cr);
    }
    p.shape(path, {.fill = look.fill,
                   .outline = ow,
                   .shade = 0.28,
                   .gloss = look.gloss,
                   .dropShadow = look.drop});
    // Goes on after the body, which would otherwise paint over it.
    if (look.glowRing) p.stroke(path, ow * 0.9, Rgb::hex("#fff3a6"));
    // Inner rim: a light line inside the outline gives the button its edge.
    cairo_save(p.cr);
    // Clears any leftover path, which would otherwise become part of the clip.
    cairo_new_path(p.cr);
    path();
    cairo_clip(p.cr);
    // The stroke is centred on the edge and the clip cuts away its outer half, so only about 0.8 *
    // ow of it shows, inside the face.
    p.stroke(path, ow * 1.6, look.fill.darker(0.3).withAlpha(0.5));
    cairo_restore(p.cr);
}

// Every pixel to its own grey, so nothing drawn in colour (such as the fireball's flame) is left
// to suggest the button still works. Premultiplied pixels grey alike.
void desaturate(Painter& p) {
    // Cairo has to finish pending drawing before its pixels are touched directly, and has to be
    // told afterwards that they changed. Hence the flush here and the mark_dirty at the end.
    cairo_surface_t* s = cairo_get_target(p.cr);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y) {
        // Rows are stepped by the stride in bytes, since cairo may pad a row beyond width * 4.
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < cairo_image_surface_get_width(s); ++x) {
            const uint32_t v = row[x];
            const uint32_t r = v >> 16 & 0xFF, g = v >> 8 & 0xFF, b = v & 0xFF;
            // The integer weights add up to 256, so the shift by 8 brings white back to exactly
            // 255, and a pixel with only red 200 gives 15400 >> 8 = 60. The result is never above
            // the largest channel, so it stays within alpha as premultiplied data requires.
            const uint32_t l = (r * 77 + g * 150 + b * 29) >> 8;
            row[x] = (v & 0xFF000000u) | l << 16 | l << 8 | l;
        }
    }
    cairo_surface_mark_dirty(s);
}

// Picks the look, draws the face, then fits an icon, a label or both into the area that buttonBody
// reports. With neither, the face stays empty, which suits a button that gets a separate badge
// laid over it.
void button(Painter& p, const Row& row) {
    std::string shape = row.text("shape", "circle");
    ButtonLook look = buttonLook(row.color("color"), row.text("state", "normal"));
    // The outline defaults to a width derived from the image's shorter side.
    double ow = row.number("outline", Painter::inkFor(std::min(p.w, p.h)));
    double cx, cy, bw, bh;
    buttonBody(p, shape, look, ow, cx, cy, bw, bh);
    std::string icon = row.text("icon", ""), label = row.text("text", "");
    Rgb iconColor = row.color("iconColor", kWhite);
    // desaturate alone would keep the brightness of the colour. Passing it through grey() first
    // also lightens it, as buttonLook does for the fill.
    if (row.text("state", "normal") == "grey") iconColor = grey(iconColor);
    double iconSize = row.number("iconSize", std::min(bw, bh) * 0.64);
    Rgb textColor = row.color("textColor", kWhite);
    double textSize = row.number("textSize", bh * 0.46);
    if (!icon.empty() && !label.empty()) {
        // The icon is centred in a square of side bh at the left end, and the label gets what
        // remains. With bw 200, bh 80 and the default icon size of 51.2, the icon sits 40 from the
        // face's left edge and the label runs from about 68 to 180.
        double ix = cx - bw / 2 + bh * 0.5;
        drawIcon(p, icon, ix, cy, iconSize, iconColor);
        double left = ix + iconSize * 0.55, right = cx + bw / 2 - bh * 0.25;
        p.text(
            label, (left + right) / 2, cy,
            {.size = textSize, .fill = textColor, .maxWidth = right - left, .maxHeight = bh * 0.8});
    } else if (!icon.empty()) {
        // iconDx nudges the icon sideways to balance lopsided symbols, and is read only when the
        // icon stands alone.
        drawIcon(p, icon, cx + row.number("iconDx", 0), cy, iconSize, iconColor);
    } else if (!label.empty()) {
        // A label on its own keeps a quarter of the face's height free at each end, which keeps it
        // off the rounded ends of a pill.
        p.text(label, cx, cy,
               {.size = textSize,
                .fill = textColor,
                .maxWidth = bw - bh * 0.5,
                .maxHeight = bh * 0.8});
    }
    // Has to come last, because it converts whatever is already on the surface, including icons
    // that bring their own colours.
    if (row.text("state", "normal") == "grey") desaturate(p);
}

/// Faces of the world-rank button: an icon disc on the left and a label. With number=1 the
/// label sits small at the top, leaving the middle for the rank or its change.
void rankButton(Painter& p, const Row& row) {
    // The look is fixed to "normal", so a state given in the row has no effect here.
    ButtonLook look = buttonLook(row.color("color"), "normal");
    double ow = 3.5, cx, cy, bw, bh;
    buttonBody(p, "pill", look, ow, cx, cy, bw, bh);
    // A pill's ends have a radius of bh / 2, so this is the centre of the left end and the disc
    // sits concentric with it.
    double ix = cx - bw / 2 + bh / 2;
    p.shape([&] { p.circle(ix, cy, bh * 0.36); },
            {.fill = look.fill.darker(0.3), .outline = 2.5, .shade = -0.2});
    drawIcon(p, row.text("icon"), ix, cy, bh * 0.46);
    double left = ix + bh * 0.42, right = cx + bw / 2 - bh * 0.3;
    std::string word = row.text("text");
    // The word moves up by 0.3 of the height and shrinks to a quarter of it, so whatever is
    // written over the middle later does not collide with it.
    if (row.number("number", 0) > 0) {
        p.text(word, (left + right) / 2, cy - bh * 0.3,
               {.size = bh * 0.25, .outline = 2, .maxWidth = right - left, .shadow = 0});
    } else {
        p.text(word, (left + right) / 2, cy,
               {.size = bh * 0.34, .maxWidth = right - left, .maxHeight = bh * 0.75});
    }
}

/// A round flag badge with the language's short name, laid over the empty language button.
void flagBadge(Painter& p, const Row& row) {
    cairo_t* cr = p.cr;
    // The badge stops 9 pixels short of the image's edge, so the rim of the button underneath
    // stays visible around it.
    double r = std::min(p.w, p.h) / 2 - 9;
    double cx = p.w / 2, cy = p.h / 2 - 1.5;
    cairo_save(cr);
    cairo_new_path(cr);
    p.circle(cx, cy, r);
    cairo_clip(cr);
    // The field is drawn as the square around the circle, and the clip trims its corners.
    drawFlagField(p, cx - r, cy - r, 2 * r, 2 * r, row.text("pattern"), row.colors("colors"));
    p.fillFlat([&] { p.ellipse(cx, cy - r * 0.7, r * 0.8, r * 0.4); }, kWhite.withAlpha(0.3));
    cairo_restore(cr);
    // Drawn after the clip is lifted. Inside it, the outer half of the line would be lost.
    p.stroke([&] { p.circle(cx, cy, r); }, 2.5, kInk);
    p.text(row.text("text"), cx, cy + r * 0.15,
           {.size = r * 0.75, .outline = 2.5, .maxWidth = 2 * r});
}

/// A flag waving on its pole, used on the language pickers.
void flag(Painter& p, const Row& row) {
    cairo_t* cr = p.cr;
    double ow = 4, pole = 12;
    double x0 = pole + 8, y0 = 12, fw = p.w - x0 - 8, fh = p.h - 2 * y0 - 6;
    // The cloth carries 1.1 waves along its length, each swinging 6% of its height up and down.
    auto wave = [&](double t) { return std::sin(t * 2 * M_PI * 1.1) * fh * 0.06; };
    auto field = [&] {
        // Runs along the top edge from left to right and back along the bottom edge. Both use the
        // same wave offset at the same x, so the cloth is fh tall everywhere.
        cairo_move_to(cr, x0, y0 + wave(0));
        for (int i = 1; i <= 20; ++i) cairo_line_to(cr, x0 + fw * i / 20, y0 + wave(i / 20.0));
        for (int i = 20; i >= 0; --i) cairo_line_to(cr, x0 + fw * i / 20, y0 + fh + wave(i / 20.0));
        cairo_close_path(cr);
    };
    p.shape([&] { p.roundRect(4, 4, pole, p.h - 8, pole / 2); },
            {.fill = Rgb::hex("#c9ced6"), .outline = 3, .shade = 0.3, .gloss = 0.4});
    // The wide line goes under the cloth, which hides its inner half. The thinner one at the end
    // then redraws the edge on top.
    p.stroke(field, ow * 2, kInk);
    cairo_save(cr);
    cairo_new_path(cr);
    field();
    cairo_clip(cr);
    // The pattern starts 10% higher and is 20% taller than the cloth, because the wave pushes the
    // edges out by up to 6%. With fh 100 the cloth spans -6 to 106 relative to y0 and the pattern
    // -10 to 110, so no gaps open up.
    drawFlagField(p, x0, y0 - fh * 0.1, fw, fh * 1.2, row.text("pattern"), row.colors("colors"));
    // Folds: light and shade follow the wave.
    cairo_pattern_t* folds = cairo_pattern_create_linear(x0, 0, x0 + fw, 0);
    for (int i = 0; i <= 40; ++i) {
        // The cosine is the slope of the sine in wave(), so its 1.1 must match the one there.
        // Stretches running down to the right turn light, those running up turn dark, and crests
        // and troughs stay untinted.
        double s = std::cos(i / 40.0 * 2 * M_PI * 1.1);
        Rgb c = s > 0 ? kWhite : kInk;
        cairo_pattern_add_color_stop_rgba(folds, i / 40.0, c.r, c.g, c.b, std::abs(s) * 0.2);
    }
    cairo_set_source(cr, folds);
    cairo_paint(cr);
    // Only drops this function's reference. The context holds its own until the source is replaced
    // or restored.
    cairo_pattern_destroy(folds);
    cairo_restore(cr);
    p.stroke(field, ow, kInk);
}

/// The game's name, chunky letters with a deep shadow. `lift` raises the letters above the
/// image's middle, where something laid over the image's lower part would hide them.
void logo(Painter& p, const Row& row) {
    std::string word = row.text("text");
    Rgb top = row.color("color", Rgb::hex("#ffe14d")),
        bottom = row.color("color2", Rgb::hex("#ff8f1f"));
    double size = row.number("size", p.h * 0.78);
    double depth = row.number("depth", p.h * 0.07);
    // Letters and depth together are centred: the face moves up by half the depth, and the copies
    // below fill the rest.
    double y = p.h / 2 - depth / 2 - row.number("lift", 0);
    TextDef def{.size = size,
                .fill = top,
                .fillBottom = bottom,
                .outline = size / 11,
                .maxWidth = p.w - 10,
                .maxHeight = p.h - depth - 6,
                .shadow = 0};
    // Stacks copies from the lowest up to one pixel below the face, forming a solid side. Size,
    // outline and limits must equal those in def, or the fitted text would differ and the copies
    // would not line up. A height of 150 gives depth 10.5, so ten copies, and a face centred at
    // 69.75.
    for (int i = static_cast<int>(depth); i > 0; --i)
        p.text(word, p.w / 2, y + i,
               {.size = size,
                .fill = Rgb::hex("#b33c00"),
                .outline = size / 11,
                .maxWidth = p.w - 10,
                .maxHeight = p.h - depth - 6,
                .shadow = 0});
    p.text(word, p.w / 2, y, def);
}

/// Title lettering: on a ribbon, on a tag, or plain.
void banner(Painter& p, const Row& row) {
    std::string style = row.text("style", "ribbon"), word = row.text("text");
    Rgb c = row.color("color", Rgb::hex("#e63946"));
    Rgb tc = row.color("textColor", kWhite);
    double W = p.w, H = p.h, ow = 3.5;
    if (style == "ribbon") {
        double tail = H * 0.5, fold = H * 0.18;
        for (double side : {-1.0, 1.0}) {
            // ex is the tail's outer end. ix lies 6 pixels inside the main band, which is drawn
            // later and hides the joint.
            double ex = side < 0 ? 3 : W - 3, ix = side < 0 ? tail + 6 : W - tail - 6;
            p.shape(
                [&] {
                    // The last point cuts the swallowtail notch, pulled inwards at half the tail's
                    // height. With H 100 the left notch is at x 20.5, y 63.
                    p.polygon({{ex, H * 0.3},
                               {ix, H * 0.3},
                               {ix, H - 4},
                               {ex, H - 4},
                               {ex + side * -tail * 0.35, H * 0.3 + (H * 0.7 - 4) / 2}});
                },
                {.fill = c.darker(0.25), .outline = ow, .shade = 0.2});
            p.fillFlat(
                [&] {
                    // The dark triangle is the ribbon's underside where it folds back. Its top
                    // edge lies 2 pixels above the band's lower edge, so the two overlap without a
                    // gap.
                    p.polygon(
                        {{ix, H - 4 - fold}, {ix + side * -fold * 1.2, H - 4 - fold}, {ix, H - 4}});
                },
                kInk.withAlpha(0.6));
        }
        p.shape([&] { p.roundRect(tail, 4, W - 2 * tail, H - 4 - fold - 2, 6); },
                {.fill = c, .outline = ow, .shade = 0.25, .gloss = 0.3});
        // Centred on the band rather than on the image, since the fold takes up space below it.
        p.text(word, W / 2, 4 + (H - fold - 6) / 2,
               {.size = H * 0.5,
                .fill = tc,
                .maxWidth = W - 2 * tail - 16,
                .maxHeight = H - fold - 14});
    } else if (style == "tag") {
        p.shape([&] { p.roundRect(4, 4, W - 8, H - 10, (H - 10) / 2); },
                {.fill = c, .outline = ow, .shade = 0.25, .gloss = 0.35, .dropShadow = 3});
        p.text(word, W / 2, H / 2 - 3,
               {.size = H * 0.52, .fill = tc, .maxWidth = W - H * 0.6, .maxHeight = H - 22});
    } else if (style == "plain") {
        // Of the three styles, only this one reads "size". The other two derive it from the
        // height.
        p.text(word, W / 2, H / 2,
               {.size = row.number("size", H * 0.7),
                .fill = tc,
                .maxWidth = W - 8,
                .maxHeight = H - 4});
    } else {
        throw RowError("unknown banner style \"" + style + "\"");
    }
}

/// Words in a burst of colour: the goal and miss calls, the multipliers, game over.
void burst(Painter& p, const Row& row) {
    std::string word = row.text("text");
    Rgb c = row.color("color"), tc = row.color("textColor", kWhite);
    int points = static_cast<int>(row.number("points", 14));
    double W = p.w, H = p.h, cx = W / 2, cy = H / 2;
    double spike = row.number("spike", 0.8);
    cairo_save(p.cr);
    cairo_translate(p.cr, cx, cy);
    // The star is drawn round and stretched sideways to fill the image. Both sides must be larger
    // than 6, or the scale and the outline below divide by zero or turn negative.
    cairo_scale(p.cr, (W - 6) / (H - 6), 1);
    // Compensates for the stretch. At 206 by 106 the scale is 2 and the width 1.5, which comes out
    // as 3 across.
    double ow = 3 * (H - 6) / (W - 6);
    p.shape([&] { p.star(0, 0, (H - 6) / 2, (H - 6) / 2 * spike, points, 0); },
            {.fill = c, .outline = ow, .shade = 0.3, .gloss = 0.3});
    cairo_restore(p.cr);
    // Comes after the restore, so the letters are not stretched with the star. Without textColor2
    // both ends of the fill are the same colour.
    p.text(word, cx, cy,
           {.size = row.number("size", H * 0.42),
            .fill = tc,
            .fillBottom = row.color("textColor2", tc),
            .maxWidth = W * 0.72,
            .maxHeight = H * 0.6});
}

/// A speech bubble whose tail points left, towards the speaker.
void bubble(Painter& p, const Row& row) {
    cairo_t* cr = p.cr;
    double W = p.w, H = p.h, tail = 18;
    // Goes clockwise from the top left. cairo_arc joins the current point to the start of its arc
    // with a line, which supplies the short straight sides. The lower left arc stops early at 0.8
    // pi so that the outline can run out to the tail's tip at x 3 and back.
    auto path = [&] {
        double x = tail, y = 4, bw = W - tail - 4, bh = H - 8, r = bh * 0.45;
        cairo_move_to(cr, x + r, y);
        cairo_line_to(cr, x + bw - r, y);
        cairo_arc(cr, x + bw - r, y + r, r, -M_PI / 2, 0);
        cairo_arc(cr, x + bw - r, y + bh - r, r, 0, M_PI / 2);
        cairo_line_to(cr, x + r, y + bh);
        cairo_arc(cr, x + r, y + bh - r, r, M_PI / 2, M_PI * 0.8);
        cairo_line_to(cr, 3, H * 0.62);
        cairo_line_to(cr, x + 4, y + bh * 0.4);
        cairo_arc(cr, x + r, y + r, r, M_PI * 1.1, 1.5 * M_PI);
        cairo_close_path(cr);
    };
    p.shape(path, {.fill = row.color("color", kWhite), .outline = 3, .shade = 0.1});
    // Centred in the round body, leaving out the strip taken by the tail.
    p.text(row.text("text"), tail + (W - tail) / 2, H / 2,
           {.size = H * 0.36,
            .fill = row.color("textColor", Rgb::hex("#e63946")),
            .outline = 2.5,
            .maxWidth = W - tail - 22,
            .maxHeight = H - 24,
            .shadow = 0});
}

/// Running text in dark letters, for the descriptions inside panels.
void textBlock(Painter& p, const Row& row) {
    p.text(row.text("text"), p.w / 2, p.h / 2,
           {.size = row.number("size", 26),
            .fill = row.color("color", Rgb::hex("#393939")),
            .outline = 0,
            .maxWidth = p.w - 4,
            .maxHeight = p.h - 4,
            .shadow = 0,
            .spacing = 2});
}

/// Panels behind overlays and boxes: "card" (light), "dark", "bar" (the shop's top strip),
/// "plate" (a small dark base), "glow" (a highlighted plate), "box" (a shop box).
void panel(Painter& p, const Row& row) {
    cairo_t* cr = p.cr;
    std::string style = row.text("style", "card");
    Rgb c = row.color("color", Rgb::hex("#fff6e2")),
        accent = row.color("accent", Rgb::hex("#2b6cb0"));
    // Rows left clear above the panel ("top"): it reaches further down about the same centre.
    const double clear = row.number("top", 0);
    // From here on the origin is the panel's own top and H its own height, so none of the styles
    // below has to consider "top" again.
    cairo_translate(cr, 0, clear);
    double W = p.w, H = p.h - clear, ow = row.number("outline", 4);
    // A fifth of the shorter side, at most 24: a 300 by 80 panel gets 16.
    double radius = row.number("radius", std::min(24.0, std::min(W, H) * 0.2));
    double m = ow + 1;
    auto outer = [&] { p.roundRect(m, m, W - 2 * m, H - 2 * m - 4, radius); };
    // The face lies inside the frame by the border's width. Its radius shrinks by the same amount
    // to keep the corners concentric, but not below 4.
    auto inner = [&] {
        double b = row.number("border", 9);
        p.roundRect(m + b, m + b, W - 2 * (m + b), H - 2 * (m + b) - 4, std::max(4.0, radius - b));
    };
    if (style == "card" || style == "dark" || style == "box") {
        p.shape(outer,
                {.fill = accent, .outline = ow, .shade = 0.3, .gloss = 0.25, .dropShadow = 4});
        Rgb in = c;
        p.shape(inner,
                {.fill = in, .outline = ow * 0.5, .ink = accent.darker(0.45), .shade = 0.12});
        // Stripes and bands are drawn larger than the face and rely on this clip to keep them off
        // the frame.
        cairo_save(cr);
        cairo_new_path(cr);
        inner();
        cairo_clip(cr);
        // Each stripe leans right by H between bottom and top, so the first must start at -H to
        // reach the top left corner. Stripes are 12 wide and repeat every 26.
        for (double x = -H; x < W; x += 26)
            p.fillFlat(
                [&] {
                    p.polygon({{x, H}, {x + 12, H}, {x + 12 + H, 0}, {x + H, 0}});
                },
                (style == "dark" ? kWhite : accent).withAlpha(0.04));
        if (style == "box") {
            // Both heights count from the panel's edges, not the face's. With the default outline
            // and border the frame hides 14 pixels of the header and 18 of the footer, leaving 42
            // and 46 visible.
            double head = row.number("header", 56), foot = row.number("footer", 64);
            p.fillFlat([&] { cairo_rectangle(cr, 0, 0, W, head); }, kWhite.withAlpha(0.6));
            p.fillFlat([&] { cairo_rectangle(cr, 0, head, W, 3); }, accent.withAlpha(0.5));
            p.glow(W / 2, H * 0.5, W * 0.75, kWhite.withAlpha(0.6));
            p.fillFlat([&] { p.ellipse(W / 2, H - foot - 14, W * 0.36, 9); }, kInk.withAlpha(0.18));
            p.fillFlat([&] { cairo_rectangle(cr, 0, H - foot, W, foot); }, accent.withAlpha(0.25));
        }
        cairo_restore(cr);
    } else if (style == "bar") {
        p.fillVertical([&] { cairo_rectangle(cr, 0, 0, W, H - 6); }, c, c.darker(0.3));
        // Covers the last 2 pixels of the gradient and meets the dark line at H - 4, so the strip
        // closes without gaps.
        p.fillFlat([&] { cairo_rectangle(cr, 0, H - 8, W, 4); }, accent);
        p.fillFlat([&] { cairo_rectangle(cr, 0, H - 4, W, 4); }, kInk.withAlpha(0.6));
        p.fillFlat([&] { cairo_rectangle(cr, 0, 0, W, (H - 6) * 0.45); }, kWhite.withAlpha(0.08));
    } else if (style == "plate" || style == "glow") {
        if (style == "glow") {
            cairo_save(cr);
            cairo_translate(cr, W / 2, H / 2);
            // Scales the axes so that a glow of radius 1 becomes an ellipse reaching the panel's
            // edges. The plate drawn next covers its middle.
            cairo_scale(cr, W / 2, H / 2);
            p.glow(0, 0, 1, accent.withAlpha(0.8));
            cairo_restore(cr);
        }
        p.shape([&] { p.roundRect(m + 2, m + 2, W - 2 * m - 4, H - 2 * m - 8, radius); },
                {.fill = c,
                 .outline = ow,
                 .shade = 0.3,
                 .gloss = style == "glow" ? 0.5 : 0.2,
                 .dropShadow = 3});
        p.stroke([&] { p.roundRect(m + 8, m + 8, W - 2 * m - 16, H - 2 * m - 20, radius * 0.6); },
                 2, kWhite.withAlpha(0.25));
    } else {
        throw RowError("unknown panel style \"" + style + "\"");
    }
}

/// Medals: a disc on a ribbon with a word across it; "socket" is the empty place.
void medal(Painter& p, const Row& row) {
    double W = p.w, H = p.h, cx = W / 2;
    std::string style = row.text("style", "medal");
    // Returns before colour, ribbon and word are read, so a socket's row need not have them.
    if (style == "socket") {
        double r = std::min(W, H) / 2 - 4;
        p.shape([&] { p.circle(cx, H / 2, r); },
                {.fill = Rgb::hex("#1b2440"), .outline = 3, .shade = -0.3});
        p.stroke([&] { p.circle(cx, H / 2, r - 6); }, 3, kWhite.withAlpha(0.12));
        return;
    }
    Rgb c = row.color("color"), ribbon = row.color("ribbon", Rgb::hex("#2b6cb0"));
    // The disc is limited by whichever side is tighter and sits at the bottom, leaving the top for
    // the ribbon. At 100 by 120 the radius is 44 and the centre is at y 71.
    double r = std::min(W * 0.44, H * 0.38);
    double cy = H - r - 5;
    for (double side : {-1.0, 1.0})
        p.shape(
            [&] {
                // side mirrors the strip. Each one crosses the middle at its lower end, where the
                // disc drawn next hides the crossing.
                p.polygon({{cx + side * r * 0.15, cy},
                           {cx + side * r * 0.75, 3},
                           {cx + side * r * 0.2, 3},
                           {cx - side * r * 0.3, cy}});
            },
            {.fill = ribbon, .outline = 2.5, .shade = 0.25});
    p.shape([&] { p.circle(cx, cy, r); }, {.fill = c, .outline = 3, .shade = 0.35, .gloss = 0.4});
    p.stroke([&] { p.circle(cx, cy, r * 0.8); }, 2.2, c.darker(0.3));
    std::string word = row.text("text");
    if (style == "star") {
        p.shape([&] { p.star(cx, cy + r * 0.04, r * 0.62, r * 0.28, 5, 0); },
                {.fill = c.lighter(0.5), .outline = 2, .ink = c.darker(0.5), .shade = 0.2});
        p.text(word, cx, cy + r * 0.08, {.size = r * 0.6, .fill = kWhite, .outline = 2.5});
        // The star carries the word itself, so the band below is skipped.
        return;
    }
    p.fillFlat([&] { p.star(cx, cy - r * 0.42, r * 0.22, r * 0.1, 5, 0); }, c.lighter(0.55));
    double bw = W - 4, bh = r * 0.62;
    // Long words go on two lines rather than shrinking below reading size.
    size_t space = word.find(' ');
    // Measured at the size a single line would use. Only the first space becomes a break, so there
    // are at most two lines. A band 30 high grows to 43.5 and its letters go from 18.6 to 17.4,
    // almost the same size.
    if (space != std::string::npos && p.measure(word, bh * 0.62).x > bw - 18) {
        word[space] = '\n';
        bh *= 1.45;
    }
    p.shape(
        [&] {
            // The middle point at each end is pulled in by 6, giving the band notched ends.
            p.polygon({{cx - bw / 2, cy - bh / 2 + 3},
                       {cx + bw / 2, cy - bh / 2 + 3},
                       {cx + bw / 2 - 6, cy + 3},
                       {cx + bw / 2, cy + bh / 2 + 3},
                       {cx - bw / 2, cy + bh / 2 + 3},
                       {cx - bw / 2 + 6, cy + 3}});
        },
        {.fill = ribbon, .outline = 2.5, .shade = 0.2, .gloss = 0.25});
    p.text(word, cx, cy + 3,
           {.size = word.find('\n') == std::string::npos ? bh * 0.62 : bh * 0.4,
            .outline = 2,
            .maxWidth = bw - 16,
            .maxHeight = bh - 4,
            .shadow = 1});
}

/// Free-standing symbols: the pause sign, the shop hint arrow, ticks.
void icon(Painter& p, const Row& row) {
    Rgb c = row.color("color", kWhite);
    double size = row.number("size", std::min(p.w, p.h) - 6);
    // The glow is optional and goes down first, so that it stays behind the symbol.
    if (row.has("glow")) p.glow(p.w / 2, p.h / 2, std::min(p.w, p.h) / 2, row.color("glow"));
    drawIcon(p, row.text("icon"), p.w / 2, p.h / 2, size, c);
}

/// The shop's booster picture: a burning ball.
void boostPicture(Painter& p, const Row&) {
    // Painted from back to front: glow, the two outer flames, the large middle one, then the ball
    // over their bases.
    double W = p.w, H = p.h, cx = W / 2;
    p.glow(cx, H * 0.62, W * 0.55, Rgb::hex("#ff9f1c").withAlpha(0.55));
    drawFlame(p, cx - W * 0.18, H * 0.74, W * 0.42, H * 0.55, -0.3, 3);
    drawFlame(p, cx + W * 0.2, H * 0.74, W * 0.42, H * 0.6, 0.35, 3);
    drawFlame(p, cx, H * 0.7, W * 0.6, H * 0.8, 0.1, 3);
    drawBall(p, cx, H * 0.7, W * 0.3, BallLook::Fire);
}

}  // namespace

// The drawing functions are local to this source file, so this table is the only way to them from
// outside. A new one needs an entry here, under the name the rows are to use.
std::vector<RecipeEntry> uiRecipes() {
    return {{"button", button},
            {"rankbutton", rankButton},
            {"flagbadge", flagBadge},
            {"flag", flag},
            {"logo", logo},
            {"banner", banner},
            {"burst", burst},
            {"bubble", bubble},
            {"textblock", textBlock},
            {"panel", panel},
            {"medal", medal},
            {"icon", icon},
            {"boostpicture", boostPicture}};
}

}  // namespace artgen
