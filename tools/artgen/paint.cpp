/*
 * Draws with cairo and Pango: plain paths, filled and outlined shapes, glows and fitted text.
 * loadGameFont() has to succeed first, since newTextContext() builds each context on the shared
 * font configuration. The path methods, such as roundRect() and star(), only add to the current
 * path; fillFlat(), stroke(), fillVertical() and shape() clear that path, call the given function
 * to build it and then paint. Text goes through layout(), which refuses letters the font lacks,
 * and text() shrinks it towards its size limits.
 */
#include "paint.h"

#include <algorithm>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>
#include <stdexcept>

namespace artgen {

namespace {

// Written once at start by loadGameFont() and only read afterwards, so worker threads share it
// without a lock.
FcConfig* g_fontConfig = nullptr;
const char* const kFontName = "Play Bold";

}  // namespace

// A xorshift step: the same starting state gives the same sequence, and a state of 0 would stay 0
// for good. The low 24 bits are divided by 2^24, so the result is at least 0 and below 1.
double Dice::next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return (m_state & 0xffffff) / double(0x1000000);
}

uint32_t hashName(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

void loadGameFont(const std::string& fontFile) {
    // A fresh configuration holds none of the system's fonts, so this file is the only one text
    // can come from.
    FcConfig* cfg = FcConfigCreate();
    if (!cfg || !FcConfigAppFontAddFile(cfg, reinterpret_cast<const FcChar8*>(fontFile.c_str())))
        throw std::runtime_error("cannot load the game font " + fontFile);
    g_fontConfig = cfg;
}

PangoContext* newTextContext() {
    if (!g_fontConfig) throw std::runtime_error("the game font is not loaded");
    PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!map) throw std::runtime_error("no FreeType font map");
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), g_fontConfig);
    PangoContext* ctx = pango_font_map_create_context(map);
    g_object_unref(map);  // the context keeps it
    cairo_font_options_t* opts = cairo_font_options_create();
    // Without hinting, glyph shapes and advances stay in proportion to the size, which suits the
    // shrinking in text().
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(ctx, opts);
    cairo_font_options_destroy(opts);
    return ctx;
}

std::string resolvedFontFamily(PangoContext* ctx) {
    PangoFontDescription* desc = pango_font_description_from_string(kFontName);
    PangoFont* font = pango_context_load_font(ctx, desc);
    pango_font_description_free(desc);
    if (!font) return "";
    PangoFontDescription* got = pango_font_describe(font);
    const char* name = pango_font_description_get_family(got);
    std::string family = name ? name : "";
    pango_font_description_free(got);
    g_object_unref(font);
    return family;
}

Painter::Painter(cairo_t* c, int width, int height, PangoContext* text)
    : cr(c), w(width), h(height), m_text(text) {
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (m_text) pango_cairo_update_context(cr, m_text);
}

