#pragma once
// Where the title menu puts things: the eyes that follow a touch and the cells of the level grid.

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

inline constexpr int kGridColumns = 11, kGridRows = 6, kGridLevels = kGridColumns * kGridRows;
inline constexpr double kGridCell = 62;

struct Point {
    double x, y;
};

/// The centre of level n's cell (n from 1 to 66): row r, column c from 1, 62-unit cells with
/// gaps of 18 across and 10 down.
constexpr Point levelCellCentre(int n) {
    const int c = (n - 1) % kGridColumns + 1, r = (n - 1) / kGridColumns + 1;
    return {30 + 31 + 18.0 * c + kGridCell * (c - 1), 80 + 31 + 10.0 * r + kGridCell * (r - 1)};
}

}  // namespace menus
