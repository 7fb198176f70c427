/*
 * Shows a panel with one numbered button per level and reports taps through the callbacks in the
 * definition. The constructor builds everything inside one group and keeps references to the
 * parts. leaveFor() only starts the fades that clear the screen around a chosen level; the objects
 * themselves go when remove() takes the group away, at the latest in the destructor.
 */
#include "core/level_grid.h"

#include "core/languages.h"
#include "platform/runtime.h"

namespace core {

using namespace platform;

namespace {
constexpr double kCx = 480, kCy = 270;
constexpr double kPanelW = 920, kPanelH = 520, kOutline = 2;
constexpr double kLeaveMs = 500;
}  // namespace

LevelGrid::LevelGrid(Group& parent, Scope& scope, LevelGridDef def) : m_scope(scope) {
    Group& g = parent.newGroup();
    m_group = g.ref<Group>();
    // 924 by 524 around the same centre as the 920 by 520 panel, which leaves a rim of 2 visible
    // on each side.
    Rect& outline =
        g.newRect({kPanelW + 2 * kOutline, kPanelH + 2 * kOutline, Color::hex("#d8dee9")});
    outline.setPosition(kCx, kCy);
    Rect& panel = g.newRect({kPanelW, kPanelH, Color::hex("#5c6370")});
    panel.setPosition(kCx, kCy);
    // The menu beneath stays untouched while the grid stands.
    panel.setTouchHandler([](const TouchEvent&) { return true; });
    m_outline = outline.ref();
    m_panel = panel.ref();
    Image& title = g.newImage(langImage("levelselectstart", def.lang));
    title.setPosition(kCx, 50);
    m_title = title.ref();
    Image& close = g.newImage("button-x-small.png");
    close.width = 62;
    close.height = 64;
    close.setPosition(kCx + 418, 50);
    // Copies the callback, since `def` is gone once the constructor returns. It acts on the Began
    // phase alone but claims every phase.
    close.setTouchHandler([onClose = def.onClose](const TouchEvent& e) {
        if (e.phase == TouchEvent::Phase::Began && onClose) onClose();
        return true;
    });
    m_close = close.ref();

    for (int n = 1; n <= kGridLevels; ++n) {
        const Point c = levelCellCentre(n);
        const bool active = n <= def.maxLevel;
        Image& button = g.newImage(active ? "button-level-act.png" : "button-level-deact.png");
        button.setPosition(c.x, c.y);
        // Levels above maxLevel get the other picture and no handler of their own.
        if (active)
            button.setTouchHandler([n, onLevel = def.onLevel](const TouchEvent& e) {
                if (e.phase == TouchEvent::Phase::Began && onLevel) onLevel(n);
                return true;
            });
        // The first level after the 65 scripted ones goes on for ever: a lying eight.
        const bool endless = n == kGridLevels;
        Text& number = g.newText({.text = endless ? "8" : std::to_string(n),
                                  .size = 55,
                                  .boxWidth = kGridCell,
                                  .align = Align::Center});
        number.setPosition(c.x, endless ? c.y : c.y - 2);
        if (endless) number.rotation = 90;
        // Button and number shrink and fade in together, each level 10 ms after the one before:
        // level 20 starts at 200 ms and is done at 700 ms.
        for (DisplayObject* o :
             {static_cast<DisplayObject*>(&button), static_cast<DisplayObject*>(&number)})
            m_scope.from(*o, {.xScale = 1.5,
                              .yScale = 1.5,
                              .alpha = 0.0,
                              .timeMs = 500,
                              .delayMs = 10.0 * n,
                              .easing = Easing::OutQuad});
        m_cells.push_back({button.ref<Image>(), number.ref<Text>(), active});
    }
}

LevelGrid::~LevelGrid() {
    remove();
}

// Sets alpha and duration itself, whatever `def` holds; callers add only extras such as a scale. A
// null object is skipped, so callers can pass get() directly.
void LevelGrid::fadeOut(DisplayObject* obj, TweenDef def) {
    if (!obj) return;
    def.alpha = 0.0;
    def.timeMs = kLeaveMs;
    m_scope.to(*obj, std::move(def));
}

void LevelGrid::leaveFor(int level) {
    fadeOut(m_panel.get());
    fadeOut(m_outline.get());
    fadeOut(m_title.get(), {.y = -100.0});
    fadeOut(m_close.get());
    for (int n = 1; n <= static_cast<int>(m_cells.size()); ++n) {
        for (DisplayObject* o : {static_cast<DisplayObject*>(m_cells[n - 1].button.get()),
                                 static_cast<DisplayObject*>(m_cells[n - 1].number.get())}) {
            if (!o) continue;
            // The entrance may still be running, for level 50 until 1000 ms, and would work on the
            // same alpha and scale as the fade.
            m_scope.runtime().tweens().cancelObject(*o);
            if (n == level) {
                // The button comes first in the list and the number second, so the number ends up
                // in front of its button.
                o->toFront();
                fadeOut(o, {.xScale = 1.2, .yScale = 1.2});
            } else {
                fadeOut(o);
            }
        }
    }
}

// Can be called again: without a group only the list is cleared. Afterwards activeCount() is 0.
void LevelGrid::remove() {
    if (Group* g = m_group.get()) g->removeSelf();
    m_cells.clear();
}

int LevelGrid::activeCount() const {
    int n = 0;
    for (const Cell& c : m_cells) n += c.active;
    return n;
}

}  // namespace core
