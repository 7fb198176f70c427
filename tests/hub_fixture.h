#pragma once
// The game's scenes on the headless platform, entered at the title menu with a chosen options
// record, for the tests of the menu, its overlays and the screens around the match.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/loadsave.h"
#include "core/options.h"
#include "core/sounds.h"
#include "game/game.h"
#include "match/pause_overlay.h"
#include "menus/side_overlays.h"
#include "online/overlay_parents.h"
#include "platform/headless/headless_env.h"
#include "platform/headless/recording_audio.h"
#include "platform/headless/scripted_http.h"
#include "platform/objects_json.h"
#include "platform/runtime.h"
#include "shop/buy_overlay.h"

namespace hub_test {

/// The screen beneath an overlay, recording what the overlay hands back to it by the design's
/// method names with their argument keys.
struct CallRecorder : platform::Scene,
                      match::PauseParent,
                      online::GameOverParent,
                      online::GameOverReturn,
                      online::TitleParent,
                      menus::SideOverlayParent,
                      shop::BuyParent {
    using Calls = std::vector<std::pair<std::string, platform::Params>>;
    Calls* calls;
    explicit CallRecorder(Calls* c) : calls(c) {}
    void note(const std::string& method, platform::Params args = {}) {
        calls->push_back({method, std::move(args)});
    }

    bool resumeGame(const std::string& fxOn) override {
        note("resumeGame", {{"fxOn", fxOn}});
        return true;
    }
    void restartFromGameOver(std::optional<int> restarts, std::optional<int> startLevel) override {
        platform::Params p;
        if (restarts) p["restarts"] = *restarts;
        if (startLevel) p["startLevel"] = *startLevel;
        note("restartFromGameOver", std::move(p));
    }
    void backToMainMenu() override { note("backToMainMenu"); }
    void goToWorldScore(double lastSavedWorldRank) override {
        note("goToWorldScore", {{"lastSavedWorldRank", lastSavedWorldRank}});
    }
    void pauseMatchPhysics() override {}
    bool nameToGameOverScreen() override {
        note("nameToGameOverScreen");
        return true;
    }
    void goFromWorldScoreToGameOver(double rank, double lastSavedWorldRank) override {
        note("goFromWorldScoreToGameOver",
             {{"rank", rank}, {"lastSavedWorldRank", lastSavedWorldRank}});
    }
    bool toTitleScreen() override {
        note("toTitleScreen");
        return true;
    }
    void toTitleScreenFromLanguageSelector() override { note("toTitleScreenFromLanguageSelector"); }
    void doBuy(int boxNo, const std::string& skinName, int price) override {
        note("doBuy", {{"boxNo", boxNo}, {"skinName", skinName}, {"price", price}});
    }
};

struct HubFixture {
    platform::HeadlessEnv env;
    platform::Runtime& rt = env.runtime();

    explicit HubFixture(platform::HeadlessOptions options = {}) : env(std::move(options)) {
        game::registerScenes(rt);
        core::loadSounds(rt);
    }

    /// Writes the options file: the defaults in English with `change` applied, as start-up
    /// leaves them (`updateChecked` "false").
    void writeOptions(const std::function<void(core::OptionsRecord&)>& change = {}) {
        core::OptionsRecord r = core::defaultOptions();
        r.set("language", "en");
        r.set("updateChecked", "false");
        if (change) change(r);
        core::saveData(env.files(), r, core::optionsFileName);
    }
    core::OptionsRecord options() {
        return core::loadData(env.files(), core::optionsFileName).value_or(core::OptionsRecord{});
    }

    void go(const std::string& scene, const platform::Params& params = {}) {
        game::gotoDirect(rt, scene, params);
        rt.frame();
    }
    void enterMenu() { go("menu"); }

    void touch(platform::TouchEvent::Phase phase, double x, double y) {
        rt.deliverTouch({phase, x, y, 0});
    }
    void tap(double x, double y) {
        touch(platform::TouchEvent::Phase::Began, x, y);
        rt.frame();
        touch(platform::TouchEvent::Phase::Ended, x, y);
        rt.frame();
    }
    void runFor(double ms) { env.runFor(ms); }

    /// The state the driver's dump shows for a current scene or overlay; null when absent.
    platform::Json state(const std::string& name) {
        auto& sm = rt.scenes();
        if (sm.currentName() == name) return sm.current()->state();
        if (sm.overlayName() == name) return sm.overlay()->state();
        return {};
    }
    bool flag(const std::string& screen, const std::string& key) {
        const platform::Json s = state(screen);
        const platform::Json* v = s.find(key);
        return v && v->asBool();
    }
    std::string overlay() { return rt.scenes().overlayName(); }
    std::string scene() { return rt.scenes().currentName(); }

    /// Images drawn now (opacity above 0 in visible groups), back to front.
    std::vector<std::string> visibleImages() {
        std::vector<std::string> out;
        const platform::Json objects = platform::visibleObjects(rt.stage());
        for (const platform::Json& o : objects.items())
            if (const platform::Json* img = o.find("image")) out.push_back(img->asString());
        return out;
    }
    bool shows(const std::string& image) {
        auto v = visibleImages();
        return std::find(v.begin(), v.end(), image) != v.end();
    }
    std::vector<std::string> sounds() { return core::soundNames(env.audio().takeSounds()); }
};

}  // namespace hub_test
