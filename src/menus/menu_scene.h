#pragma once
// The title menu (scene "menu"). For now the title picture and nothing more.
#include "platform/scene.h"

namespace menus {

class MenuScene : public platform::Scene {
public:
    void create(const platform::Params& params) override;
};

}  // namespace menus
