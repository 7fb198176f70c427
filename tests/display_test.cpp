/*
 * Exercises the display tree under platform::Stage: bounds, touch dispatch, removal, child order,
 * letter-box scaling and colour parsing. Tests add objects below stage.root(), then read their
 * geometry back or send touches at canvas points. Handlers made by logger() append to a log held
 * by the fixture, so its order is the order in which objects were asked. Removal has two stages:
 * references fail at once, while the child stays in its group until stage.sweep().
 */
#include "platform/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace display_test {

using namespace platform;

namespace {

// A positive box fixes a text's width; otherwise each character adds half the size, so "abcd" at
// size 20 measures 40 by 20.
struct FixedMeasurer : Measurer {
    Size imageSize(const std::string&) override { return {100, 50}; }
    Size textSize(const std::string& text, const std::string&, double size, double box) override {
        return {box > 0 ? box : static_cast<double>(text.size()) * size / 2, size};
    }
};

struct DisplayTest : ::testing::Test {
    FixedMeasurer measurer;
    Stage stage{measurer};
    std::vector<std::string> log;

    // The handler keeps `this`, so it must not outlive the fixture. Its return value decides
    // whether the touch goes on to the objects behind.
    TouchHandler logger(const std::string& who, bool consume) {
        return [this, who, consume](const TouchEvent&) {
            log.push_back(who);
            return consume;
        };
    }
    bool touch(double x, double y, TouchEvent::Phase phase = TouchEvent::Phase::Began) {
        return stage.dispatchTouch({phase, x, y, 0});
    }
};

TEST_F(DisplayTest, BoundsFollowAnchorScaleAndRotation) {
    struct Case {
        double anchorX, anchorY, scale, rotation;
        Bounds expect;
    };
    // A 100 x 50 image stands at (200, 200). Anchor (0.5, 0) with scale 2 gives 200 x 100 hanging
    // from its top centre, so x runs from 100 to 300 and y from 200 to 300. A quarter turn swaps
    // the half sizes 50 and 25.
    const Case cases[] = {
        {0.5, 0.5, 1, 0, {150, 175, 250, 225}},
        {0, 0, 1, 0, {200, 200, 300, 250}},
        {0.5, 0, 2, 0, {100, 200, 300, 300}},
        {0.5, 0.5, 1, 90, {175, 150, 225, 250}},
    };
    for (const auto& c : cases) {
        Image& img = stage.root().newImage("any.png");
        img.setPosition(200, 200);
        img.setAnchor(c.anchorX, c.anchorY);
        img.setScale(c.scale);
        img.rotation = c.rotation;
        Bounds b = img.contentBounds();
        EXPECT_NEAR(b.xMin, c.expect.xMin, 1e-9);
        EXPECT_NEAR(b.yMin, c.expect.yMin, 1e-9);
        EXPECT_NEAR(b.xMax, c.expect.xMax, 1e-9);
        EXPECT_NEAR(b.yMax, c.expect.yMax, 1e-9);
        img.removeSelf();
    }
}

TEST_F(DisplayTest, GroupsCarryTheirChildren) {
    Group& g = stage.root().newGroup();
    g.setPosition(100, 0);
    g.setScale(0.5);
    Rect& r = g.newRect({40, 20});
    r.setAnchor(0, 0);
    r.setPosition(20, 40);
    // Left edge 100 + 0.5 * 20 = 110, top 0.5 * 40 = 20, width 0.5 * 40 = 20.
    Bounds b = r.contentBounds();
    EXPECT_DOUBLE_EQ(b.xMin, 110);
    EXPECT_DOUBLE_EQ(b.yMin, 20);
    EXPECT_DOUBLE_EQ(b.width(), 20);
    EXPECT_DOUBLE_EQ(g.contentBounds().height(), 10);
}

TEST_F(DisplayTest, TouchGoesFrontToBackUntilConsumed) {
    Rect& back = stage.root().newRect({960, 540});
    back.setAnchor(0, 0);
    back.setTouchHandler(logger("back", true));
    Rect& front = stage.root().newRect({100, 100});
    front.setPosition(500, 300);
    front.setTouchHandler(logger("front", false));

    // The later child lies in front and is asked first; it declines, so the one behind consumes
    // the touch and dispatch returns true.
    EXPECT_TRUE(touch(500, 300));
    EXPECT_EQ(log, (std::vector<std::string>{"front", "back"}));

    log.clear();
    front.setTouchHandler(logger("front", true));
    EXPECT_TRUE(touch(500, 300));
    EXPECT_EQ(log, std::vector<std::string>{"front"});

    log.clear();
    EXPECT_TRUE(touch(10, 10));  // outside the front object
    EXPECT_EQ(log, std::vector<std::string>{"back"});
}

TEST_F(DisplayTest, InvisibleOrTransparentObjectsReceiveNoTouches) {
    Rect& r = stage.root().newRect({100, 100});
    r.setPosition(50, 50);
    r.setTouchHandler(logger("r", true));
    r.alpha = 0;
    EXPECT_FALSE(touch(50, 50));
    r.alpha = 0.01;
    EXPECT_TRUE(touch(50, 50));

    Group& g = stage.root().newGroup();
    Rect& inner = g.newRect({100, 100});
    inner.setPosition(300, 300);
    inner.setTouchHandler(logger("inner", true));
    g.isVisible = false;
    // The inner rectangle is visible itself; its hidden group alone keeps the touch away.
    EXPECT_FALSE(touch(300, 300));
    EXPECT_EQ(log, std::vector<std::string>{"r"});
}

TEST_F(DisplayTest, RotatedObjectsAreHitByTheirShape) {
    Rect& bar = stage.root().newRect({200, 10});
    bar.setPosition(480, 270);
    bar.rotation = 90;
    bar.setTouchHandler(logger("bar", true));
    EXPECT_TRUE(touch(480, 350));   // along the rotated bar
    EXPECT_FALSE(touch(560, 270));  // where it lay before turning
}

TEST_F(DisplayTest, RemovingDuringAHandlerIsSafeAndFailsReferences) {
    Rect& a = stage.root().newRect({100, 100});
    a.setPosition(50, 50);
    Ref<Rect> ref = a.ref<Rect>();
    a.setTouchHandler([&](const TouchEvent&) {
        a.removeSelf();
        return false;
    });
    Rect& b = stage.root().newRect({100, 100});
    b.setPosition(50, 50);
    b.setTouchHandler([&](const TouchEvent&) {
        stage.root().newRect({1, 1});  // growing the group mid-walk
        return false;
    });
    // b lies in front, so its handler adds a child before a's handler removes a. The walk over the
    // children has to bear both changes.
    touch(50, 50);
    EXPECT_FALSE(ref);
    EXPECT_EQ(stage.root().numChildren(), 3u);  // still held until the sweep
    stage.sweep();
    EXPECT_EQ(stage.root().numChildren(), 2u);
}

TEST_F(DisplayTest, RemovingAGroupFailsReferencesToItsChildren) {
    Group& g = stage.root().newGroup();
    Ref<Image> child = g.newImage("x.png").ref<Image>();
    g.removeSelf();
    EXPECT_FALSE(child);
    stage.sweep();
    EXPECT_EQ(stage.root().numChildren(), 0u);
}

TEST_F(DisplayTest, FrontAndBackReorderChildren) {
    Rect& a = stage.root().newRect({1, 1});
    Rect& b = stage.root().newRect({1, 1});
    Rect& c = stage.root().newRect({1, 1});
    a.toFront();
    // Indices count from the back: a, b, c becomes b, c, a, and c.toBack() then gives c, b, a.
    EXPECT_EQ(stage.root().indexOf(a), 2u);
    c.toBack();
    EXPECT_EQ(stage.root().indexOf(c), 0u);
    EXPECT_EQ(stage.root().indexOf(b), 1u);
    Group& g = stage.root().newGroup();
    g.insert(b);
    EXPECT_EQ(b.parent(), &g);
    // For an object that is not a child, indexOf returns the number of children, here 3.
    EXPECT_EQ(stage.root().indexOf(b), stage.root().numChildren());
}

TEST_F(DisplayTest, LetterBoxKeepsTheWholeCanvasVisible) {
    struct Case {
        int w, h;
        double scale, originX, originY;
    };
    // The scale is the smaller of w / 960 and h / 540. For 1000 x 1000 that is about 1.0417, which
    // shows 960 units of height; the spare 420 is split evenly, so originY is -210.
    const Case cases[] = {
        {960, 540, 1, 0, 0},
        {1920, 1080, 2, 0, 0},
        {1000, 1000, 1000.0 / 960, 0, -(1000 / (1000.0 / 960) - 540) / 2},
        {2400, 1080, 2, -120, 0},
    };
    for (const auto& c : cases) {
        stage.setScreenSize(c.w, c.h);
        EXPECT_DOUBLE_EQ(stage.scale(), c.scale) << c.w << "x" << c.h;
        EXPECT_NEAR(stage.originX(), c.originX, 1e-9) << c.w << "x" << c.h;
        EXPECT_NEAR(stage.originY(), c.originY, 1e-9) << c.w << "x" << c.h;
        double cx, cy;
        stage.screenToCanvas(c.w / 2.0, c.h / 2.0, cx, cy);
        EXPECT_NEAR(cx, 480, 1e-9);
        EXPECT_NEAR(cy, 270, 1e-9);
    }
}

TEST_F(DisplayTest, ColorsParseFromHex) {
    EXPECT_EQ(Color::hex("#282828"), (Color{40 / 255.f, 40 / 255.f, 40 / 255.f, 1}));
    EXPECT_EQ(Color::hex("#ff000080").a, 128 / 255.f);
    // Malformed input yields the default colour; "#12345" fails on having five digits.
    EXPECT_EQ(Color::hex("nonsense"), Color{});
    EXPECT_EQ(Color::hex("#12345"), Color{});
}

}  // namespace

}  // namespace display_test
