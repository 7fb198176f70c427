#pragma once
// The display tree: groups of images, rectangles, circles and texts in canvas units.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ref.h"

namespace platform {

class Group;
class Stage;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    /// "#rrggbb" or "#rrggbbaa"; anything else gives white.
    static Color hex(const char* text);
    bool operator==(const Color&) const = default;
};

struct Size {
    double w = 0, h = 0;
};

struct Bounds {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    double width() const { return xMax - xMin; }
    double height() const { return yMax - yMin; }
};

enum class BlendMode { Normal, Add, Multiply, Screen };
enum class Align { Left, Center, Right };
enum class DisplayKind { Group, Image, Rect, Circle, Text };

struct TouchEvent {
    enum class Phase { Began, Moved, Ended, Cancelled };
    Phase phase = Phase::Began;
    double x = 0, y = 0;  // canvas units
    int id = 0;
};

/// How an object keeps its place against the visible screen, which moves and grows in canvas
/// units when the screen changes size (a window resized, letter-boxing bars added or gone).
enum class ScreenHold {
    None,
    HangFromTop,  // y = the screen origin's y + offset
    SpanTop,      // as HangFromTop, and across the whole visible width from the origin's x
    Cover,        // the whole visible screen with `offset` to spare on every side
};

/// Returns true to consume the event; false passes it on to the objects beneath.
using TouchHandler = std::function<bool(const TouchEvent&)>;

/// Natural sizes of images and texts, supplied by the backend's asset store.
class Measurer {
public:
    virtual ~Measurer() = default;
    /// The image's natural size in canvas units; a missing image gets a placeholder size.
    virtual Size imageSize(const std::string& file) = 0;
    /// The size of a text laid out as the renderer will draw it.
    virtual Size textSize(const std::string& text, const std::string& font, double size,
                          double boxWidth) = 0;
};

/// Base of everything drawn. Objects are owned by their group; gameplay keeps `Ref`s to them.
/// Position is the anchor point in the parent's coordinates; rotation (degrees, clockwise) and
/// scale act about the anchor.
class DisplayObject {
public:
    explicit DisplayObject(DisplayKind kind) : m_kind(kind) {}
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;
    virtual ~DisplayObject() = default;

    DisplayKind kind() const { return m_kind; }

    double x = 0, y = 0;
    double anchorX = 0.5, anchorY = 0.5;
    double xScale = 1, yScale = 1;
    double rotation = 0;
    double alpha = 1;
    bool isVisible = true;
    Color tint;  // multiplies the drawn colours
    BlendMode blend = BlendMode::Normal;
    /// Unscaled size of the content; for an image this starts at its natural size, and setting
    /// it stretches the image. Groups report the bounds of their children instead.
    double width = 0, height = 0;
    std::string name;  // for diagnostics and the driver

    Group* parent() const { return m_parent; }
    Stage* stage() const { return m_stage; }

    void setPosition(double nx, double ny) {
        x = nx;
        y = ny;
    }
    void setAnchor(double ax, double ay) {
        anchorX = ax;
        anchorY = ay;
    }
    void setScale(double s) { xScale = yScale = s; }

    /// Keeps the object hung from the visible screen: applied at once and again by the stage
    /// after every change of the screen's size. Meant for unscaled objects whose parents sit
    /// at the canvas origin (a screen's view and its plain groups).
    void holdToScreen(ScreenHold hold, double offset = 0);
    ScreenHold screenHold() const { return m_hold; }
    void toFront();
    void toBack();
    /// Removes the object from its group. References fail at once and it is no longer drawn or
    /// touched; the memory goes at the end of the frame, so it is safe to call from the object's
    /// own handlers. Walks over children must skip removed ones (isRemoved).
    void removeSelf();
    bool isRemoved() const { return !m_life.alive(); }

    void setTouchHandler(TouchHandler h) { m_touch = std::move(h); }
    const TouchHandler& touchHandler() const { return m_touch; }

    /// Axis-aligned bounds of what is drawn, in canvas (stage) coordinates.
    Bounds contentBounds() const;
    /// Maps a point from canvas coordinates to this object's local coordinates, where the
    /// content spans (0, 0) to (width, height).
    bool canvasToLocal(double cx, double cy, double& lx, double& ly) const;
    /// True when the object and all its ancestors are visible with opacity above 0.
    bool isEffectivelyVisible() const;

    template <class T = DisplayObject> Ref<T> ref() {
        return Ref<T>(static_cast<T*>(this), m_life.token());
    }

protected:
    virtual Bounds localBounds() const;  // in local content coordinates

private:
    friend class Group;
    friend class Stage;
    DisplayKind m_kind;
    Group* m_parent = nullptr;
    Stage* m_stage = nullptr;
    Lifetime m_life;
    TouchHandler m_touch;
    ScreenHold m_hold = ScreenHold::None;
    double m_holdOffset = 0;
    void applyScreenHold();
};

