/*
 * Carries a match from one scene to `level1`. The loading scene has `level1` prepared before it
 * shows and goes there 2000 ms after it has shown, using the same parameters both times. The
 * restart scene shows nothing: it builds a new parameter record, waits 200 ms and cross-fades
 * over.
 */
#include "match/transit_scenes.h"

#include "core/languages.h"
#include "match/pause_overlay.h"
#include "platform/display.h"
#include "platform/runtime.h"

namespace match {

using namespace platform;

namespace {
constexpr double kLoadingMs = 2000;
constexpr double kRestartMs = 200;
constexpr double kRestartFadeMs = 400;
}  // namespace

void StartLevel1Scene::create(const Params& params) {
    // Kept because willShow() and didShow() need the record after create() has returned.
    m_params = params;
    // The language travels with the match, whatever the options file says by now.
    const std::string lang = get(params, "lang").string();
    Text& loading = view().newText(
        {.text = core::languages::text("l1Loading", lang), .size = 64, .align = Align::Center});
    loading.setPosition(Stage::kWidth / 2, Stage::kHeight / 2);
}

void StartLevel1Scene::willShow() {
    runtime().scenes().prepareScene("level1", m_params);
}

// The wait counts from here, not from create(), so the loading text stands for its full 2000 ms.
void StartLevel1Scene::didShow() {
    m_shown = true;
    scope().after(kLoadingMs,
                  [this] { runtime().scenes().gotoScene("level1", Transition::none(), m_params); });
}

Json StartLevel1Scene::state() const {
    Json s = Json::object();
    s.set("shown", m_shown);
    s.set("lang", get(m_params, "lang").string());
    const Value& start = get(m_params, "startLevel");
    // A missing level stays null, which keeps "none chosen" apart from level 1.
    s.set("startLevel", start.isNull() ? Json() : Json(start.number(1)));
    return s;
}

Params RestartScene::nextParams(const Params& received) {
    Params next = {{"mode", "arcade"},
                   {"santa", get(received, "santa").boolean()},
                   {"fadeDuration", kRestartFadeMs}};
    // Copied only when present: with restarts 2 and no startLevel, the record gets restarts 2 and
    // no startLevel key at all, rather than a null one.
    for (const char* key : {"restarts", "startLevel"})
        if (const Value& v = get(received, key); !v.isNull()) next[key] = v;
    return next;
}

void RestartScene::create(const Params& params) {
    m_next = nextParams(params);
    // The timer belongs to the scene's scope, and m_next is read when it fires.
    scope().after(kRestartMs, [this] {
        runtime().scenes().gotoScene("level1", Transition::crossFade(kRestartFadeMs), m_next);
    });
}

Json RestartScene::state() const {
    Json s = Json::object();
    s.set("restarts", get(m_next, "restarts").number(0));
    return s;
}

void registerTransitScenes(SceneManager& scenes) {
    scenes.registerScene("pause", [] { return std::make_unique<PauseOverlay>(); });
    scenes.registerScene("start_level1", [] { return std::make_unique<StartLevel1Scene>(); });
    scenes.registerScene("restart", [] { return std::make_unique<RestartScene>(); });
}

}  // namespace match
