// How the game's small art reads: the spent booster looks unavailable, the life icons stand out on
// every sky they are drawn on, and the menu's dialect line leaves the title's letters whole.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "test_paths.h"

namespace match_art_test {

namespace {

const std::string kAssets = KELVARRO_BINARY_DIR "/assets";

struct Rgba {
    double r, g, b, a;
    double luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
};

struct Picture {
    std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> s{nullptr, SDL_FreeSurface};
    explicit Picture(const std::string& file) {
        if (SDL_Surface* raw = IMG_Load((kAssets + "/" + file).c_str())) {
            s.reset(SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0));
            SDL_FreeSurface(raw);
        }
    }
    int w() const { return s->w; }
    int h() const { return s->h; }
    Rgba at(int x, int y) const {
        const Uint32 v =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch)[x];
        return {(v >> 16 & 0xFF) / 255.0, (v >> 8 & 0xFF) / 255.0, (v & 0xFF) / 255.0,
                (v >> 24) / 255.0};
    }
};

TEST(MatchArt, TheSpentBoosterIsGreyAllOver) {
    Picture grey("boost-1-grey.png"), lit("boost-1.png");
    ASSERT_TRUE(grey.s && lit.s);
    double litColour = 0;
    for (int y = 0; y < grey.h(); ++y)
        for (int x = 0; x < grey.w(); ++x) {
            const Rgba p = grey.at(x, y);
            if (p.a < 0.05) continue;
            const double chroma = std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b});
            EXPECT_LE(chroma, 0.02) << "coloured pixel at " << x << "," << y;
            if (chroma > 0.02) return;
        }
    // The lit button is in colour, so the check above has something to tell apart.
    for (int y = 0; y < lit.h(); ++y)
        for (int x = 0; x < lit.w(); ++x) {
            const Rgba p = lit.at(x, y);
            litColour = std::max(litColour, std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}));
        }
    EXPECT_GT(litColour, 0.5);
}

TEST(MatchArt, LifeIconsStandOutOnEverySky) {
    Picture icon("ball-small.png");
    ASSERT_TRUE(icon.s);
    ASSERT_EQ(icon.w(), 20);
    // The icon's silhouette edge: opaque pixels next to clear ones.
    auto edge = [&](int x, int y) {
        if (icon.at(x, y).a < 0.5) return false;
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= icon.w() || ny >= icon.h() || icon.at(nx, ny).a < 0.5)
                return true;
        }
        return false;
    };
    // The skies behind the icons on the HUD row (x 50 to 150, y 20 to 40), dimmed by the band.
    const double band = 0.39;
    for (const char* sky : {"gameplayscreen6.png", "snowfield.png"}) {
        SCOPED_TRACE(sky);
        Picture bg(sky);
        ASSERT_TRUE(bg.s);
        double darkest = 1, lightest = 0;
        for (int y = 20; y < 40; ++y)
            for (int x = 50; x < 150; ++x) {
                const double l = bg.at(x, y).luma() * (1 - band);
                darkest = std::min(darkest, l);
                lightest = std::max(lightest, l);
            }
        // Against the darkest and the lightest patch of this sky, the silhouette's edge differs
        // on average by more than a third of the scale, so the icon's outline reads.
        for (double skyLuma : {darkest, lightest}) {
            double sum = 0;
            int n = 0;
            for (int y = 0; y < icon.h(); ++y)
                for (int x = 0; x < icon.w(); ++x)
                    if (edge(x, y)) {
                        const Rgba p = icon.at(x, y);
                        const double over = p.luma() * p.a + skyLuma * (1 - p.a);
                        sum += std::fabs(over - skyLuma);
                        ++n;
                    }
            ASSERT_GT(n, 20);
            EXPECT_GT(sum / n, 1.0 / 3) << "sky luma " << skyLuma;
        }
    }
}

TEST(MenuArt, TheDialectLineLeavesTheTitleLettersWhole) {
    // Both centred on x 480 in the title menu, the title at y 95 and the dialect line at y 135.
    Picture title("title-name.png"), dialect("title-name_vie.png");
    ASSERT_TRUE(title.s && dialect.s);
    const int titleLeft = 480 - title.w() / 2, titleTop = 95 - title.h() / 2;
    const int lineLeft = 480 - dialect.w() / 2, lineTop = 135 - dialect.h() / 2;
    // The letters' own fill, light yellow to orange; the drop shadow beneath may be covered.
    auto letter = [](const Rgba& p) { return p.a > 0.5 && p.r > 0.9 && p.g > 0.5 && p.b < 0.45; };
    int letters = 0, lowest = 0;
    for (int y = 0; y < title.h(); ++y)
        for (int x = 0; x < title.w(); ++x) {
            if (!letter(title.at(x, y))) continue;
            ++letters;
            lowest = std::max(lowest, titleTop + y);
            const int lx = titleLeft + x - lineLeft, ly = titleTop + y - lineTop;
            if (lx < 0 || ly < 0 || lx >= dialect.w() || ly >= dialect.h()) continue;
            EXPECT_LT(dialect.at(lx, ly).a, 0.1)
                << "the dialect line covers the title's letters at y " << titleTop + y;
            if (dialect.at(lx, ly).a >= 0.1) return;
        }
    EXPECT_GT(letters, 5000);
    EXPECT_GT(lowest, 90);  // the letters do hang down towards the line, so the check bites
}

}  // namespace

}  // namespace match_art_test
