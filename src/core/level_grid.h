#pragma once
// The level-select grid of the title menu and the game-over overlay: 66 cells over a panel, the
// levels reached so far active.
#include <functional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/scope.h"
#include "platform/tween.h"

namespace core {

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

struct LevelGridDef {
    std::string lang;
    int maxLevel = 0;
    /// A touch began on an active level (n from 1 to 66) or on the close button. The grid
    /// itself keeps no flags: its owner's `levelGridBusy` decides whether they count.
    std::function<void(int)> onLevel;
    std::function<void()> onClose;
};

/// Lives in a group of its owner's view until the owner removes it.
class LevelGrid {
public:
    /// Its tweens go through the owner's scope.
    LevelGrid(platform::Group& parent, platform::Scope& scope, LevelGridDef def);
    ~LevelGrid();
    LevelGrid(const LevelGrid&) = delete;
    LevelGrid& operator=(const LevelGrid&) = delete;

    /// The panel, title and cells fade away while the chosen cell grows, over 500 ms.
    void leaveFor(int level);
    /// Removes everything at once.
    void remove();

    int activeCount() const;

private:
    struct Cell {
        platform::Ref<platform::Image> button;
        platform::Ref<platform::Text> number;
        bool active = false;
    };
    void fadeOut(platform::DisplayObject* obj, platform::TweenDef def = {});

    platform::Scope& m_scope;
    platform::Ref<platform::Group> m_group;
    platform::Ref<platform::DisplayObject> m_panel, m_outline, m_title, m_close;
    std::vector<Cell> m_cells;
};

}  // namespace core
