/*
 * Builds a panel of level cells in a fresh group inside the owner's view and reports which active
 * cell was tapped. Two flags steer it: one makes a second opening a no-op, the other lets only the
 * first accepted tap through. A tap on a level leaves both set. The close button removes the group
 * at once, but a timer clears the flags only 500 ms later.
 */
#include "online/level_grid.h"

#include "core/languages.h"
#include "core/sounds.h"
#include "platform/runtime.h"

namespace online {

using platform::Easing;
using platform::TouchEvent;

namespace {

constexpr double kTitleY = 44;
constexpr double kFirstRowTop = 90;
// Centres the columns: 11 cells and 10 gaps take 11 * 62 + 10 * 18 = 862 units, and half of the
// remaining width lies to their left.
constexpr double kGridLeft = (platform::Stage::kWidth - LevelGrid::kColumns * LevelGrid::kCell -
                              (LevelGrid::kColumns - 1) * LevelGrid::kGapX) /
                             2;

bool began(const TouchEvent& e) {
    return e.phase == TouchEvent::Phase::Began;
}

}  // namespace

LevelGrid::LevelGrid(platform::Runtime& rt, platform::Group& parent) : m_rt(rt), m_parent(parent) {}

LevelGrid::~LevelGrid() {
    // The timer's callback writes to this object, so it must not run after destruction.
    m_rt.timers().cancel(m_unlockTimer);
}

platform::Bounds LevelGrid::cellBounds(int level) {
    // Level 13 gives row 12 / 11 = 1 and column 12 % 11 = 1, so its cell starts 80 units right of
    // kGridLeft, at y 90 + 72 = 162.
    const int row = (level - 1) / kColumns, column = (level - 1) % kColumns;
    const double left = kGridLeft + column * (kCell + kGapX);
    const double top = kFirstRowTop + row * (kCell + kGapY);
    return {left, top, left + kCell, top + kCell};
}

void LevelGrid::open(LevelGridDef def) {
    if (m_open) return;
    m_def = std::move(def);
    m_open = true;
    platform::Group& g = m_parent.newGroup();
    m_group = g.ref<platform::Group>();
    const platform::Stage& stage = m_rt.stage();

    platform::Rect& panel =
        g.newRect({stage.visibleWidth(), stage.visibleHeight(), platform::Color::hex("#5b6170")});
    panel.setAnchor(0, 0);
    panel.setPosition(stage.originX(), stage.originY());
    panel.alpha = 0.97;
    panel.setTouchHandler([](const TouchEvent&) { return true; });  // nothing beneath reacts
    g.newImage(core::langImage("levelselectstart", m_def.lang))
        .setPosition(platform::Stage::kWidth / 2, kTitleY);

    platform::Image& close = g.newImage("button-x-small.png");
    // Half a cell (31) back from the right edge of column 11 centres the button over that column.
    close.setPosition(cellBounds(kColumns).xMax - 31, kTitleY);
    close.setTouchHandler([this](const TouchEvent& e) {
        if (began(e) && !m_locked) this->close();
        return true;
    });

    for (int level = 1; level <= kCells; ++level) {
        const platform::Bounds b = cellBounds(level);
        const double cx = (b.xMin + b.xMax) / 2, cy = (b.yMin + b.yMax) / 2;
        const bool active = level <= m_def.maxLevel;
        platform::Image& cell =
            g.newImage(active ? "button-level-act.png" : "button-level-deact.png");
        cell.setPosition(cx, cy);
        // The last cell stands for the endless levels: an 8 on its side.
        const bool endless = level == kCells;
        platform::Text& number = g.newText({.text = endless ? "8" : std::to_string(level),
                                            .size = 55,
                                            .align = platform::Align::Center});
        number.setPosition(cx, cy);
        if (endless) number.rotation = 90;
        for (platform::DisplayObject* o : {static_cast<platform::DisplayObject*>(&cell),
                                           static_cast<platform::DisplayObject*>(&number)}) {
            // The delay grows with the level, so the cells appear in turn: the first after 10 ms,
            // the last after 660 ms.
            m_rt.tweens().from(*o, {.xScale = 1.5,
                                    .yScale = 1.5,
                                    .alpha = 0,
                                    .timeMs = 500,
                                    .delayMs = 10.0 * level,
                                    .easing = Easing::OutQuad});
        }
        if (!active) continue;  // inactive cells ignore taps
        cell.setTouchHandler([this, level](const TouchEvent& e) {
            if (!began(e) || m_locked) return true;
            // Set before the callback runs, so further taps on cells or the close button do
            // nothing.
            m_locked = true;
            if (m_def.onLevel) m_def.onLevel(level);
            return true;
        });
    }
}

void LevelGrid::close() {
    core::playSound(core::Sound::tipped1, m_def.fxOn);
    m_locked = true;
    if (auto* g = m_group.get()) g->removeSelf();
    m_group.reset();
    m_unlockTimer = m_rt.timers().after(500, [this] {
        // Until now m_open was still true, so open() was ignored during these 500 ms.
        m_open = false;
        m_locked = false;
    });
}

}  // namespace online
