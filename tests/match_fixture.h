#pragma once
// A headless runtime with a match scene: recording audio, scripted ads, documents and assets in
// temporary directories, and the image sizes the match's physics is laid out for.
#include "core/loadsave.h"
#include "core/options.h"
#include "core/sounds.h"
#include "match/kick.h"
#include "match/match_parts.h"
#include "match/match_scene.h"
#include "match/match_state.h"
#include "match/transit_scenes.h"
#include "online/gameover_overlay.h"
#include "platform/files.h"
#include "platform/headless/recording_audio.h"
#include "platform/headless/scripted_ads.h"
#include "platform/headless/scripted_http.h"
#include "platform/runtime.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace match_test {

/// The art's sizes where the match's bodies depend on them; 64 by 64 for any other image.
struct ArtSizes : platform::Measurer {
    platform::Size imageSize(const std::string& file) override {
        if (file == "goal33b.png") return {164, 376};
        if (file.rfind("leg-", 0) == 0) return {38, 218};
        if (file.rfind("head", 0) == 0) return {60, 60};
        if (file == "ball.png" || file == "ballboost.png") return {38, 38};
        if (file == "ball-big.png" || file == "ball-bigboost.png") return {78, 78};
        if (file.rfind("legonly-goalie-", 0) == 0 || file == "evilleg.png") return {44, 221};
        if (file.rfind("arm-", 0) == 0 || file == "evilarm.png") return {28, 80};
        if (file.rfind("evilhead", 0) == 0) return {66, 74};
        if (file == "arrow-green.png" || file == "arrow-red.png") return {44, 34};
        if (file == "gameplayscreen6.png" || file == "snowfield.png") return {960, 540};
        return {64, 64};
    }
    platform::Size textSize(const std::string& text, const std::string&, double size,
                            double boxWidth) override {
        return {boxWidth > 0 ? boxWidth : 0.5 * size * static_cast<double>(text.size()), size};
    }
};

