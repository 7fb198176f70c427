/*
 * Keeps the display tree's geometry, ownership and touch delivery. Groups own their children, and
 * local points become canvas points by composing transforms from an object up to the root; touches
 * go through the inverse. removeSelf only ends an object's lifetime: the object stays in its
 * group, skipped by the walks over live children, until Stage::sweep frees it. A sweep must not
 * run during a touch dispatch, because that walk holds raw pointers. The stage derives its scale
 * and offsets from the screen size, and held objects place themselves by them.
 */
#include "display.h"

#include "hex.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace platform {

namespace {

// Maps local content coordinates to the parent's: p' = T + R * S * (p - anchorOffset).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // x' = a x + c y + tx; y' = b x + d y + ty

    // The inner map applies first, so its translation also passes through this one's rotation and
    // scale before tx and ty are added.
    Affine then(const Affine& inner) const {  // this * inner
        return {a * inner.a + c * inner.b,        b * inner.a + d * inner.b,
                a * inner.c + c * inner.d,        b * inner.c + d * inner.d,
                a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
    }
    void apply(double x, double y, double& ox, double& oy) const {
        ox = a * x + c * y + tx;
        oy = b * x + d * y + ty;
    }
    // The result must be a different object from this one: out.a is written before a is read for
    // out.d.
    bool invert(Affine& out) const {
        double det = a * d - b * c;
        // A zero scale on either axis flattens the content to a line or point, which has no
        // inverse.
        if (std::fabs(det) < 1e-12) return false;
        out.a = d / det;
        out.b = -b / det;
        out.c = -c / det;
        out.d = a / det;
        out.tx = -(out.a * tx + out.c * ty);
        out.ty = -(out.b * tx + out.d * ty);
        return true;
    }
};

constexpr double kPi = 3.14159265358979323846;

// Subtracting the transformed anchor offset makes the anchor land exactly on (x, y). An unrotated
// image 100 wide with anchorX 0.5, x 200 and xScale 2 gets tx = 200 - 2 * 50 = 100, so it spans
// 100 to 300 around 200.
Affine localTransform(const DisplayObject& o) {
    // Groups have their origin at their position; leaves place their anchor there.
    double ox = 0, oy = 0;
    if (o.kind() != DisplayKind::Group) {
        ox = o.anchorX * o.width;
        oy = o.anchorY * o.height;
    }
    double r = o.rotation * kPi / 180.0;
    double cs = std::cos(r), sn = std::sin(r);
    Affine m;
    m.a = cs * o.xScale;
    m.b = sn * o.xScale;
    m.c = -sn * o.yScale;
    m.d = cs * o.yScale;
    m.tx = o.x - (m.a * ox + m.c * oy);
    m.ty = o.y - (m.b * ox + m.d * oy);
    return m;
}

Affine worldTransform(const DisplayObject& o) {
    Affine m = localTransform(o);
    // Each parent goes on the outside of what is built so far, so the order of the walk matters.
    for (const DisplayObject* p = o.parent(); p; p = p->parent()) m = localTransform(*p).then(m);
    return m;
}

Bounds emptyBounds() {
    // Inverted infinities let the first extend set all four edges, and isEmpty recognises a box
    // that was never extended.
    constexpr double inf = std::numeric_limits<double>::infinity();
    return {inf, inf, -inf, -inf};
}

void extend(Bounds& b, double x, double y) {
    b.xMin = std::min(b.xMin, x);
    b.yMin = std::min(b.yMin, y);
    b.xMax = std::max(b.xMax, x);
    b.yMax = std::max(b.yMax, y);
}

bool isEmpty(const Bounds& b) {
    // A box of zero size is not empty; the negated test also counts NaN edges as empty.
    return !(b.xMin <= b.xMax && b.yMin <= b.yMax);
}

}  // namespace

