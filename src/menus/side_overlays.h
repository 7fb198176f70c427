#pragma once
// The small overlays over the title menu: credits ("info"), the language selector, the rate
// prompt and the update notice. Each reads its own copy of the options record and hands back to
// the menu once it has hidden.
#include <functional>
#include <string>

#include "core/loadsave.h"
#include "platform/display.h"
#include "platform/scene.h"
#include "platform/scope.h"

namespace menus {

/// The title menu as its side overlays see it once they have hidden.
class SideOverlayParent {
public:
    virtual ~SideOverlayParent() = default;
    /// Credits, rate and update: the menu takes touches again.
    virtual bool toTitleScreen() = 0;
    /// The language selector: the menu shows the language chosen.
    virtual void toTitleScreenFromLanguageSelector() = 0;
};

/// The dimmed frame shared by credits, rate and update: a black screen fading to 60 % after
/// 400 ms, a centred group with the panel, and buttons that act when a touch begins on them.
class FramedOverlay : public platform::Scene {
public:
    void create(const platform::Params& params) override;
    void didHide() override;
    platform::Json state() const override;

protected:
    virtual const char* panelImage() const = 0;
    virtual void build() = 0;

    /// A button of the content group at (x, y) from the centre; plays `tipped1` and runs `act`.
    platform::Image& button(const std::string& file, double x, double y, std::function<void()> act);
    /// Hides with the 400 ms fade; later taps do nothing (`answered`).
    void close();

    platform::Group& content() { return *m_content.get(); }
    const std::string& lang() const { return m_lang; }

    core::OptionsRecord m_options;
    bool m_answered = false;

private:
    std::string m_lang;
    platform::Ref<platform::Group> m_content;
};

class InfoOverlay : public FramedOverlay {
public:
    void willHide() override;

private:
    const char* panelImage() const override { return "info-background.png"; }
    void build() override;
};

class RateOverlay : public FramedOverlay {
public:
    void didHide() override;

private:
    const char* panelImage() const override { return "rate-background.png"; }
    void build() override;
    bool m_openStore = false;  // the thanks button: the store opens once the prompt has gone
};

class UpdateOverlay : public FramedOverlay {
private:
    const char* panelImage() const override { return "update-background.png"; }
    void build() override;
};

class LanguageSelector : public platform::Scene {
public:
    void create(const platform::Params& params) override;
    void didHide() override;
    platform::Json state() const override;

private:
    void choose(const std::string& code);
    core::OptionsRecord m_options;
    bool m_languageChosen = false;
    std::vector<platform::Ref<platform::DisplayObject>> m_items;
};

/// Registers "info", "languageselector", "rate" and "update".
void registerSideOverlays(platform::SceneManager& scenes);

}  // namespace menus
