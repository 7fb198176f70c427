#pragma once
// Drawing helpers shared by the recipes: the cartoon look (thick dark outline, soft vertical
// shading, a gloss on top) and text set in the game font.
#include "manifest.h"

#include <cairo.h>
#include <cmath>
#include <cstdint>
#include <functional>
#include <pango/pangocairo.h>
#include <string>
#include <vector>

namespace artgen {

/// The dark outline of every shape.
inline const Rgb kInk{0.11, 0.10, 0.17, 1};
inline const Rgb kWhite{1, 1, 1, 1};

struct Pt {
    double x = 0, y = 0;
};

inline constexpr double kDeg = M_PI / 180;

/// The point r from (cx, cy) at deg degrees.
inline Pt polar(double cx, double cy, double r, double deg) {
    return {cx + r * std::cos(deg * kDeg), cy + r * std::sin(deg * kDeg)};
}

/// Appends the path of a shape to the current path of a cairo context.
using PathFn = std::function<void()>;

struct ShapeDef {
    Rgb fill = kWhite;
    double outline = 3;  // 0 draws no outline
    Rgb ink = kInk;
    double shade = 0.22;    // strength of the top-light, bottom-dark gradient
    double gloss = 0;       // opacity of the white gloss over the upper part
    double dropShadow = 0;  // offset of a soft dark copy drawn below, 0 for none
};

enum class Align { Left, Center, Right };

struct TextDef {
    double size = 30;  // pixel size of the font
    Rgb fill = kWhite;
    Rgb fillBottom{0, 0, 0, 0};  // when opaque, the letters shade from fill down to this
    double outline = -1;         // width of the outline; negative means size / 7
    Rgb ink = kInk;
    double maxWidth = 0;  // shrink to fit when above 0
    double maxHeight = 0;
    Align align = Align::Center;
    double shadow = -1;  // offset of the drop shadow; negative means size / 14
    double spacing = 0;  // extra pixels between lines
};

/// Small deterministic random source, so every build draws the same pixels.
class Dice {
public:
    explicit Dice(uint32_t seed) : m_state(seed * 2654435761u + 12345u) {}
    double next();  // 0..1
    double range(double lo, double hi) { return lo + (hi - lo) * next(); }

private:
    uint32_t m_state;
};
uint32_t hashName(const std::string& s);

/// One image being drawn. Owned by the worker drawing it; not shared between threads.
class Painter {
public:
    Painter(cairo_t* cr, int width, int height, PangoContext* text);

    cairo_t* cr;
    double w, h;

    // Paths, appended to the current path.
    void roundRect(double x, double y, double rw, double rh, double r);
    void circle(double cx, double cy, double r);
    void ellipse(double cx, double cy, double rx, double ry);
    void polygon(const std::vector<Pt>& pts);
    void star(double cx, double cy, double outer, double inner, int points, double turnDeg);

    void setColor(const Rgb& c);
    /// Fills the path built by `path` in the cartoon look, then strokes its outline.
    void shape(const PathFn& path, const ShapeDef& def);
    /// Fills with a vertical gradient between two colours over the path's extents.
    void fillVertical(const PathFn& path, const Rgb& top, const Rgb& bottom);
    void fillFlat(const PathFn& path, const Rgb& c);
    void stroke(const PathFn& path, double width, const Rgb& c);
    /// Soft radial glow, transparent at radius r.
    void glow(double cx, double cy, double r, const Rgb& c);

    /// Draws text centred on (cx, cy); shrinks it to the box of the definition.
    void text(const std::string& s, double cx, double cy, const TextDef& def);
    /// Pixel size of the text as `text` would draw it at def.size, before shrinking.
    Pt measure(const std::string& s, double size);

    /// Ink outline width suiting a shape of the given size.
    static double inkFor(double size) { return size < 30 ? 2 : size < 90 ? 3 : size / 28; }

private:
    PangoLayout* layout(const std::string& s, double size, Align align, double spacing);
    PangoContext* m_text;
};

/// Fontconfig set-up: only the game font is known, so no system font decides how text looks.
/// Throws std::runtime_error when the font file cannot be loaded.
void loadGameFont(const std::string& fontFile);
/// A text context for one worker thread, drawing with the game font.
PangoContext* newTextContext();
/// The family name Pango resolved for the game font; "Play" when all is well.
std::string resolvedFontFamily(PangoContext* ctx);

}  // namespace artgen