Color Color::hex(const char* text) {
    if (!text || text[0] != '#') return {};
    std::size_t n = std::strlen(text + 1);
    if (n != 6 && n != 8) return {};
    // Alpha starts at 1, so six digits give an opaque colour: "#ff8000" becomes 1, 0.502, 0, 1.
    float parts[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i < n / 2; ++i) {
        int hi = hexDigitValue(text[1 + 2 * i]), lo = hexDigitValue(text[2 + 2 * i]);
        if (hi < 0 || lo < 0) return {};
        parts[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return {parts[0], parts[1], parts[2], parts[3]};
}

void DisplayObject::toFront() {
    if (!m_parent) return;
    // detach leaves m_parent set, so it still names the group to put the object back into.
    auto owned = m_parent->detach(*this);
    if (owned) m_parent->m_children.push_back(std::move(owned));
}

void DisplayObject::toBack() {
    if (!m_parent) return;
    auto owned = m_parent->detach(*this);
    if (owned) m_parent->m_children.insert(m_parent->m_children.begin(), std::move(owned));
}

void DisplayObject::removeSelf() {
    if (m_kind == DisplayKind::Group) {
        // Children die with their group: their references fail now, not at the sweep.
        auto* g = static_cast<Group*>(this);
        for (auto* c : g->liveChildren()) c->removeSelf();
    }
    // This only marks the object; the group's list keeps it, so indexes and running loops over
    // that list stay valid.
    m_life.kill();
}

Bounds DisplayObject::localBounds() const {
    return {0, 0, width, height};
}

Bounds DisplayObject::contentBounds() const {
    if (m_kind == DisplayKind::Group) {
        Bounds b = emptyBounds();
        for (auto* c : static_cast<const Group*>(this)->liveChildren()) {
            // A child's bounds are already in canvas units and merge without a transform. A child
            // group without live children reports a point, not an empty box, so its origin still
            // counts.
            Bounds cb = c->contentBounds();
            if (isEmpty(cb)) continue;
            extend(b, cb.xMin, cb.yMin);
            extend(b, cb.xMax, cb.yMax);
        }
        if (isEmpty(b)) {
            double px, py;
            worldTransform(*this).apply(0, 0, px, py);
            return {px, py, px, py};
        }
        return b;
    }
    Affine m = worldTransform(*this);
    Bounds lb = localBounds();
    Bounds b = emptyBounds();
    // All four corners are needed because rotation can make any of them the extreme: 100 by 20
    // turned by 90 degrees becomes 20 wide and 100 tall.
    const double xs[2] = {lb.xMin, lb.xMax}, ys[2] = {lb.yMin, lb.yMax};
    for (double lx : xs)
        for (double ly : ys) {
            double px, py;
            m.apply(lx, ly, px, py);
            extend(b, px, py);
        }
    return b;
}

bool DisplayObject::canvasToLocal(double cx, double cy, double& lx, double& ly) const {
    Affine inv;
    // On failure lx and ly stay unwritten, so callers must check the result before reading them.
    if (!worldTransform(*this).invert(inv)) return false;
    inv.apply(cx, cy, lx, ly);
    return true;
}

void DisplayObject::holdToScreen(ScreenHold hold, double offset) {
    m_hold = hold;
    m_holdOffset = offset;
    applyScreenHold();
}

void DisplayObject::applyScreenHold() {
    const Stage* s = stage();
    // Without a stage the hold is only remembered; setScreenSize applies it once the object is in
    // the tree.
    if (!s || m_hold == ScreenHold::None) return;
    switch (m_hold) {
    case ScreenHold::None:
        return;
    case ScreenHold::SpanTop:
        width = s->visibleWidth();
        // Puts the left edge on the origin whatever the anchor. On a 1920 by 810 screen the scale
        // is 1.5, the origin -160 and the visible width 1280, so anchorX 0.5 gives x = -160 + 640
        // = 480.
        x = s->originX() + anchorX * width;
        [[fallthrough]];
    case ScreenHold::HangFromTop:
        y = s->originY() + m_holdOffset;
        return;
    case ScreenHold::Cover:
        width = s->visibleWidth() + 2 * m_holdOffset;
        height = s->visibleHeight() + 2 * m_holdOffset;
        // Width already includes the margin on both sides: with offset 10 on that screen it is
        // 1300, and x = -160 - 10 + 650 = 480.
        x = s->originX() - m_holdOffset + anchorX * width;
        y = s->originY() - m_holdOffset + anchorY * height;
        return;
    }
}

bool DisplayObject::isEffectivelyVisible() const {
    for (const DisplayObject* o = this; o; o = o->parent())
        if (!o->isVisible || o->alpha <= 0 || o->isRemoved()) return false;
    return true;
}

void Text::setText(std::string text) {
    m_def.text = std::move(text);
    // Off the stage there is no measurer, so width and height keep their former values.
    if (Stage* s = stage()) {
        Size sz = s->measurer().textSize(m_def.text, m_def.font, m_def.size, m_def.boxWidth);
        width = sz.w;
        height = sz.h;
    }
}

Group::~Group() = default;

// Parent and stage are set here so that the factories can measure at once. The returned reference
// survives later additions, since the vector moves pointers and not the objects.
template <class T> T& Group::adopt(std::unique_ptr<T> obj) {
    T& ref = *obj;
    ref.m_parent = this;
    ref.m_stage = stage();
    m_children.push_back(std::move(obj));
    return ref;
}

Group& Group::newGroup() {
    return adopt(std::make_unique<Group>());
}

Image& Group::newImage(const std::string& file) {
    Image& img = adopt(std::make_unique<Image>(file));
    if (Stage* s = stage()) {
        Size sz = s->measurer().imageSize(file);
        img.width = sz.w;
        img.height = sz.h;
    }
    return img;
}

Rect& Group::newRect(const RectDef& def) {
    Rect& r = adopt(std::make_unique<Rect>());
    r.width = def.w;
    r.height = def.h;
    r.fill = def.fill;
    return r;
}

Circle& Group::newCircle(double radius, Color fill) {
    Circle& c = adopt(std::make_unique<Circle>());
    // The diameter is stored as the size; radius() and the touch test derive the radius from
    // width.
    c.width = c.height = 2 * radius;
    c.fill = fill;
    return c;
}

Text& Group::newText(TextDef def) {
    Text& t = adopt(std::make_unique<Text>(std::move(def)));
    // The constructor cannot measure, so the text is set once more now that the object has its
    // stage.
    t.setText(t.def().text);
    return t;
}

// Hands ownership to the caller, or null when obj is not a child here. Dropping the result
// destroys the object.
std::unique_ptr<DisplayObject> Group::detach(DisplayObject& obj) {
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [&](const auto& p) { return p.get() == &obj; });
    if (it == m_children.end()) return nullptr;
    auto owned = std::move(*it);
    m_children.erase(it);
    return owned;
}

void Group::insert(DisplayObject& obj) {
    insertAt(obj, m_children.size());
}

void Group::insertAt(DisplayObject& obj, std::size_t index) {
    // The walk starts at this group and covers its ancestors; such a move would make a group own
    // itself and cut the branch off from the root.
    for (const DisplayObject* p = this; p; p = p->parent())
        if (p == &obj) return;  // a group cannot go inside itself
    Group* from = obj.parent();
    // An object without a parent, such as the root, has no owner to take it from and stays where
    // it is.
    if (!from) return;
    auto owned = from->detach(obj);
    if (!owned) return;
    owned->m_parent = this;
    owned->m_stage = stage();
    // Clamped after the detach, which may have shortened this same list: moving A to the front of
    // A, B, C asks for index 3, is cut to 2 and gives B, C, A.
    index = std::min(index, m_children.size());
    m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(index), std::move(owned));
}

