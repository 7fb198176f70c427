#include "menus/menu_scene.h"

#include "core/skins.h"
#include "core/startup.h"
#include "platform/display.h"
#include "platform/runtime.h"

namespace menus {

using namespace platform;

void MenuScene::create(const Params&) {
    m_options =
        core::loadData(runtime().files(), core::optionsFileName).value_or(core::OptionsRecord{});
    Image& title = view().newImage("title.png");
    title.setPosition(480, 270);
    title.setTouchHandler([this](const TouchEvent& e) {
        if (e.phase == TouchEvent::Phase::Began) startMatch();
        return true;
    });
    // Until the full menu stands: the name, and the play button as the hint to touch.
    view().newImage("title-name.png").setPosition(480, 130);
    view().newImage("button-play.png").setPosition(480, 330);
}

void MenuScene::startMatch() {
    if (!m_menuInputEnabled) return;
    m_menuInputEnabled = false;
    const std::string skin = m_options.getString("playerSkin");
    Params params{{"mode", "arcade"},
                  {"santa", core::isWinterSkin(skin)},
                  {"fadeDuration", 1500},
                  {"lang", m_options.getString("language", "en")}};
    runtime().scenes().gotoScene("level1", Transition::crossFade(500), params);
}

Json MenuScene::state() const {
    Json s = Json::object();
    s.set("menuInputEnabled", m_menuInputEnabled);
    return s;
}

}  // namespace menus
