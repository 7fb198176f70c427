#include "game/game.h"

#include <memory>

#include "core/sounds.h"
#include "core/startup.h"
#include "match/match_scene.h"
#include "match/transit_scenes.h"
#include "menus/menu_scene.h"
#include "menus/side_overlays.h"
#include "online/gameover_overlay.h"
#include "platform/runtime.h"
#include "shop/shop_scene.h"

namespace game {

using namespace platform;
using core::StartupScene;

void registerScenes(Runtime& rt) {
    SceneManager& sm = rt.scenes();
    sm.registerScene("startup", [] { return std::make_unique<StartupScene>(); });
    sm.registerScene("menu", [] { return std::make_unique<menus::MenuScene>(); });
    menus::registerSideOverlays(sm);
    match::registerScenes(sm);
    match::registerTransitScenes(sm);
    online::registerScenes(sm);
    shop::registerScenes(sm);
}

void startGame(Runtime& rt) {
    registerScenes(rt);
    // Start-up stands at once, at time 0, before the first frame.
    rt.scenes().gotoScene("startup", Transition::none());
    rt.scenes().update();
}

void gotoDirect(Runtime& rt, const std::string& scene, const Params& params) {
    SceneManager& sm = rt.scenes();
    const std::string current = sm.currentName();
    if (current.empty() || current == "startup") {
        // Leaving the start-up scene cancels its pending steps; what they leave behind is done
        // here, and the sounds are loaded only once a run.
        auto* startup = dynamic_cast<StartupScene*>(sm.current());
        core::prepareOptions(rt.files());
        if (!startup || !startup->soundsLoaded()) core::loadSoundCatalogue(rt);
    }
    sm.gotoScene(scene, Transition::none(), params);
}

}  // namespace game