std::size_t Group::indexOf(const DisplayObject& obj) const {
    for (std::size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i].get() == &obj) return i;
    return m_children.size();
}

std::vector<DisplayObject*> Group::liveChildren() const {
    std::vector<DisplayObject*> out;
    out.reserve(m_children.size());
    for (const auto& c : m_children)
        if (!c->isRemoved()) out.push_back(c.get());
    return out;
}

void Group::sweep() {
    // Erasing a group frees everything under it, so only surviving groups need the recursion
    // below.
    std::erase_if(m_children, [](const auto& c) { return c->isRemoved(); });
    for (auto& c : m_children)
        if (c->kind() == DisplayKind::Group) static_cast<Group&>(*c).sweep();
}

Bounds Group::localBounds() const {
    Bounds b = emptyBounds();
    for (auto* c : liveChildren()) {
        // Only the child's own transform applies, which gives bounds in this group's coordinates
        // and not the canvas's.
        Affine m = localTransform(*c);
        Bounds cb = c->localBounds();
        const double xs[2] = {cb.xMin, cb.xMax}, ys[2] = {cb.yMin, cb.yMax};
        for (double lx : xs)
            for (double ly : ys) {
                double px, py;
                m.apply(lx, ly, px, py);
                extend(b, px, py);
            }
    }
    if (isEmpty(b)) return {0, 0, 0, 0};
    return b;
}

