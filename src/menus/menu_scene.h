#pragma once
// The title menu (scene "menu"). For now the title picture, and a touch on it starts a match.
#include "core/loadsave.h"
#include "platform/scene.h"

namespace menus {

class MenuScene : public platform::Scene {
public:
    void create(const platform::Params& params) override;
    platform::Json state() const override;

private:
    void startMatch();
    core::OptionsRecord m_options;
    bool m_menuInputEnabled = true;
};

}  // namespace menus
