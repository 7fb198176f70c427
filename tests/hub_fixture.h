#pragma once
// The game's scenes on the headless platform, entered at the title menu with a chosen options
// record, for the tests of the menu, its overlays and the screens around the match.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/game.h"
#include "core/loadsave.h"
#include "core/options.h"
#include "core/sounds.h"
#include "platform/headless/headless_env.h"
#include "platform/headless/recording_audio.h"
#include "platform/headless/scripted_http.h"
#include "platform/objects_json.h"
#include "platform/runtime.h"

/// The screen beneath an overlay, recording what the overlay calls on it.
struct CallRecorder : platform::Scene {
    using Calls = std::vector<std::pair<std::string, platform::Params>>;
    Calls* calls;
    explicit CallRecorder(Calls* c) : calls(c) {}
    platform::Value call(const std::string& method, const platform::Params& args) override {
        calls->push_back({method, args});
        return true;
    }
};

struct HubFixture {
    platform::HeadlessEnv env;
    platform::Runtime& rt = env.runtime();

    explicit HubFixture(platform::HeadlessOptions options = {}) : env(std::move(options)) {
        core::registerScenes(rt);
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
        core::gotoDirect(rt, scene, params);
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