Stage::Stage(Measurer& measurer) : m_measurer(measurer) {
    // The root has no parent to inherit a stage from, and objects made under it take theirs from
    // it.
    m_root.m_stage = this;
    m_root.name = "stage";
    setScreenSize(m_screenW, m_screenH);
}

void Stage::setScreenSize(int w, int h) {
    // At least one pixel keeps the scale above zero, as the canvas conversions divide by it.
    m_screenW = std::max(w, 1);
    m_screenH = std::max(h, 1);
    // The smaller ratio fits the whole canvas. For 1920 by 810 it is min(2, 1.5) = 1.5, so the
    // canvas takes 1440 pixels across and offX is 240.
    m_scale = std::min(m_screenW / kWidth, m_screenH / kHeight);
    m_offX = (m_screenW - kWidth * m_scale) / 2;
    m_offY = (m_screenH - kHeight * m_scale) / 2;
    // Holds are applied only after scale and offsets are set, since they read the visible edges
    // from them.
    std::vector<DisplayObject*> todo = {&m_root};
    while (!todo.empty()) {
        DisplayObject* o = todo.back();
        todo.pop_back();
        o->applyScreenHold();
        if (o->kind() == DisplayKind::Group)
            for (DisplayObject* c : static_cast<Group*>(o)->liveChildren()) todo.push_back(c);
    }
}

void Stage::screenToCanvas(double px, double py, double& cx, double& cy) const {
    cx = (px - m_offX) / m_scale;
    cy = (py - m_offY) / m_scale;
}

// The test runs in local coordinates, so rotation and scale are already undone and a circle scaled
// unevenly is hit as the ellipse it appears as. Edges count as inside.
static bool hits(const DisplayObject& o, double cx, double cy) {
    double lx, ly;
    if (!o.canvasToLocal(cx, cy, lx, ly)) return false;
    if (o.kind() == DisplayKind::Circle) {
        double r = o.width / 2, dx = lx - r, dy = ly - o.height / 2;
        return dx * dx + dy * dy <= r * r;
    }
    return lx >= 0 && ly >= 0 && lx <= o.width && ly <= o.height;
}

bool Stage::dispatch(DisplayObject& obj, const TouchEvent& e) {
    if (obj.isRemoved() || !obj.isVisible || obj.alpha <= 0) return false;
    if (obj.kind() == DisplayKind::Group) {
        auto children = static_cast<Group&>(obj).liveChildren();
        // Children are drawn back to front, so the reverse order asks the front-most first.
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            DisplayObject* c = *it;
            if (c->isRemoved()) continue;  // removed by a handler during this walk
            if (dispatch(*c, e)) return true;
        }
        // A child's handler may have removed this group without consuming the touch, so its state
        // is checked again.
        if (obj.touchHandler() && !obj.isRemoved()) {
            // A group is hit anywhere in the box around its children, including the gaps between
            // them.
            Bounds b = obj.contentBounds();
            if (e.x >= b.xMin && e.x <= b.xMax && e.y >= b.yMin && e.y <= b.yMax) {
                TouchHandler h = obj.touchHandler();  // the handler may replace itself
                return h(e);
            }
        }
        return false;
    }
    if (!obj.touchHandler() || !hits(obj, e.x, e.y)) return false;
    TouchHandler h = obj.touchHandler();
    return h(e);
}

bool Stage::dispatchTouch(const TouchEvent& e) {
    return dispatch(m_root, e);
}

// Visibility is checked from this object downwards; its ancestors are not looked at.
bool Stage::dispatchTouch(const TouchEvent& e, DisplayObject& within) {
    return dispatch(within, e);
}

void Stage::sweep() {
    m_root.sweep();
}

}  // namespace platform