class Image : public DisplayObject {
public:
    explicit Image(std::string file)
        : DisplayObject(DisplayKind::Image), m_file(std::move(file)),
          m_fileHash(std::hash<std::string>{}(m_file)) {}
    const std::string& file() const { return m_file; }
    /// The file name's hash, made once: the renderer keys every drawn image by it each frame.
    std::size_t fileHash() const { return m_fileHash; }
    bool flipX = false;  // mirrored left-right
    /// A part of the file in its pixels (a frame of an artwork sheet), stretched to width and
    /// height; an empty frame draws the whole file.
    struct Frame {
        int x = 0, y = 0, w = 0, h = 0;
    } frame;

private:
    std::string m_file;
    std::size_t m_fileHash;
};

/// A rectangle filled with one colour, or a horizontal gradient from `fill` at the left edge to
/// `fillRight` at the right edge.
class Rect : public DisplayObject {
public:
    Rect() : DisplayObject(DisplayKind::Rect) {}
    Color fill;
    bool gradient = false;
    Color fillRight;
};

class Circle : public DisplayObject {
public:
    Circle() : DisplayObject(DisplayKind::Circle) {}
    double radius() const { return width / 2; }
    Color fill;
};

struct TextDef {
    std::string text;
    std::string font = "Mecha";
    double size = 20;
    double boxWidth = 0;  // 0: one line as wide as the text; otherwise wrapped in this width
    Align align = Align::Left;
    Color color;
};

class Text : public DisplayObject {
public:
    explicit Text(TextDef def) : DisplayObject(DisplayKind::Text), m_def(std::move(def)) {}
    const TextDef& def() const { return m_def; }
    const std::string& text() const { return m_def.text; }
    /// Changes the text and its measured size.
    void setText(std::string text);
    void setColor(Color c) { m_def.color = c; }

private:
    TextDef m_def;
};

struct RectDef {
    double w = 0, h = 0;
    Color fill;
};

/// A group holds children drawn back to front in their order.
class Group : public DisplayObject {
public:
    Group() : DisplayObject(DisplayKind::Group) {}
    ~Group() override;

    Group& newGroup();
    /// An image at its natural size; a missing file still makes an object (drawn as a placeholder).
    Image& newImage(const std::string& file);
    Rect& newRect(const RectDef& def);
    Circle& newCircle(double radius, Color fill = {});
    Text& newText(TextDef def);

    /// Moves a child of another group (or of this one) to the front of this group.
    void insert(DisplayObject& obj);
    void insertAt(DisplayObject& obj, std::size_t index);

    std::size_t numChildren() const { return m_children.size(); }
    DisplayObject& child(std::size_t i) const { return *m_children[i]; }
    std::size_t indexOf(const DisplayObject& obj) const;  // numChildren() when absent

    /// Frees children that were removed, recursively; called by the stage at the end of a frame.
    void sweep();
    /// Live (not removed) children, back to front; a copy, so handlers may change the group.
    std::vector<DisplayObject*> liveChildren() const;

protected:
    Bounds localBounds() const override;

private:
    friend class DisplayObject;
    template <class T> T& adopt(std::unique_ptr<T> obj);
    std::unique_ptr<DisplayObject> detach(DisplayObject& obj);
    std::vector<std::unique_ptr<DisplayObject>> m_children;
};

/// The root of the tree: the canvas of 960 by 540 units, letter-boxed into the screen.
class Stage {
public:
    static constexpr double kWidth = 960, kHeight = 540;

    explicit Stage(Measurer& measurer);

    Group& root() { return m_root; }
    Measurer& measurer() { return m_measurer; }

    /// The screen in pixels; sets the letter-box mapping and moves every object held to the
    /// screen (`holdToScreen`) to the new visible edges.
    void setScreenSize(int w, int h);
    int screenWidth() const { return m_screenW; }
    int screenHeight() const { return m_screenH; }
    /// Canvas units per screen pixel are 1 / scale; the canvas's top-left is at pixel offset.
    double scale() const { return m_scale; }
    double offsetX() const { return m_offX; }
    double offsetY() const { return m_offY; }
    /// The visible screen's top-left corner in canvas units (negative where bars are added) and
    /// its size in canvas units.
    double originX() const { return -m_offX / m_scale; }
    double originY() const { return -m_offY / m_scale; }
    double visibleWidth() const { return m_screenW / m_scale; }
    double visibleHeight() const { return m_screenH / m_scale; }
    void screenToCanvas(double px, double py, double& cx, double& cy) const;

    /// Delivers a touch to the front-most visible object under it that has a handler, then to
    /// the ones beneath until one consumes it. Returns true when consumed.
    bool dispatchTouch(const TouchEvent& e);
    /// The same, within `within` only (a layer that takes every touch).
    bool dispatchTouch(const TouchEvent& e, DisplayObject& within);

    /// Frees removed objects; the loop calls it at the end of every frame.
    void sweep();

private:
    bool dispatch(DisplayObject& obj, const TouchEvent& e);
    Measurer& m_measurer;
    Group m_root;
    int m_screenW = 960, m_screenH = 540;
    double m_scale = 1, m_offX = 0, m_offY = 0;
};

}  // namespace platform