struct TempDir {
    explicit TempDir(const std::string& tag) {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() /
               ("kelvarro-match-" + tag + "-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

/// The title menu's place in the scene map: something to leave the match for.
class MenuStandIn : public platform::Scene {
public:
    void create(const platform::Params&) override { view().newImage("title.png"); }
};

class MatchFixture {
public:
    MatchFixture() : docs("docs"), assets("assets"), files(docs.path), http(docs.path) {
        // Empty sound files: every effect loads, so plays are recorded.
        std::filesystem::create_directories(assets.path / "sounds");
        for (const auto& entry : core::soundCatalogue())
            std::ofstream(assets.path / entry.file).put('\0');
        platform::Services s;
        s.measurer = &sizes;
        s.audio = &audio;
        s.files = &files;
        s.ads = &ads;
        s.http = &http;
        s.device.uniqueId = "device-1";
        s.device.appVersion = "2.4.3";
        s.device.architecture = "x86_64";
        s.device.model = "desktop";
        s.device.platformName = "Linux";
        s.assetsDir = assets.path.string();
        runtime = std::make_unique<platform::Runtime>(std::move(s));
        audio.attach(*runtime);
        http.attach(*runtime);
        core::loadSounds(*runtime);
        auto& scenes = runtime->scenes();
        match::registerScenes(scenes);
        match::registerTransitScenes(scenes);
        online::registerScenes(scenes);
        scenes.registerScene("menu", [] { return std::make_unique<MenuStandIn>(); });
    }

    ~MatchFixture() { runtime.reset(); }

    /// Writes the options file: the defaults with `change` applied.
    void writeOptions(const std::function<void(core::OptionsRecord&)>& change = {}) {
        core::OptionsRecord r = core::defaultOptions();
        r.set("language", "en");
        if (change) change(r);
        core::saveData(files, r, core::optionsFileName);
    }
    core::OptionsRecord readOptions() const {
        return core::loadData(files, core::optionsFileName).value_or(core::OptionsRecord{});
    }

    /// Goes to the match at once; the scene is shown at the end of the frame.
    void
    enterMatch(platform::Params params = {
                   {"mode", "arcade"}, {"santa", false}, {"fadeDuration", 1000}, {"lang", "en"}}) {
        runtime->scenes().gotoScene("level1", platform::Transition::none(), std::move(params));
        runtime->frame();
        // Unless asked for, levels start empty: tests of one module set their own scene.
        if (!scripted && scene()) scene()->replaceLevelStart({});
    }
    /// Levels run their scripts from the level table.
    bool scripted = false;

    match::MatchScene* scene() const {
        return dynamic_cast<match::MatchScene*>(runtime->scenes().current());
    }
    match::Match& m() const {
        if (!scene()) throw std::runtime_error("the current scene is not the match");
        return scene()->match();
    }

    void runFor(double ms) {
        const double until = runtime->now() + ms - 1e-6;
        while (runtime->now() < until) runtime->frame();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) runtime->frame();
    }

    void touch(platform::TouchEvent::Phase phase, double x, double y) {
        runtime->deliverTouch({phase, x, y, 0});
    }
    void tap(double x, double y) {
        touch(platform::TouchEvent::Phase::Began, x, y);
        runtime->frame();
        touch(platform::TouchEvent::Phase::Ended, x, y);
    }
    /// Holds a touch on the pitch for ms and releases it there.
    void kick(double holdMs, double x = 480, double y = 300) {
        touch(platform::TouchEvent::Phase::Began, x, y);
        runFor(holdMs);
        touch(platform::TouchEvent::Phase::Ended, x, y);
    }
    void key(platform::KeyEvent::Key k, platform::KeyEvent::Phase phase) {
        runtime->deliverKey({phase, k});
    }

    /// A plain ball on the field, as the ball module would throw one in: every piece is the
    /// ball's own, so removing the ball takes them all.
    match::Ball& addBall(double x, double y, double vx = 0, double vy = 0) {
        match::Match& mm = m();
        auto ball = std::make_unique<match::Ball>(mm);
        platform::Image& img = mm.group.newImage("ball.png");
        img.setPosition(x, y);
        platform::Image& shadow = mm.group.newImage("ball-shadow.png");
        shadow.setPosition(-500, 455);
        platform::ShapeDef circle = platform::ShapeDef::circle(19);
        circle.friction = 0.3;
        circle.bounce = 0.3;
        ball->body = ball->own(mm.world->createBody(
            {.x = x, .y = y, .vx = vx, .vy = vy, .bullet = true, .myName = "ball"}, {circle}));
        mm.world->setBodyObject(ball->body, img);
        mm.sendToBackLayer(img, &shadow);
        ball->image = ball->own(img);
        ball->referenceToShadow = ball->own(shadow);
        mm.balls.push_back(std::move(ball));
        ++mm.ballsPlayed;
        ++mm.state.numOfBallsThrownIn;
        return *mm.balls.back();
    }

    /// Names of the effects played since the last call.
    std::vector<std::string> takeSounds() { return core::soundNames(audio.takeSounds()); }

    std::size_t displayObjectCount() const { return countObjects(runtime->stage().root()); }

    ArtSizes sizes;
    TempDir docs, assets;
    platform::Files files;
    platform::RecordingAudio audio;
    platform::ScriptedAds ads;
    platform::ScriptedHttp http;
    std::unique_ptr<platform::Runtime> runtime;

private:
    static std::size_t countObjects(const platform::DisplayObject& o) {
        std::size_t n = 1;
        if (o.kind() == platform::DisplayKind::Group) {
            const auto& g = static_cast<const platform::Group&>(o);
            for (std::size_t i = 0; i < g.numChildren(); ++i) n += countObjects(g.child(i));
        }
        return n;
    }
};

}  // namespace match_test
