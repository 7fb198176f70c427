#pragma once
// Drawing pieces that several recipes share: balls, coins, icons, faces, flames and flags.
#include "paint.h"

#include <string>
#include <vector>

namespace artgen {

inline const Rgb kSkin{0.96, 0.78, 0.62, 1};
/// The look of a body part: a coloured fill with the usual outline and shading.
inline ShapeDef body(const Rgb& c, double ow = 2.6) {
    return {.fill = c, .outline = ow, .shade = 0.24};
}

enum class BallLook { Classic, Fire, Life };
BallLook ballLookFrom(const std::string& name);  // "classic", "fire", "life"
void drawBall(Painter& p, double cx, double cy, double r, BallLook look);

void drawCoin(Painter& p, double cx, double cy, double r);

/// A white symbol with a dark outline filling a box of `size` centred on (cx, cy).
/// Throws RowError for an unknown name.
void drawIcon(Painter& p, const std::string& name, double cx, double cy, double size,
              const Rgb& color = kWhite);

struct FaceDef {
    double cx = 0, cy = 0;
    double size = 58;  // side of the square head
    Rgb skin{0.96, 0.78, 0.62, 1};
    Rgb hair{0.33, 0.20, 0.12, 1};
    std::string mood = "normal";  // "normal", "shoot", "angry", "happy"
    bool pupils = true;           // false leaves white eyes for separate pupil images
    bool hairOn = true;
    double eyeShift = 0.08;  // how far the eyes sit towards the right, in head sizes
    bool mouth = true;
    bool nose = true;
    std::vector<Pt> eyes;  // explicit eye centres; empty places them from eyeShift
    double eyeRadius = 0;  // with explicit eyes: their half width
};
/// The square cartoon head, looking to the right.
void drawFace(Painter& p, const FaceDef& f);
/// The eyes and mouth alone, for heads whose shape is drawn by the caller.
void drawFeatures(Painter& p, const FaceDef& f, const Rgb& eyeWhite = kWhite);

/// A branching antler growing up from (x, y), to the left (dir -1) or right (dir 1).
void drawAntler(Painter& p, double x, double y, double dir, double s, const Rgb& c);

/// A flame tongue standing on (cx, base), `height` tall, leaning by `lean` (-1..1).
void flamePath(Painter& p, double cx, double base, double width, double height, double lean);
void drawFlame(Painter& p, double cx, double base, double width, double height, double lean,
               double outline);

/// A flag inside the box; pattern "hstripes", "vstripes" or "union".
void drawFlagField(Painter& p, double x, double y, double fw, double fh, const std::string& pattern,
                   const std::vector<Rgb>& colors);

}  // namespace artgen
