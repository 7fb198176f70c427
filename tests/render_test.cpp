/*
 * Builds small scenes, draws them in software and compares pixels, measured sizes and object lists
 * with values worked out by hand. Most tests share a fixture that writes PNGs to a temporary
 * folder and sets up an asset store, a stage and a headless app over it; a test adds objects to
 * the root group, calls draw() and reads the frame back with at() or inkIn(). Where renderer
 * caching is at stake, tests drive TreeRenderer on surfaces of their own and compare two
 * renderings byte for byte. The object list is checked without a renderer, on a measurer with
 * fixed sizes.
 */
#include "platform/headless/headless_app.h"
#include "platform/objects_json.h"
#include "platform/sdl/asset_store.h"
#include "platform/sdl/renderer.h"
#include "png_fixture.h"

#include <SDL.h>
#include <SDL_image.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace render_test {

using png_test::writePng;

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Optional: where this font is not installed, the tests that need real glyph shapes skip
// themselves instead of failing.
const char* const kTestFont = "/usr/share/fonts/truetype/play/Play-Regular.ttf";

struct Pixel {
    int r = 0, g = 0, b = 0;
};

// Compares channel by channel with an inclusive tolerance, so by default 255 matches 249 but not
// 248. One channel out of range is enough to fail.
bool near(Pixel p, Pixel q, int tol = 6) {
    return std::abs(p.r - q.r) <= tol && std::abs(p.g - q.g) <= tol && std::abs(p.b - q.b) <= tol;
}

