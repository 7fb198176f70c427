#pragma once
// The game-over overlay's level grid: 66 cells of levels to start a new match from, the last
// standing for the endless levels beyond 65.
#include "platform/display.h"
#include "platform/timers.h"

#include <functional>
#include <string>
#include <vector>

namespace platform {
class Runtime;
}

namespace online {

struct LevelGridDef {
    std::string lang;
    std::string fxOn;
    int maxLevel = 0;  // cells up to it are active
    /// A tap on an active cell, with the grid locked for good.
    std::function<void(int level)> onLevel;
};

/// Lives inside its owner's view and is owned by the owner, who must destroy it before the
/// view; destroying it cancels its timer.
class LevelGrid {
public:
    static constexpr int kRows = 6, kColumns = 11, kCells = kRows * kColumns;
    static constexpr double kCell = 62, kGapX = 18, kGapY = 10;

    LevelGrid(platform::Runtime& rt, platform::Group& parent);
    ~LevelGrid();
    LevelGrid(const LevelGrid&) = delete;
    LevelGrid& operator=(const LevelGrid&) = delete;

    /// Builds the grid over everything in the parent; ignored while it is open.
    void open(LevelGridDef def);
    /// From opening until 500 ms after the close button.
    bool isOpen() const { return m_open; }
    /// While one tap is being handled.
    bool isLocked() const { return m_locked; }

    /// Centre of the cell of a level from 1 to 66, in canvas units.
    static platform::Bounds cellBounds(int level);

private:
    void close();

    platform::Runtime& m_rt;
    platform::Group& m_parent;
    LevelGridDef m_def;
    bool m_open = false, m_locked = false;
    platform::Ref<platform::Group> m_group;
    platform::TimerHandle m_unlockTimer;
};

}  // namespace online
