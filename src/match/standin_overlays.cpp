/*
 * Puts up two overlays, `name` and `worldscore`, that dim the screen and offer one button.
 * create() keeps the parameters, loads the options and lets the subclass place its button through
 * build(). A touch stores the chosen call in m_onHidden and starts the hiding; didHide() then
 * makes that call on the parent scene. The parameter `callingFunction` decides whether control
 * returns to the match or to the title menu.
 */
#include "match/standin_overlays.h"

#include "core/loadsave.h"
#include "core/options.h"
#include "core/sounds.h"
#include "platform/display.h"
#include "platform/runtime.h"
#include "platform/scope.h"

#include <functional>
#include <string>

namespace match {

using platform::Params;
using platform::TouchEvent;
using platform::Transition;

namespace {

/// An overlay that dims the screen, swallows every touch beneath it and offers buttons; a chosen
/// button hides it, and the call on the scene beneath is made once it has hidden.
class ChoiceOverlay : public platform::Scene {
public:
    void create(const Params& params) override {
        m_params = params;
        m_options = core::loadData(runtime().files(), core::optionsFileName)
                        .value_or(core::defaultOptions());
        platform::Rect& dim = view().newRect({0, 0, platform::Color{0, 0, 0}});
        dim.setAnchor(0, 0);
        dim.holdToScreen(platform::ScreenHold::Cover);
        dim.alpha = 0.6;
        dim.setTouchHandler([](const TouchEvent&) { return true; });
        // Comes last, since the builders read m_params; the dim rectangle already exists, so the
        // buttons are laid over it.
        build();
    }

    // Without a choice m_onHidden is empty and the scene beneath hears nothing.
    void didHide() override {
        if (m_onHidden && parentScene()) m_onHidden(*parentScene());
    }

protected:
    virtual void build() = 0;

    std::string fxOn() const { return m_options.getString("fxOn"); }
    std::string lang() const { return m_options.getString("language"); }

    /// A button that, touched, hides the overlay and then makes `call` on the scene beneath.
    void button(const std::string& file, double x, double y,
                std::function<void(platform::Scene&)> call) {
        platform::Image& img = view().newImage(file);
        img.setPosition(x, y);
        img.setTouchHandler([this, call = std::move(call)](const TouchEvent& e) {
            if (e.phase != TouchEvent::Phase::Began) return true;
            if (m_onHidden) return true;  // one choice per showing
            core::playSound(core::Sound::tipped1, fxOn());
            // Set before the hiding starts, because didHide() reads it, and a second touch during
            // the 400 ms fade finds it filled and is swallowed.
            m_onHidden = call;
            runtime().scenes().hideOverlay(Transition::fade(400));
            return true;
        });
    }

    Params m_params;
    core::OptionsRecord m_options;

private:
    std::function<void(platform::Scene&)> m_onHidden;
};

constexpr double kCx = platform::Stage::kWidth / 2, kCy = platform::Stage::kHeight / 2;

class NameStandIn : public ChoiceOverlay {
    void build() override {
        const bool fromMatch = platform::get(m_params, "callingFunction").string() == "level1";
        button("pause-resume.png", kCx, kCy, [fromMatch](platform::Scene& beneath) {
            beneath.call(fromMatch ? "nameToGameOverScreen" : "toTitleScreen", {});
        });
    }
};

class WorldScoreStandIn : public ChoiceOverlay {
    void build() override {
        // Read now and captured by value, so the choice doesn't depend on this overlay's members
        // when the call is made.
        const bool fromMatch = platform::get(m_params, "callingFunction").string() == "level1";
        // Without a number in the parameters, -1 goes back to the match as the last saved rank.
        const double lastSaved = platform::get(m_params, "paramLastSavedWorldRank").number(-1);
        button("pause-tomainmenu.png", kCx, kCy + 150, [fromMatch, lastSaved](platform::Scene& s) {
            if (fromMatch)
                s.call("goFromWorldScoreToGameOver",
                       {{"rank", 0}, {"lastSavedWorldRank", lastSaved}});
            else
                s.call("toTitleScreen", {});
        });
    }
};

}  // namespace

void registerStandIns(platform::SceneManager& scenes) {
    scenes.registerScene("name", [] { return std::make_unique<NameStandIn>(); });
    scenes.registerScene("worldscore", [] { return std::make_unique<WorldScoreStandIn>(); });
}

}  // namespace match
