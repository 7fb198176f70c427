#pragma once
// What the title menu adds around its buttons: the hint that points a new player to the shop,
// and the snow of the winter skins.
#include <functional>
#include <memory>

#include "platform/display.h"
#include "platform/particles.h"
#include "platform/scope.h"
#include "platform/tween.h"

namespace platform {
class Runtime;
class TweenService;
}  // namespace platform

namespace menus {

/// The shop hint is due for a player who has finished a match, has the coins for something and
/// has never opened the shop.
bool shopHintDue(bool shopVisited, double totalNoOfGames, double coins);

/// The blinking highlight over the shop button and the arrow that loops beneath it. Its objects
/// live in the parent group, its tweens in the menu's scope.
class ShopHint {
public:
    /// The shop button's centre is x across and `belowTop` below the screen's top edge; the
    /// button is 62 by 62.
    ShopHint(platform::Group& parent, platform::Scope& scope, double x, double belowTop);
    ShopHint(const ShopHint&) = delete;
    ShopHint& operator=(const ShopHint&) = delete;
    /// Part of the menu's exit: the highlight leaves with the shop button; the arrow stops its
    /// loop and leaves fading.
    void leave(const platform::TweenDef& like);

    platform::Image* highlight() const { return m_highlight.get(); }
    platform::Image* arrow() const { return m_arrow.get(); }

private:
    void blink(bool toClear);
    void loopArrow(int step);

    platform::Scope& m_scope;
    platform::Ref<platform::Image> m_highlight, m_arrow;
};

/// Snow over the menu and its overlays: a group on top of the stage, not in the scene's view.
/// Its layer and its per-frame update belong to the menu's scope; the kit lives with the menu.
class MenuSnow {
public:
    explicit MenuSnow(platform::Scope& scope);
    MenuSnow(const MenuSnow&) = delete;
    MenuSnow& operator=(const MenuSnow&) = delete;

    void start();
    bool isRunning() const;
    std::size_t particleCount() const;

private:
    platform::Ref<platform::Group> m_layer;
    std::unique_ptr<platform::ParticleKit> m_kit;
    platform::Emitter* m_emitter = nullptr;  // owned by the kit
};

}  // namespace menus
