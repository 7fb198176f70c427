#pragma once
// The title menu (scene "menu"): the hub from which matches, the shop and the side overlays are
// reached.
#include <memory>
#include <optional>
#include <string>

#include "core/loadsave.h"
#include "menus/side_overlays.h"
#include "online/overlay_parents.h"
#include "platform/display.h"
#include "platform/push_button.h"
#include "platform/scene.h"
#include "platform/scope.h"

namespace core {
class LevelGrid;
}

namespace menus {

class ShopHint;
class MenuSnow;
class UpdateCheck;

/// Its overlays reach it through the parent interfaces. The driver's actions:
///   "toTitleScreen" {}                       -> true
///   "toTitleScreenFromLanguageSelector" {}
class MenuScene : public platform::Scene, public SideOverlayParent, public online::TitleParent {
public:
    MenuScene();
    ~MenuScene() override;

    void create(const platform::Params& params) override;
    void destroy() override;
    platform::Json state() const override;

    bool toTitleScreen() override;
    void toTitleScreenFromLanguageSelector() override;

private:
    void buildElements();
    void buildColumn();
    platform::Group& makePlayButton(bool austria);
    void startPulse();

    void lookAt(double x, double y);
    void playPressed();
    void startMatch(std::optional<int> startLevel);
    void exitAnimation();
    void showLevelGrid();
    void chooseLevel(int n);
    void closeLevelGrid();
    void gearPressed();
    void soundPressed();
    void openOverlay(const char* name, platform::Transition t, platform::Params params = {});
    void shopPressed();

    void swapStriker(bool austria);
    void showLanguageFlag();
    void updateFound();
    void showUpdate();
    void save();
    std::string fxOn() const;

    core::OptionsRecord m_options;
    std::string m_lang = "en";
    bool m_menuInputEnabled = true;
    bool m_settingsOpen = false;
    bool m_levelGridShown = false;
    bool m_levelGridBusy = false;
    /// A notice found while another overlay of the menu stood waits for it to close.
    bool m_updateWaiting = false;
    /// From the request of a menu overlay until it calls back.
    bool m_overlayOpen = false;
    double m_top = 0;

    platform::PushButtons m_buttons;
    std::unique_ptr<UpdateCheck> m_update;
    std::unique_ptr<core::LevelGrid> m_grid;
    std::unique_ptr<ShopHint> m_hint;
    std::unique_ptr<MenuSnow> m_snow;
    platform::ScopedTimer m_pulse;

    platform::Ref<platform::Image> m_background, m_ball, m_striker, m_eyeL, m_eyeR, m_title,
        m_dialect, m_noSound;
    platform::Ref<platform::Group> m_strikerGroup, m_play, m_gear, m_ranking, m_shop;
    /// The column: name, sound, language and info, with their icons inside.
    platform::Ref<platform::Group> m_column[4];
    platform::Ref<platform::Image> m_flags[3];
};

}  // namespace menus
