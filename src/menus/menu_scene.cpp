#include "menus/menu_scene.h"

#include "platform/display.h"

namespace menus {

void MenuScene::create(const platform::Params&) {
    view().newImage("title.png").setPosition(480, 270);
}

}  // namespace menus