// Lives in the same namespace as Pixel so that gtest finds it by argument lookup and failure
// messages show the colour instead of raw bytes.
std::ostream& operator<<(std::ostream& os, Pixel p) {
    return os << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

// The three objects depend on each other: the stage is built on the store, the app on both. SetUp
// creates them in that order and TearDown releases them in reverse.
struct RenderTest : ::testing::Test {
    fs::path dir;
    std::unique_ptr<AssetStore> store;
    std::unique_ptr<Stage> stage;
    std::unique_ptr<HeadlessApp> app;
    // Borrowed from the app, so it is not freed here. It is null until the first draw(), and at()
    // and inkIn() read through it unchecked, so a test has to draw before it looks.
    SDL_Surface* frame = nullptr;

    void SetUp() override {
        // The test's name keeps the tests of this fixture in separate folders. Whatever an earlier
        // run left under the same name is removed before new files are written.
        dir = fs::temp_directory_path() /
              ("kelvarro_render_" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        writePng(dir / "red.png", 200, 20, [](int, int) { return 0xFFFF0000u; });
        writePng(dir / "white.png", 100, 100, [](int, int) { return 0xFFFFFFFFu; });
        writePng(dir / "halves.png", 40, 20,
                 [](int x, int) { return x < 20 ? 0xFFFF0000u : 0xFF0000FFu; });
        // Alpha 0x80 is 128 of 255, so this white reads as a mid grey of about 128 over the black
        // background. writePng creates the subfolder itself.
        writePng(dir / "theme_1" / "soft.png", 30, 10, [](int, int) { return 0x80FFFFFFu; });
        std::error_code ec;
        // Copied under the file name behind the font "Mecha" that the text tests lay out with. The
        // error code keeps a failed copy from throwing; the text tests then find no file and skip.
        if (fs::exists(kTestFont)) fs::copy_file(kTestFont, dir / "Mecha.ttf", ec);
        store = std::make_unique<AssetStore>(dir.string());
        stage = std::make_unique<Stage>(*store);
        app = std::make_unique<HeadlessApp>(*stage, *store);
    }
    void TearDown() override {
        // Users go before what they were built on, and the folder goes last, when no store is left
        // that could read from it.
        app.reset();
        stage.reset();
        store.reset();
        fs::remove_all(dir);
    }

    Group& root() { return stage->root(); }
    // Returns void because the ASSERT macros need that. Fetches the surface anew each time, since
    // a changed screen size gives a frame of other dimensions; pixels read before the next draw()
    // still show the old scene.
    void draw() {
        frame = app->drawFrame();
        ASSERT_NE(frame, nullptr);
    }
    Pixel at(int x, int y) const {
        // The pitch counts bytes, so the row is found on a byte pointer before the cast to 32-bit
        // pixels. Coordinates are not checked and must lie inside the frame. Alpha is dropped:
        // 0xFF336699 gives (51, 102, 153).
        Uint32 v = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(frame->pixels) +
                                                   y * frame->pitch)[x];
        return {static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>(v & 0xFF)};
    }
    // Bounds of every pixel brighter than black in a screen rectangle.
    struct Ink {
        // Starts as an inside-out box, so the first pixel found sets all four sides through min
        // and max. An x1 still at -1 means nothing was found, which is all that any() looks at.
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        bool any() const { return x1 >= 0; }
    };
    // The right and bottom limits are exclusive and the rectangle is clipped to the frame, so it
    // may reach outside. The bounds returned are inclusive: a shape's width is x1 - x0 + 1.
    Ink inkIn(int left, int top, int right, int bottom) const {
        Ink ink;
        for (int y = std::max(top, 0); y < std::min(bottom, frame->h); ++y)
            for (int x = std::max(left, 0); x < std::min(right, frame->w); ++x) {
                Pixel p = at(x, y);
                // The channel sum must exceed 60, so (20, 20, 20) still counts as background. This
                // keeps the faintest edge pixels of smoothed shapes out of the bounds.
                if (p.r + p.g + p.b > 60) {
                    ink.x0 = std::min(ink.x0, x);
                    ink.y0 = std::min(ink.y0, y);
                    ink.x1 = std::max(ink.x1, x);
                    ink.y1 = std::max(ink.y1, y);
                }
            }
        return ink;
    }
    // Anchors the rectangle at its top left, so x and y name the first pixel covered: 100 × 50 at
    // (200, 100) fills columns 200 to 299 and rows 100 to 149.
    Rect& rect(double x, double y, double w, double h, const char* fill) {
        Rect& r = root().newRect({w, h, Color::hex(fill)});
        r.setAnchor(0, 0);
        r.setPosition(x, y);
        return r;
    }
};

const Pixel kBlack{0, 0, 0}, kRed{255, 0, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

TEST_F(RenderTest, SolidRectLandsOnItsPixels) {
    rect(200, 100, 100, 50, "#ff0000");
    draw();
    EXPECT_EQ(frame->w, 960);
    // The first and last covered pixels are probed together with their outer neighbours, so an
    // offset or a size that is wrong by a single pixel shows up.
    EXPECT_TRUE(near(at(200, 100), kRed)) << at(200, 100);
    EXPECT_TRUE(near(at(299, 149), kRed)) << at(299, 149);
    EXPECT_TRUE(near(at(199, 100), kBlack)) << at(199, 100);
    EXPECT_TRUE(near(at(300, 120), kBlack)) << at(300, 120);
    EXPECT_TRUE(near(at(250, 150), kBlack)) << at(250, 150);
}

TEST_F(RenderTest, LetterBoxingScalesTheCanvasAndKeepsWhatLiesBeyondIt) {
    // The canvas in white; a grey band reaching past its top and bottom edges.
    rect(0, 0, 960, 540, "#ffffff");
    // At 1000 × 1000 the band is about 41.7 wide and runs from y 10.4 to 989.6. The probe at (20,
    // 100) therefore hits it above the canvas, while (500, 100) at the same height stays black.
    rect(0, -200, 40, 940, "#808080");
    struct Case {
        int w, h;
        int x, y;
        Pixel expect;
    };
    const Case cases[] = {
        {1920, 1080, 1919, 1079, kWhite},        // same aspect: no bars
        {1920, 1080, 60, 540, {128, 128, 128}},  // the band doubled: 0..80 wide
        {1920, 1080, 100, 100, kWhite},
        // 1000 × 1000: scale 1000/960, canvas 562.5 high from y 218.75
        {1000, 1000, 500, 100, kBlack},
        {1000, 1000, 500, 900, kBlack},
        {1000, 1000, 500, 500, kWhite},
        {1000, 1000, 500, 225, kWhite},
        {1000, 1000, 500, 210, kBlack},
        {1000, 1000, 20, 100, {128, 128, 128}},  // the band shows in the bar above
    };
    for (const Case& c : cases) {
        // The scene is built once and only the screen changes, so a case also shows that nothing
        // of the previous scale sticks.
        app->setScreenSize(c.w, c.h);
        draw();
        // Fatal, because at() does no range check and a probe such as (1919, 1079) would lie
        // outside a smaller frame.
        ASSERT_EQ(frame->w, c.w);
        ASSERT_EQ(frame->h, c.h);
        EXPECT_TRUE(near(at(c.x, c.y), c.expect))
            << c.w << "x" << c.h << " at " << c.x << "," << c.y << ": " << at(c.x, c.y);
    }
}

TEST_F(RenderTest, RotationTurnsAboutTheAnchor) {
    // A bar 200 × 20 hanging from its left middle at (480, 270), turned a quarter clockwise,
    // points down, whether it is a rectangle or an image, or turned by its group.
    struct Case {
        const char* what;
        bool image;
        bool byGroup;
    };
    const Case cases[] = {{"rect", false, false},
                          {"image", true, false},
                          {"rect in group", false, true},
                          {"image in group", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Group& g = root().newGroup();
        DisplayObject* bar;
        if (c.image) {
            bar = &g.newImage("red.png");
        } else {
            bar = &g.newRect({200, 20, Color::hex("#ff0000")});
        }
        // Puts the pivot at the left middle. With y pointing down, a clockwise quarter turn sends
        // the length of 200 to rows 270 to 469 and spreads the thickness of 20 over columns 470 to
        // 489.
        bar->setAnchor(0, 0.5);
        if (c.byGroup) {
            // The bar stays at the group's origin, so the group's position becomes the pivot and
            // the same pixels are expected as when the bar itself turns.
            g.setPosition(480, 270);
            g.rotation = 90;
        } else {
            bar->setPosition(480, 270);
            bar->rotation = 90;
        }
        draw();
        EXPECT_TRUE(near(at(480, 300), kRed, 30)) << at(480, 300);
        EXPECT_TRUE(near(at(480, 460), kRed, 30)) << at(480, 460);
        // An anticlockwise turn would cover this pixel, as would a turn about the bar's centre.
        // The next probe lies where the unturned bar would be.
        EXPECT_TRUE(near(at(480, 240), kBlack)) << at(480, 240);
        EXPECT_TRUE(near(at(600, 270), kBlack)) << at(600, 270);
        Ink ink = inkIn(0, 0, 960, 540);
        EXPECT_NEAR(ink.x0, 470, 2);
        EXPECT_NEAR(ink.x1, 489, 2);
        EXPECT_NEAR(ink.y0, 270, 2);
        EXPECT_NEAR(ink.y1, 469, 2);
        g.removeSelf();
        // removeSelf() alone leaves the group in the tree; the sweep takes it out before the next
        // case adds its own.
        stage->sweep();
    }
}

TEST_F(RenderTest, SkewFromAnUnevenlyScaledParentIsDrawn) {
    // A turned square inside a group stretched sideways becomes a rhombus: its centre is red
    // and the corners of its bounds are not.
    Group& g = root().newGroup();
    g.setPosition(480, 270);
    // The stretch applies after the child's turn. The half diagonals of the 100 × 100 square, 70.7
    // each, become 212 across and 70.7 down, a shape that no rotated rectangle can cover.
    g.xScale = 3;
    Image& img = g.newImage("white.png");
    img.rotation = 45;
    img.tint = Color::hex("#ff0000");
    draw();
    // The rhombus: |dx| / 212 + |dy| / 70.7 <= 1 around (480, 270).
    struct Probe {
        int x, y;
        bool inside;
    };
    // Probes come in pairs close to an edge. At (630, 285) the sum is 150 / 212 + 15 / 70.7 =
    // 0.92, inside; at (630, 300) it is 1.13, outside, although still within the bounding box.
    const Probe probes[] = {{480, 270, true}, {480, 330, true},  {480, 345, false},
                            {630, 285, true}, {630, 300, false}, {290, 270, true},
                            {330, 215, false}};
    for (const Probe& p : probes)
        EXPECT_TRUE(near(at(p.x, p.y), p.inside ? kRed : kBlack, 40))
            << p.x << "," << p.y << ": " << at(p.x, p.y);
}

TEST_F(RenderTest, OpacityMultipliesDownTheTree) {
    struct Case {
        double group, object;
        int grey;
    };
    // The expected grey is 255 times the product of both opacities: 0.5 × 0.5 × 255 = 63.75, about
    // 64. The last case reaches the same product from the object alone.
    const Case cases[] = {{1, 1, 255}, {0.5, 1, 128}, {0.5, 0.5, 64}, {1, 0.25, 64}};
    for (const Case& c : cases) {
        Group& g = root().newGroup();
        g.alpha = c.group;
        Rect& r = g.newRect({100, 100, Color::hex("#ffffff")});
        r.setPosition(480, 270);
        r.alpha = c.object;
        draw();
        EXPECT_NEAR(at(480, 270).g, c.grey, 3) << c.group << " × " << c.object;
        g.removeSelf();
        stage->sweep();
    }
}

TEST_F(RenderTest, HiddenObjectsAreNotDrawn) {
    // This rectangle and the next are visible and opaque themselves, so only the state of their
    // parent group can keep them off the screen.
    Group& hidden = root().newGroup();
    hidden.isVisible = false;
    hidden.newRect({100, 100, Color::hex("#ffffff")}).setPosition(200, 200);
    Group& faded = root().newGroup();
    faded.alpha = 0;
    faded.newRect({100, 100, Color::hex("#ffffff")}).setPosition(500, 200);
    Rect& gone = root().newRect({100, 100, Color::hex("#ffffff")});
    gone.setPosition(800, 200);
    gone.removeSelf();  // still in the tree until the sweep
    draw();
    EXPECT_FALSE(inkIn(0, 0, 960, 540).any());
}

TEST_F(RenderTest, GradientRunsFromLeftToRight) {
    for (double rotation : {0.0, 180.0}) {
        Rect& r = root().newRect({400, 100, Color::hex("#ff0000")});
        r.gradient = true;
        r.fillRight = Color::hex("#0000ff");
        r.setPosition(480, 270);
        r.rotation = rotation;
        draw();
        // The rectangle covers columns 280 to 679, so the outer probes lie about 3 pixels inside
        // its ends, where the colour has moved by only about 2 of 255. The half turn swaps the
        // ends and leaves the middle as it is.
        Pixel left = at(283, 270), right = at(677, 270), mid = at(480, 270);
        Pixel wantLeft = rotation == 0 ? kRed : kBlue, wantRight = rotation == 0 ? kBlue : kRed;
        EXPECT_TRUE(near(left, wantLeft, 8)) << rotation << ": " << left;
        EXPECT_TRUE(near(right, wantRight, 8)) << rotation << ": " << right;
        EXPECT_TRUE(near(mid, {128, 0, 128}, 12)) << rotation << ": " << mid;
        EXPECT_TRUE(near(at(270, 270), kBlack));
        r.removeSelf();
        stage->sweep();
    }
}

TEST_F(RenderTest, BlendModesCombineWithWhatIsBeneath) {
    struct Case {
        BlendMode mode;
        const char* below;
        const char* above;
        Pixel expect;
    };
    // Add sums the channels and stops at 255: 128 + 128 gives 255. Multiply takes the product over
    // 255: red 255 × 128 / 255 = 128, green 128 × 255 / 255 = 128, and blue stays 0.
    const Case cases[] = {
        {BlendMode::Normal, "#ff0000", "#00ff00", {0, 255, 0}},
        {BlendMode::Add, "#ff0000", "#00ff00", {255, 255, 0}},
        {BlendMode::Add, "#808080", "#808080", {255, 255, 255}},
        {BlendMode::Multiply, "#ff8000", "#80ffff", {128, 128, 0}},
    };
    for (const Case& c : cases) {
        // Created first and therefore drawn first; the second rectangle blends with it as its
        // backdrop.
        Rect& below = rect(100, 100, 200, 200, c.below);
        Rect& above = rect(150, 150, 100, 100, c.above);
        above.blend = c.mode;
        draw();
        EXPECT_TRUE(near(at(200, 200), c.expect, 3)) << static_cast<int>(c.mode) << " " << c.above
                                                     << " on " << c.below << ": " << at(200, 200);
        below.removeSelf();
        above.removeSelf();
        stage->sweep();
    }
    // Screen brightens both inputs and never darkens (on the software renderer it adds).
    rect(100, 100, 200, 200, "#804000");
    Image& img = root().newImage("white.png");
    img.setPosition(200, 200);
    img.tint = Color::hex("#406080");
    img.blend = BlendMode::Screen;
    draw();
    Pixel p = at(200, 200);
    // The limits are the larger input of each channel, so adding and true screening both pass. Red
    // 0x80 with 0x40 gives 192 when added and 160 when screened, and neither falls below 128.
    EXPECT_GE(p.r, 0x80);
    EXPECT_GE(p.g, 0x60);
    EXPECT_GE(p.b, 0x80);
    EXPECT_GT(p.r + p.g + p.b, 0x80 + 0x60 + 0x80);
}

TEST_F(RenderTest, ImagesAreTintedFlippedAndFoundInSubfolders) {
    Image& plain = root().newImage("halves.png");
    plain.setPosition(100, 100);
    Image& flipped = root().newImage("halves.png");
    flipped.setPosition(200, 100);
    flipped.flipX = true;
    Image& tinted = root().newImage("white.png");
    tinted.setPosition(400, 100);
    tinted.tint = Color::hex("#00ff00");
    Image& soft = root().newImage("theme_1/soft.png");
    soft.setPosition(600, 100);
    // Read before anything is drawn: an image takes its size from the file when it is created.
    EXPECT_EQ(soft.width, 30);
    EXPECT_EQ(soft.height, 10);
    draw();
    // At 40 wide and centred on 100, the image covers columns 80 to 119, so the two probes fall
    // into different halves. The flipped copy 100 further right has to show the colours the other
    // way round.
    EXPECT_TRUE(near(at(85, 100), kRed));
    EXPECT_TRUE(near(at(115, 100), kBlue));
    EXPECT_TRUE(near(at(185, 100), kBlue));
    EXPECT_TRUE(near(at(215, 100), kRed));
    EXPECT_TRUE(near(at(400, 100), {0, 255, 0}));
    EXPECT_TRUE(near(at(600, 100), {128, 128, 128}, 3)) << at(600, 100);  // half transparent
}

TEST_F(RenderTest, AFrameDrawsOnlyItsPartOfTheSheetInEveryPath) {
    // The right half of halves.png, stretched, plain, flipped, rotated and skewed: blue only.
    auto frame = [&](double x, double y) -> Image& {
        Image& img = root().newImage("halves.png");
        // The frame starts exactly where the red half ends, so sampling one column too far to the
        // left brings in red. Stretching 20 pixels to 60 makes such a slip easier to see.
        img.frame = {20, 0, 20, 20};
        img.width = img.height = 60;
        img.setPosition(x, y);
        return img;
    };
    // Inside this test the name frame means the lambda and hides the fixture's member, which
    // draw() and at() go on using.
    frame(100, 100);
    frame(250, 100).flipX = true;
    frame(400, 100).rotation = 30;
    Group& skew = root().newGroup();
    skew.setPosition(600, 100);
    skew.rotation = 45;
    skew.xScale = 2;
    Group& inner = skew.newGroup();
    inner.rotation = 20;
    // The helper appends to the root, so the new image is the root's last child. Moved into the
    // inner group, its position (0, 0) becomes (600, 100) on the screen, under an uneven scale
    // between two rotations.
    frame(0, 0);
    inner.insert(root().child(root().numChildren() - 1));
    draw();
    for (int x : {100, 250, 400, 600}) {
        const Ink red = [&] {
            // Only x1 is recorded, which is enough for any(). The colour test wants strong red
            // with little blue, so that blue pixels do not count.
            Ink ink;
            for (int y = 50; y < 150; ++y)
                for (int px = x - 70; px < x + 70; ++px) {
                    const Pixel p = at(px, y);
                    if (p.r > 128 && p.b < 100) ink.x1 = px;
                }
            return ink;
        }();
        EXPECT_FALSE(red.any()) << "red from the other half near x " << x;
        EXPECT_TRUE(near(at(x, 100), kBlue)) << x;
    }
}

TEST_F(RenderTest, MirroringByScaleRotationAndFlipCombine) {
    // quarters.png: red top left, blue top right, green bottom left, white bottom right. Each
    // case gives the colours seen at the screen's top left and top right of its centre.
    writePng(dir / "quarters.png", 40, 40, [](int x, int y) {
        // Four different colours make each combination of mirror and quarter turn distinguishable
        // from just two probes in the upper half.
        if (y < 20) return x < 20 ? 0xFFFF0000u : 0xFF0000FFu;
        return x < 20 ? 0xFF00FF00u : 0xFFFFFFFFu;
    });
    const Pixel kGreen{0, 255, 0};
    struct Case {
        double xScale, yScale, rotation;
        bool flipX;
        Pixel topLeft, topRight;
    };
    // Scale and flip act before the rotation. For {2, -1, 90} the vertical mirror first puts green
    // at the top left and red at the bottom left; the clockwise quarter turn then carries red to
    // the top left and green to the top right.
    const Case cases[] = {
        {1, 1, 0, false, kRed, kBlue},     {1, 1, 0, true, kBlue, kRed},
        {-1, 1, 0, false, kBlue, kRed},    {-1, 1, 0, true, kRed, kBlue},
        {1, -1, 0, false, kGreen, kWhite}, {1, 1, 180, false, kWhite, kGreen},
        {1, -1, 180, false, kBlue, kRed},  {-1, 1, 180, false, kGreen, kWhite},
        {-1, -1, 0, true, kGreen, kWhite}, {1, 1, 90, false, kGreen, kRed},
        {2, -1, 90, false, kRed, kGreen},
    };
    for (const Case& c : cases) {
        Image& img = root().newImage("quarters.png");
        img.setPosition(480, 270);
        img.xScale = c.xScale;
        img.yScale = c.yScale;
        img.rotation = c.rotation;
        img.flipX = c.flipX;
        draw();
        // Ten pixels from the centre in both directions is the middle of an unscaled quarter, well
        // away from the seams where colours may mix.
        Pixel tl = at(470, 260), tr = at(490, 260);
        EXPECT_TRUE(near(tl, c.topLeft, 10) && near(tr, c.topRight, 10))
            << c.xScale << " " << c.yScale << " " << c.rotation << " " << c.flipX << ": " << tl
            << " " << tr;
        img.removeSelf();
        stage->sweep();
    }
}

TEST_F(RenderTest, CirclesAreRoundAndTinted) {
    Circle& c = root().newCircle(50, Color::hex("#00ff00"));
    c.setPosition(480, 270);
    Circle& small = root().newCircle(4, Color::hex("#ffffff"));
    small.setPosition(100, 100);
    draw();
    EXPECT_TRUE(near(at(480, 270), {0, 255, 0}));
    EXPECT_TRUE(near(at(480, 223), {0, 255, 0}));  // just inside the top edge
    EXPECT_TRUE(near(at(434, 224), kBlack));       // the corner of its square
    EXPECT_TRUE(near(at(520, 310), kBlack));       // outside the diagonal at 56.6
    // Radius 50 about x 480 gives columns 430 to 529. The search area leaves out the small dot,
    // which would otherwise widen the bounds.
    Ink ink = inkIn(400, 190, 560, 350);
    EXPECT_NEAR(ink.x0, 430, 1);
    EXPECT_NEAR(ink.x1, 529, 1);
    Ink dot = inkIn(90, 90, 110, 110);
    // The bounds are inclusive, hence the + 1: radius 4 should give a dot 8 pixels wide.
    EXPECT_NEAR(dot.x1 - dot.x0 + 1, 8, 1);
}

TEST_F(RenderTest, MissingImageIsAMagentaPlaceholderReportedOnce) {
    ::testing::internal::CaptureStderr();
    // Capturing has already begun, because a file may be reported as soon as an image asks for its
    // size. Two images and two draws offer several chances for a repeated report.
    Image& a = root().newImage("nowhere.png");
    Image& b = root().newImage("nowhere.png");
    a.setPosition(100, 100);
    b.setPosition(300, 100);
    draw();
    draw();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(a.width, 64);
    EXPECT_EQ(a.height, 64);
    EXPECT_TRUE(store->isMissing("nowhere.png"));
    std::string line = "missing asset: nowhere.png\n";
    ASSERT_NE(err.find(line), std::string::npos) << err;
    // Searches again from one character past the first hit; finding nothing proves that the line
    // was printed exactly once.
    EXPECT_EQ(err.find(line, err.find(line) + 1), std::string::npos) << err;
    // The top-left cell of the checker is magenta, its neighbour black.
    EXPECT_TRUE(near(at(70, 70), {255, 0, 255})) << at(70, 70);
    // The placeholder is 64 wide and centred on 100, so it begins at 68. This probe is 10 pixels
    // in and already belongs to the second cell.
    EXPECT_TRUE(near(at(78, 70), kBlack)) << at(78, 70);
    EXPECT_TRUE(near(at(270, 70), {255, 0, 255}));
}

// One text and its expected layout. A boxWidth of 0 means no box, so nothing wraps; lines of 0
// means that the exact number depends on the font and only a minimum of three is required.
struct TextCase {
    const char* text;
    double boxWidth;
    Align align;
    int lines;
};

TEST_F(RenderTest, TextIsDrawnInsideTheBoxItWasMeasuredWith) {
    if (!fs::exists(dir / "Mecha.ttf")) GTEST_SKIP() << "no test font";
    const TextCase cases[] = {
        {"Hello world", 0, Align::Left, 1},
        {"Mundart\nWienerisch", 300, Align::Left, 2},
        {"Right", 400, Align::Right, 1},
        {"Middle", 400, Align::Center, 1},
        {"a longer line that has to wrap inside the narrow box", 180, Align::Left, 0},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        TextDef def;
        def.text = c.text;
        def.size = 40;
        def.boxWidth = c.boxWidth;
        def.align = c.align;
        Text& t = root().newText(def);
        t.setAnchor(0, 0);
        t.setPosition(100, 50);
        // Laid out directly through the store as the reference for both the object's size and the
        // ink on screen. The arguments have to match the definition above.
        TextLayout layout = store->layoutText(c.text, "Mecha", 40, c.boxWidth);
        if (c.lines > 0) {
            EXPECT_EQ(layout.lines.size(), static_cast<std::size_t>(c.lines));
        } else {
            EXPECT_GE(layout.lines.size(), 3u);
            for (double w : layout.lineWidths) EXPECT_LE(w, c.boxWidth);
        }
        EXPECT_DOUBLE_EQ(t.height, layout.height);
        EXPECT_DOUBLE_EQ(t.height, layout.headroom + layout.lines.size() * layout.lineSkip);
        // Without a box the text is as wide as its line. Looking at the first line is enough,
        // since the only case without a box has just one.
        EXPECT_DOUBLE_EQ(t.width, c.boxWidth > 0 ? c.boxWidth : layout.lineWidths[0]);
        draw();
        Ink ink = inkIn(0, 0, 960, 540);
        // Fatal, because the bounds of an empty search are placeholders and the comparisons below
        // would mean nothing.
        ASSERT_TRUE(ink.any());
        // Ink stays inside the measured box (a pixel of overhang allowed) ...
        EXPECT_GE(ink.x0, 100 - 1);
        EXPECT_LE(ink.x1, 100 + t.width + 1);
        EXPECT_GE(ink.y0, 50);
        EXPECT_LE(ink.y1, 50 + t.height);
        // ... and sits where the alignment puts the widest line.
        double widest = *std::max_element(layout.lineWidths.begin(), layout.lineWidths.end());
        double left = 100 + (c.align == Align::Left    ? 0
                             : c.align == Align::Right ? t.width - widest
                                                       : (t.width - widest) / 2);
        EXPECT_NEAR(ink.x0, left, 4);
        EXPECT_NEAR(ink.x1, left + widest, 4);
        // Ink has to span the distance from the first line to the last plus 15 pixels of glyph, so
        // lines drawn on top of each other fail.
        EXPECT_GT(ink.y1 - ink.y0, (layout.lines.size() - 1) * layout.lineSkip + 15);
        t.removeSelf();
        stage->sweep();
    }
}

TEST_F(RenderTest, TextKeepsItsLayoutOnALargerScreen) {
    if (!fs::exists(dir / "Mecha.ttf")) GTEST_SKIP() << "no test font";
    TextDef def;
    def.text = "Score 1234";
    def.size = 30;
    Text& t = root().newText(def);
    t.setAnchor(0, 0);
    t.setPosition(100, 100);
    app->setScreenSize(1920, 1080);
    draw();
    // The screen is twice the canvas in both directions, so position and extent double on screen
    // while t.width and t.height stay in canvas units. The wider tolerance allows for glyphs
    // rendered at another size.
    Ink ink = inkIn(0, 0, 1920, 1080);
    EXPECT_NEAR(ink.x0, 200, 4);
    EXPECT_NEAR(ink.x1, 200 + 2 * t.width, 6);
    EXPECT_LE(ink.y1, 200 + 2 * t.height);
}

TEST_F(RenderTest, ChangingTextsDoNotPileUpTextures) {
    if (!fs::exists(dir / "Mecha.ttf")) GTEST_SKIP() << "no test font";
    Text& counter = root().newText({.text = "0"});
    Text& still = root().newText({.text = "still"});
    still.setPosition(300, 300);
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 960, 540, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
    ASSERT_NE(r, nullptr);
    {
        // Only what the last frame drew is kept.
        TreeRenderer tree(r, *store);
        // Shows n0 to n9, ten different strings beside the constant one. If old strings were kept,
        // eleven entries would remain instead of two.
        for (int i = 0; i < 10; ++i) {
            counter.setText("n" + std::to_string(i));
            tree.draw(*stage);
        }
        EXPECT_EQ(tree.cachedTextCount(), 2u);
        // A hidden text is not drawn, so its entry has to go with the next frame although the
        // object still exists.
        counter.isVisible = false;
        tree.draw(*stage);
        EXPECT_EQ(tree.cachedTextCount(), 1u);
    }
    // The inner scope has already ended the TreeRenderer that used this renderer. The surface is
    // freed last, as the renderer draws onto it.
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(target);
}

// A software renderer on its own surface, as the headless app has one.
struct SoftTarget {
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, 960, 540, 32, SDL_PIXELFORMAT_ARGB8888);
    // The initialiser reads surface, so surface has to stay declared before this member. Null if
    // either creation fails, which the destructor copes with.
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    ~SoftTarget() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (surface) SDL_FreeSurface(surface);
    }
    // Both surfaces must exist and have the same size, which is fixed at 960 × 540 here. Compares
    // 4 bytes per pixel and row, alpha included, and leaves out any padding the pitch adds.
    bool samePixels(const SoftTarget& o) const {
        for (int y = 0; y < surface->h; ++y)
            if (std::memcmp(static_cast<const Uint8*>(surface->pixels) + y * surface->pitch,
                            static_cast<const Uint8*>(o.surface->pixels) + y * o.surface->pitch,
                            static_cast<std::size_t>(surface->w) * 4) != 0)
                return false;
        return true;
    }
};

// Layers of every kind and blend, half-transparent ones over others, so a backdrop that rounds
// differently from drawing each object shows.
struct BackdropScene {
    // Borrowed handles to objects in the tree, kept for the tests that change them. Once one of
    // them is removed and the stage swept, its pointer must not be used again.
    Group* back = nullptr;
    Image* soft = nullptr;
    Rect* glow = nullptr;
    Text* label = nullptr;
    Image* moving = nullptr;

    explicit BackdropScene(Group& root) {
        // Creation order is drawing order: the field lies at the very back and the moving image at
        // the very front. The backdrop tests rely on both places.
        Image& field = root.newImage("halves.png");
        field.width = 960;
        field.height = 540;
        field.setPosition(480, 270);
        back = &root.newGroup();
        back->alpha = 0.7;
        Rect& gradient = back->newRect({400, 200, Color::hex("#20406080")});
        gradient.gradient = true;
        gradient.fillRight = Color::hex("#ffcc00c0");
        gradient.setPosition(300, 200);
        soft = &back->newImage("theme_1/soft.png");
        soft->setScale(7);
        soft->rotation = 17;
        soft->setPosition(400, 250);
        glow = &back->newRect({300, 120, Color::hex("#8080ff")});
        glow->blend = BlendMode::Add;
        glow->setPosition(600, 300);
        Rect& shade = back->newRect({200, 200, Color::hex("#ff8040")});
        shade.blend = BlendMode::Multiply;
        shade.setPosition(200, 400);
        Circle& c = root.newCircle(60, Color::hex("#ffffffa0"));
        c.setPosition(700, 150);
        Image& screen = root.newImage("white.png");
        screen.tint = Color::hex("#406080");
        screen.blend = BlendMode::Screen;
        screen.setPosition(760, 400);
        label = &root.newText({.text = "Score 120", .size = 30});
        label->setPosition(150, 60);
        moving = &root.newImage("red.png");
        moving->alpha = 0.6;
        moving->setPosition(100, 500);
    }
};

TEST_F(RenderTest, BackdropFramesMatchDrawingEveryObjectPixelForPixel) {
    BackdropScene scene(root());
    SoftTarget cached;
    ASSERT_NE(cached.renderer, nullptr);
    TreeRenderer tree(cached.renderer, *store);
    // Each frame the object in front moves; then one change further back per step.
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The steps build on each other and are not undone. Later steps must therefore avoid
    // scene.soft, which "child removed" takes out of the tree.
    const Change changes[] = {
        {"nothing", [] {}},
        {"position", [&] { scene.soft->x += 3; }},
        {"opacity", [&] { scene.back->alpha = 0.5; }},
        {"tint", [&] { scene.glow->tint = Color::hex("#ff8080"); }},
        {"visibility", [&] { scene.glow->isVisible = false; }},
        {"text", [&] { scene.label->setText("Score 121"); }},
        {"child added", [&] { scene.back->newImage("white.png").setPosition(500, 100); }},
        {"child removed", [&] { scene.soft->removeSelf(); }},
        {"order", [&] { scene.back->toFront(); }},
        {"letter-boxing", [&] { stage->setScreenSize(800, 540); }},
    };
    for (const Change& c : changes) {
        c.apply();
        stage->sweep();
        // The frames just after the change, and one after the backdrop has grown again.
        for (int frame = 0; frame < 40; ++frame) {
            // Cycles through x 100 to 119, so the front object differs from the previous frame
            // while everything behind it stands still.
            scene.moving->x = 100 + frame % 20;
            tree.draw(*stage);
            // All 40 frames are drawn, which lets the backdrop grow, but only frames 0 to 4 and
            // the last are compared with a fresh rendering.
            if (frame >= 5 && frame < 39) continue;
            SoftTarget fresh;
            TreeRenderer once(fresh.renderer, *store);
            once.draw(*stage);
            // A renderer's first frame has no backdrop to take from, so the reference really comes
            // from drawing each object.
            EXPECT_EQ(once.backdropCount(), 0u);
            EXPECT_TRUE(cached.samePixels(fresh)) << c.what << ", frame " << frame;
        }
        // Settled: all but the moving image come from the backdrop.
        EXPECT_GT(tree.backdropCount(), 2u) << c.what;
    }
}

// Drawing the copies onto the software target directly gives SDL's own pixels, frame after frame,
// with sprites of every kind moving, turning, growing and fading over a backdrop.
TEST_F(RenderTest, CopiesDrawnOntoTheSoftwareTargetMatchSdlPixelForPixel) {
    BackdropScene scene(root());
    std::vector<Image*> sprites;
    const BlendMode blends[] = {BlendMode::Normal, BlendMode::Add, BlendMode::Screen,
                                BlendMode::Multiply};
    for (int i = 0; i < 12; ++i) {
        // Image by i % 3 and blend by i % 4: since 3 and 4 share no factor, the twelve sprites
        // cover each pairing of image and blend exactly once.
        Image& s = root().newImage(i % 3 == 0   ? "theme_1/soft.png"
                                   : i % 3 == 1 ? "halves.png"
                                                : "white.png");
        s.blend = blends[i % 4];
        s.flipX = i % 5 == 0;
        s.tint = Color{1, 0.5f + 0.04f * static_cast<float>(i), 0.3f, 1};
        // The centres run from x -30 to 960 and drift right by 3.3 a frame, so copies cut off by
        // the left and right screen edges are compared too.
        s.setPosition(-30 + 90 * i, 40 + 37 * i);
        if (i == 7) s.frame = {5, 2, 20, 14};
        sprites.push_back(&s);
    }
    Circle& dot = root().newCircle(23, Color::hex("#80ff40c0"));
    Text& caption = root().newText({.text = "Tor!", .size = 44});
    SoftTarget direct, bySdl;
    TreeRenderer softly(direct.renderer, *store), plain(bySdl.renderer, *store);
    // Only softly is given its surface and can write copies there directly; plain leaves them to
    // SDL and provides the expected pixels.
    softly.setSoftwareTarget(direct.surface);
    for (int frame = 0; frame < 12; ++frame) {
        for (std::size_t i = 0; i < sprites.size(); ++i) {
            Image& s = *sprites[i];
            // Every fourth frame is unrotated, so upright and turned copies both occur. In frame
            // 1, sprite 0 has rotation 13.7, scale 0.81 and opacity 0.79.
            s.rotation = frame % 4 == 0 ? 0.0 : 13.7 * static_cast<double>(frame * (i + 1));
            s.setScale(0.5 + 0.31 * static_cast<double>((frame + i) % 6));
            s.alpha = 1 - 0.07 * static_cast<double>((frame * 3 + i) % 10);
            s.x += 3.3;
        }
        dot.setScale(0.4 + 0.5 * frame);
        caption.rotation = -7.5 * frame;
        caption.setPosition(480 + 20 * frame, 300);
        softly.draw(*stage);
        plain.draw(*stage);
        // SDL may queue draw commands; flushing carries them out so that the surfaces hold the
        // finished frame before their bytes are compared.
        SDL_RenderFlush(direct.renderer);
        SDL_RenderFlush(bySdl.renderer);
        EXPECT_TRUE(direct.samePixels(bySdl)) << "frame " << frame;
    }
}

TEST_F(RenderTest, ABackdropIsNotUsedOnceSomethingInItChanges) {
    BackdropScene scene(root());
    SoftTarget target;
    TreeRenderer tree(target.renderer, *store);
    // The backdrop builds up over unchanged frames, so a few are drawn before its size is taken as
    // the settled value.
    for (int i = 0; i < 4; ++i) tree.draw(*stage);
    const std::size_t settled = tree.backdropCount();
    EXPECT_GT(settled, 5u);
    // The field is first: a change to it leaves nothing to take from the backdrop.
    root().child(0).y += 1;
    tree.draw(*stage);
    EXPECT_EQ(tree.backdropCount(), 0u);
    // Three unchanged frames are enough to bring the backdrop back to its full size.
    for (int i = 0; i < 3; ++i) tree.draw(*stage);
    EXPECT_EQ(tree.backdropCount(), settled);
    // An object in front that changes every frame stays out of it.
    for (int i = 0; i < 40; ++i) {
        // The label lies behind only the moving image. Layers further back can still come from the
        // backdrop, so its count ends below the settled value but does not drop to nothing.
        scene.label->x += 1;
        tree.draw(*stage);
    }
    EXPECT_LT(tree.backdropCount(), settled);
    EXPECT_GT(tree.backdropCount(), 2u);
}

TEST_F(RenderTest, OnlyADrawnChangeAsksForANewFrame) {
    BackdropScene scene(root());
    Image& hidden = root().newImage("white.png");
    hidden.isVisible = false;
    Image& faded = root().newImage("white.png");
    faded.alpha = 0;
    SoftTarget target;
    TreeRenderer tree(target.renderer, *store);
    // Nothing has been drawn yet, so there is no frame to compare with and the first one is due.
    EXPECT_TRUE(tree.hasChanged(*stage));
    tree.draw(*stage);
    EXPECT_FALSE(tree.hasChanged(*stage));
    struct Case {
        const char* what;
        std::function<void()> apply;
        bool drawn;
    };
    // Order matters here: the hidden image is moved while invisible, which must not count, and
    // shown only later, which must. Adding 0 to a position checks that values are compared, not
    // assignments.
    const Case cases[] = {
        {"hidden object moved", [&] { hidden.x += 10; }, false},
        {"transparent object scaled", [&] { faded.setScale(2); }, false},
        {"same position set again", [&] { scene.moving->x += 0; }, false},
        {"object moved", [&] { scene.moving->x += 1; }, true},
        {"parent's opacity", [&] { scene.back->alpha = 0.2; }, true},
        {"tint", [&] { scene.moving->tint = Color::hex("#00ff00"); }, true},
        {"text", [&] { scene.label->setText("Score 99"); }, true},
        {"colour of text", [&] { scene.label->setColor(Color::hex("#ff0000")); }, true},
        {"hidden object shown", [&] { hidden.isVisible = true; }, true},
        {"object removed", [&] { scene.soft->removeSelf(); }, true},
        {"screen letter-boxed", [&] { stage->setScreenSize(800, 540); }, true},
    };
    for (const Case& c : cases) {
        c.apply();
        // Asked before drawing, because draw() makes the present state the one to compare with.
        // Asking again afterwards shows that a change is reported only until it has been drawn.
        EXPECT_EQ(tree.hasChanged(*stage), c.drawn) << c.what;
        tree.draw(*stage);
        EXPECT_FALSE(tree.hasChanged(*stage)) << c.what;
    }
}

TEST_F(RenderTest, MissingFontReportsOnceAndKeepsSizesSane) {
    ::testing::internal::CaptureStderr();
    Text& a = root().newText({.text = "Hello", .font = "Nonesuch", .size = 20});
    Text& b = root().newText({.text = "Hello again", .font = "Nonesuch", .size = 20});
    draw();
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string line = "missing asset: Nonesuch.ttf\n";
    ASSERT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(err.find(line, err.find(line) + 1), std::string::npos) << err;
    // Without a font the width can only be an estimate, so the limits are loose: five letters at
    // size 20 may take between 4 and 40 pixels each. The longer text must still come out wider.
    EXPECT_GT(a.width, 20);
    EXPECT_LT(a.width, 200);
    EXPECT_GT(b.width, a.width);
    EXPECT_GE(a.height, 20);
    EXPECT_LT(a.height, 40);
}

TEST_F(RenderTest, ShotWritesAPngOfTheScreenSize) {
    rect(0, 0, 960, 540, "#336699");
    app->setScreenSize(640, 480);
    fs::path file = dir / "shot.png";
    ASSERT_TRUE(app->shot(file.string()));
    SDL_Surface* back = IMG_Load(file.string().c_str());
    ASSERT_NE(back, nullptr);
    // The file has the screen's dimensions, not those of the 960 × 540 canvas.
    EXPECT_EQ(back->w, 640);
    EXPECT_EQ(back->h, 480);
    // Unlike the fixture's frame, this surface was loaded by the test and is the test's to free.
    SDL_FreeSurface(back);
    // The folders in this path do not exist: shot() has to return false and is not expected to
    // create them.
    EXPECT_FALSE(app->shot((dir / "no" / "such" / "dir" / "x.png").string()));
}

// The objects list needs no renderer: a fixed measurer keeps the numbers exact.
struct FixedMeasurer : Measurer {
    Size imageSize(const std::string&) override { return {100, 50}; }
    // Ten units per byte of text and a height equal to the font size: "Play" at size 20 measures
    // 40 × 20, whatever the font name or box width.
    Size textSize(const std::string& text, const std::string&, double size, double) override {
        return {static_cast<double>(text.size()) * 10, size};
    }
};

double num(const Json& o, const char* key) {
    const Json* v = o.find(key);
    // A missing key yields a number that no expectation uses, so the comparison fails with a
    // readable value instead of following a null pointer.
    return v ? v->asNumber() : -12345;
}

TEST(ObjectsJson, ListsVisibleObjectsBackToFrontWithDrawnBounds) {
    FixedMeasurer m;
    Stage stage(m);
    Group& root = stage.root();
    Image& bg = root.newImage("bg.png");
    bg.setPosition(480, 270);
    bg.setScale(2);

    Group& hidden = root.newGroup();
    hidden.isVisible = false;
    hidden.newImage("hidden.png");
    Group& clear = root.newGroup();
    clear.alpha = 0;
    clear.newRect({10, 10});
    // The third way to be left out: the object's own opacity is 0, while the two groups above drop
    // their children through the parent's state.
    root.newRect({10, 10}).alpha = 0;

    Group& turned = root.newGroup();
    turned.setPosition(100, 100);
    turned.rotation = 30;
    turned.alpha = 0.5;
    Rect& bar = turned.newRect({40, 20});
    // Hanging by its corner from (100, 100), the turned bar covers x 80 to 100 and y 100 to 140.
    // That gives the centre (90, 120), width 20 and height 40 expected below, and opacity 0.5 ×
    // 0.5 = 0.25.
    bar.setAnchor(0, 0);
    bar.rotation = 60;  // 90 in all: the bar hangs down from the group's origin
    bar.alpha = 0.5;

    Text& label = root.newText({.text = "Play", .size = 20});
    label.setAnchor(0, 0);
    label.setPosition(10, 20);
    Circle& ball = root.newCircle(15);
    ball.setPosition(300, 200);

    Json list = visibleObjects(stage);
    // Fatal, as the entries are indexed below. Groups get no entry of their own; they show only
    // through the position, rotation and opacity they pass on.
    ASSERT_EQ(list.items().size(), 4u) << list.dump();
    const Json& a = list.items()[0];
    EXPECT_EQ(a.find("kind")->asString(), "image");
    EXPECT_EQ(a.find("image")->asString(), "bg.png");
    EXPECT_EQ(num(a, "x"), 480);
    EXPECT_EQ(num(a, "y"), 270);
    EXPECT_EQ(num(a, "w"), 200);
    EXPECT_EQ(num(a, "h"), 100);
    EXPECT_EQ(num(a, "alpha"), 1);

    const Json& r = list.items()[1];
    EXPECT_EQ(r.find("kind")->asString(), "rect");
    EXPECT_EQ(r.find("image"), nullptr);
    EXPECT_EQ(num(r, "rotation"), 90);
    EXPECT_EQ(num(r, "alpha"), 0.25);
    EXPECT_EQ(num(r, "w"), 20);
    EXPECT_EQ(num(r, "h"), 40);
    EXPECT_EQ(num(r, "x"), 90);
    EXPECT_EQ(num(r, "y"), 120);

    const Json& t = list.items()[2];
    EXPECT_EQ(t.find("kind")->asString(), "text");
    EXPECT_EQ(t.find("text")->asString(), "Play");
    // x and y are the centre of the drawn bounds, whatever the anchor: a 40 × 20 label with its
    // top left at (10, 20) is listed at (30, 30).
    EXPECT_EQ(num(t, "x"), 30);
    EXPECT_EQ(num(t, "y"), 30);
    EXPECT_EQ(num(t, "w"), 40);

    const Json& c = list.items()[3];
    EXPECT_EQ(c.find("kind")->asString(), "circle");
    EXPECT_EQ(num(c, "x"), 300);
    EXPECT_EQ(num(c, "w"), 30);
    EXPECT_EQ(num(c, "rotation"), 0);
}

TEST_F(RenderTest, MeasuringFromHeadersGivesTheSizesDecodingGives) {
    AssetStore lazy(dir.string());
    // Must be set before the first size is asked for, so that this store measures from the file
    // headers while the fixture's store decodes the images.
    lazy.setDecodeOnMeasure(false);
    ::testing::internal::CaptureStderr();
    for (const char* file : {"red.png", "halves.png", "theme_1/soft.png", "nowhere.png"}) {
        // For the missing file there is no header to read; both stores then have to agree on the
        // size of the placeholder.
        Size fromHeader = lazy.imageSize(file);
        Size decoded = store->imageSize(file);
        EXPECT_EQ(fromHeader.w, decoded.w) << file;
        EXPECT_EQ(fromHeader.h, decoded.h) << file;
    }
    std::string err = ::testing::internal::GetCapturedStderr();
    // A missing file is still reported while measuring, not only when drawn.
    EXPECT_NE(err.find("missing asset: nowhere.png"), std::string::npos) << err;
    EXPECT_TRUE(lazy.isMissing("nowhere.png"));
    EXPECT_FALSE(lazy.isMissing("red.png"));  // decoded on demand
}

}  // namespace

}  // namespace render_test
