#pragma once
// Where the title menu puts things: the eyes that follow a touch.

namespace menus {

inline constexpr double kCx = 480, kCy = 270, kW = 960, kH = 540;

struct EyeTargets {
    double leftX, rightX, y;
};

/// Where both eyes look for a touch beginning at (x, y) on the background.
constexpr EyeTargets eyeTargets(double x, double y) {
    EyeTargets t{};
    if (x > 454 && x < 507) {
        t.leftX = kCx - 29, t.rightX = kCx + 34;
    } else if (x > kCx) {
        t.leftX = kCx - 29, t.rightX = kCx + 43;
    } else {
        t.leftX = kCx - 38, t.rightX = kCx + 34;
    }
    if (y > 148 && y < 187)
        t.y = 168;
    else if (y > 168)
        t.y = 173;
    else
        t.y = 164;
    return t;
}

}  // namespace menus