void Painter::roundRect(double x, double y, double rw, double rh, double r) {
    // A radius over half the shorter side would make the corner arcs overlap: a bar 0.28 high with
    // r 0.5 gets 0.14. cairo_arc adds the straight edges itself, joining each arc to the last
    // point.
    r = std::min({r, rw / 2, rh / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + rw - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + rw - r, y + rh - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + rh - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
}

void Painter::circle(double cx, double cy, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_close_path(cr);
}

void Painter::ellipse(double cx, double cy, double rx, double ry) {
    // Scaling by 0 puts cairo into a lasting error state, so an empty ellipse adds nothing.
    if (rx <= 0 || ry <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    // The path survives the restore, so only its points are stretched and a later stroke still has
    // an even pen.
    cairo_restore(cr);
}

void Painter::polygon(const std::vector<Pt>& pts) {
    if (pts.empty()) return;
    cairo_move_to(cr, pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].x, pts[i].y);
    cairo_close_path(cr);
}

void Painter::star(double cx, double cy, double outer, double inner, int points, double turnDeg) {
    std::vector<Pt> pts;
    for (int i = 0; i < points * 2; ++i) {
        // Minus 90 puts the first tip at the top. Five points give ten corners, 36 degrees apart,
        // in turn outer and inner.
        double a = (turnDeg - 90) * M_PI / 180 + i * M_PI / points;
        double r = i % 2 ? inner : outer;
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    polygon(pts);
}

void Painter::setColor(const Rgb& c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

void Painter::fillVertical(const PathFn& path, const Rgb& top, const Rgb& bottom) {
    cairo_new_path(cr);
    path();
    double x0, y0, x1, y1;
    // The extents are known only once the path is built, and they tie the gradient to the shape
    // wherever it lies. The max keeps the gradient's length above zero for a flat path.
    cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, y0, 0, std::max(y1, y0 + 1));
    cairo_pattern_add_color_stop_rgba(g, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(g, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

void Painter::fillFlat(const PathFn& path, const Rgb& c) {
    cairo_new_path(cr);
    path();
    setColor(c);
    cairo_fill(cr);
}

void Painter::stroke(const PathFn& path, double width, const Rgb& c) {
    cairo_new_path(cr);
    path();
    setColor(c);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

// `path` is called up to four times, for shadow, outline, fill and gloss, so it must build the
// same path each time.
void Painter::shape(const PathFn& path, const ShapeDef& def) {
    if (def.dropShadow > 0) {
        cairo_save(cr);
        cairo_translate(cr, 0, def.dropShadow);
        fillFlat(path, def.ink.withAlpha(0.28 * def.fill.a));
        cairo_restore(cr);
    }
    // The ink fades with the fill but a little later: fill alpha 0.5 gives 0.6 of the ink's alpha,
    // and from about 0.83 it is at full strength.
    if (def.outline > 0) {
        // Half the stroke lies outside the fill, so a wide stroke underneath gives a clean rim.
        stroke(path, def.outline * 2,
               def.ink.withAlpha(def.ink.a * std::min(1.0, def.fill.a * 1.2)));
    }
    fillVertical(path, def.fill.lighter(def.shade), def.fill.darker(def.shade * 0.8));
    if (def.gloss > 0) {
        cairo_save(cr);
        cairo_new_path(cr);
        path();
        double x0, y0, x1, y1;
        cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
        // The ellipse below starts 0.28 of the height above the shape, so the clip trims it; the
        // restore lifts the clip.
        cairo_clip(cr);
        double gw = x1 - x0, gh = y1 - y0;
        cairo_new_path(cr);
        ellipse(x0 + gw * 0.5, y0 + gh * 0.08, gw * 0.46, gh * 0.36);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, y0, 0, y0 + gh * 0.45);
        cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, def.gloss);
        cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, def.gloss * 0.15);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
        cairo_restore(cr);
    }
}

void Painter::glow(double cx, double cy, double r, const Rgb& c) {
    cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(g, 0, c.r, c.g, c.b, c.a);
    cairo_pattern_add_color_stop_rgba(g, 0.45, c.r, c.g, c.b, c.a * 0.45);
    cairo_pattern_add_color_stop_rgba(g, 1, c.r, c.g, c.b, 0);
    cairo_set_source(cr, g);
    cairo_new_path(cr);
    circle(cx, cy, r);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

PangoLayout* Painter::layout(const std::string& s, double size, Align align, double spacing) {
    if (!m_text) throw RowError("text needs a text context");
    PangoLayout* lay = pango_layout_new(m_text);
    PangoFontDescription* desc = pango_font_description_from_string(kFontName);
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    pango_layout_set_font_description(lay, desc);
    pango_font_description_free(desc);
    pango_layout_set_alignment(lay, align == Align::Left    ? PANGO_ALIGN_LEFT
                                    : align == Align::Right ? PANGO_ALIGN_RIGHT
                                                            : PANGO_ALIGN_CENTER);
    pango_layout_set_spacing(lay, static_cast<int>(spacing * PANGO_SCALE));
    pango_layout_set_text(lay, s.c_str(), -1);
    // Checked here so that a missing letter fails the row instead of being drawn as a box. The
    // caller owns the returned layout and must unref it.
    if (pango_layout_get_unknown_glyphs_count(lay) > 0) {
        g_object_unref(lay);
        throw RowError("the game font has no glyph for a letter of \"" + s + "\"");
    }
    return lay;
}

Pt Painter::measure(const std::string& s, double size) {
    PangoLayout* lay = layout(s, size, Align::Center, 0);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(lay, &ink, &logical);
    g_object_unref(lay);
    return {double(logical.width), double(ink.height)};
}

void Painter::text(const std::string& s, double cx, double cy, const TextDef& def) {
    double size = def.size;
    PangoLayout* lay = nullptr;
    PangoRectangle ink{}, logical{};
    // The automatic outline shrinks with the size, so each pass lays out and measures again. Size
    // 70 has an outline of 10, and a logical width of 280 then makes 300; for a maxWidth of 200
    // the size becomes 70 * 0.66 = 46.2, which comes to about 198 and ends the loop.
    for (int tries = 0; tries < 40; ++tries) {
        lay = layout(s, size, def.align, def.spacing);
        pango_layout_get_pixel_extents(lay, &ink, &logical);
        double ow = def.outline < 0 ? size / 7 : def.outline;
        double fw = logical.width + 2 * ow, fh = ink.height + 2 * ow;
        double k = 1;
        if (def.maxWidth > 0 && fw > def.maxWidth) k = std::min(k, def.maxWidth / fw);
        if (def.maxHeight > 0 && fh > def.maxHeight) k = std::min(k, def.maxHeight / fh);
        if (k >= 0.999) break;
        g_object_unref(lay);
        lay = nullptr;
        size *= std::max(0.5, k * 0.99);
    }
    // There is no layout here only when all 40 passes had to shrink; the last size is then used as
    // it is.
    if (!lay) lay = layout(s, size, def.align, def.spacing);
    double ow = def.outline < 0 ? size / 7 : def.outline;
    double sh = def.shadow < 0 ? size / 14 : def.shadow;
    // Centre the visible ink vertically, the logical box horizontally (stable between words).
    double x = def.align == Align::Left    ? cx
               : def.align == Align::Right ? cx - logical.width
                                           : cx - logical.width / 2.0 - logical.x;
    // ink.y is the gap from the layout's top to the ink. With cy 50 and ink 20 high starting 6
    // down, y is 34 and the ink covers 40 to 60.
    double y = cy - ink.height / 2.0 - ink.y;
    cairo_save(cr);
    if (sh > 0) {
        cairo_new_path(cr);
        cairo_move_to(cr, x, y + sh);
        pango_cairo_layout_path(cr, lay);
        setColor(def.ink.withAlpha(0.35 * def.fill.a));
        if (ow > 0) {
            cairo_set_line_width(cr, ow * 2);
            cairo_stroke_preserve(cr);
        }
        cairo_fill(cr);
    }
    cairo_new_path(cr);
    cairo_move_to(cr, x, y);
    pango_cairo_layout_path(cr, lay);
    // The outline is stroked before the fill, which then covers its inner half and leaves `ow`
    // showing; the preserve call keeps the path for that fill.
    if (ow > 0) {
        setColor(def.ink);
        cairo_set_line_width(cr, ow * 2);
        cairo_stroke_preserve(cr);
    }
    // A fully transparent fillBottom means one flat colour. The stops at 0.2 and 0.9 keep the pure
    // colours at both ends of the letters.
    if (def.fillBottom.a > 0) {
        double top = y + ink.y, bottom = top + std::max(1, ink.height);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, top, 0, bottom);
        cairo_pattern_add_color_stop_rgba(g, 0.2, def.fill.r, def.fill.g, def.fill.b, def.fill.a);
        cairo_pattern_add_color_stop_rgba(g, 0.9, def.fillBottom.r, def.fillBottom.g,
                                          def.fillBottom.b, def.fillBottom.a);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
    } else {
        setColor(def.fill);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    g_object_unref(lay);
}

}  // namespace artgen
