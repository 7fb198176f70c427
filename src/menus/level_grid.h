#pragma once
// The title menu's level-select grid: 66 cells over a panel, the levels reached so far active.
#include <functional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/scope.h"
#include "platform/tween.h"

namespace menus {

struct LevelGridDef {
    std::string lang;
    int maxLevel = 0;
    /// A touch began on an active level (n from 1 to 66) or on the close button. The grid
    /// itself keeps no flags: the menu's `levelGridBusy` decides whether they count.
    std::function<void(int)> onLevel;
    std::function<void()> onClose;
};

/// Lives in a group of the menu's view until the menu removes it.
class LevelGrid {
public:
    /// Its tweens go through the menu's scope.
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

}  // namespace menus
