/*
 * Runs one match as a scene, from loading through play and pauses to leaving. create builds the
 * match, its parts, the objects and the handlers while the world is paused; didShow sets it going,
 * and destroy takes it down in a fixed order. Touches, keys, loss of focus and actions called by
 * overlays all end up in a few methods here. Three flags in Match, sceneShown, isPaused and
 * isLeaving, decide what these may do at a given moment.
 */
#include "match/match_scene.h"

#include "build_settings.h"
#include "core/options.h"
#include "core/skins.h"
#include "match/kick.h"
#include "match/level_start.h"
#include "match/match_actions.h"
#include "match/match_frame.h"
#include "match/match_layout.h"
#include "match/match_parts.h"
#include "match/match_physics.h"
#include "match/match_state.h"
#include "match/memory_probe.h"
#include "platform/ads.h"
#include "platform/numbers.h"

#include <algorithm>
#include <climits>
#include <iostream>

namespace match {

using platform::Json;
using platform::KeyEvent;
using platform::Params;
using platform::TouchEvent;
using platform::Transition;
using platform::Value;

void registerScenes(platform::SceneManager& scenes) {
    scenes.registerScene("level1", [] { return std::make_unique<MatchScene>(); });
}

namespace {

void logAdEvent(const platform::AdEvent& e) {
    if (e.isError) std::cerr << "Message from the ads library: " << e.response << "\n";
}

}  // namespace

MatchScene::MatchScene() {
    registerActions();
}

// Called from the constructor, before create has made the match. The handlers therefore look up
// m_match and m_parts when they run, and none may be called before create.
void MatchScene::registerActions() {
    using platform::get;
    // A missing or non-numeric argument gives no value, so that restartFromGameOver can fall back
    // on the match's own; a number is brought into lo to hi.
    auto number = [](const Params& args, const char* key, int lo, int hi) -> std::optional<int> {
        const Value& v = get(args, key);
        if (!v.isNumber()) return std::nullopt;
        return platform::clampedInt(v.number(), lo, hi, lo);
    };
    platform::SceneActions& a = actions();
    for (const std::string& name : matchActionNames())
        a.add(name, [this, name](const Params& args) {
            return runMatchAction(*m_match, name, args).value_or(Value());
        });
    a.add("resumeGame",
          [this](const Params& args) { return resumeGame(get(args, "fxOn").string()); });
    a.add("backToMainMenu", [this](const Params&) {
        backToMainMenu();
        return Value();
    });
    a.add("restartFromGameOver", [this, number](const Params& args) {
        restartFromGameOver(number(args, "restarts", 0, INT_MAX),
                            number(args, "startLevel", kFirstLevel, kLastLevel));
        return Value();
    });
    a.add("goToWorldScore", [this](const Params& args) {
        goToWorldScore(get(args, "lastSavedWorldRank").number(-1));
        return Value();
    });
    a.add("goFromWorldScoreToGameOver", [this](const Params& args) {
        goFromWorldScoreToGameOver(get(args, "rank").number(0),
                                   get(args, "lastSavedWorldRank").number(-1));
        return Value();
    });
    a.add("nameToGameOverScreen", [this](const Params&) { return Value(nameToGameOverScreen()); });
    a.add("memoryProbe",
          [this](const Params&) { return Value(runMemoryProbe(runtime(), m_memoryProbeFile)); });
}

MatchScene::~MatchScene() {
    // The parts act on the match: they go first.
    m_parts.reset();
    m_match.reset();
}

KickControl& MatchScene::kick() {
    return m_parts->kick;
}

// create sets the usual level start, so a replacement has to come after it and before the first
// level's timer fires. An empty function selects the short path in beginLevel.
void MatchScene::replaceLevelStart(std::function<void(int, int)> start) {
    m_levelStart = std::move(start);
}

void MatchScene::load() {
    Match& m = *m_match;
    m.world = std::make_unique<platform::PhysicsWorld>(platform::PhysicsWorldDef{.scale = 90});
    m.world->start();
    // The world stays paused while bodies are built and the scene comes in; didShow starts it.
    m.world->pause();
    m.contacts = std::make_unique<ContactRouter>(*m.world);
    // The contact rules only record inside the step; their effects follow it at once.
    scope().onFrame([this] {
        m_match->world->step();
        m_match->contactEvents.apply();
    });

    m_parts->effects.setUp();
    m_effectsFrame = scope().onFrame([this] { m_parts->effects.frame(); });

    // The ad is requested at the beginning, so it has the length of the match to load before
    // restartFromGameOver may show it.
    platform::Ads& ads = runtime().ads();
    ads.init(kAdProvider, settings::interstitialAdUnitId, logAdEvent);
    ads.load(kAdProvider, kAdType);
}

// The order matters: the parts refer to the match, load needs both, and makeObjects needs the
// flags, language and options read from the parameters and files before it.
void MatchScene::create(const Params& params) {
    m_match = std::make_unique<Match>(runtime(), view(), scope());
    // One file a match, named when it begins.
    m_memoryProbeFile = memoryProbeFileName(runtime().localTime());
    Match& m = *m_match;
    m_parts = std::make_unique<MatchParts>(m, *this);
    m_levelStart = [&m](int previous, int next) { match::beginLevel(m, previous, next); };
    load();

    m.params = MatchParams::from(params);
    if (m.params.startLevel) m.state.firstLevel = m.state.levelNoReal = *m.params.startLevel;
    m.state.levelsCompleted = 0;
    m.flags.useSanta = m.params.santa;
    m.flags.screenShotMode = m.params.screenShotMode;
    if (m.params.restarts) m.state.numberOfRestarts = *m.params.restarts;

    m.options = core::loadOptions(runtime().files());
    m.state.lang = m.options.getString("language");

    if (m.params.mode == "arcade") {
        m.levelNo = m.state.firstLevel;
        // The wait is the fade but at least the 1000 ms of the striker's walk-in: a fade of 400
        // waits 1000, one of 1500 waits 1500. The first level has 0 as its previous level.
        m.timers.addMatchTimer(std::max(m.params.fadeDuration, 1000.0),
                               [this] { beginLevel(0, m_match->state.firstLevel); });
    }
    if (m.flags.screenShotMode) m.score = screenShotModeScore;
    makeObjects();
    registerHandlers();
}

// Sprites and bodies alternate because a body is built from its sprite, which is used without a
// null test. The goal's body has to exist before scoring watches it, and the head and leg bodies
// before the hip joins them.
void MatchScene::makeObjects() {
    Match& m = *m_match;
    MatchParts& parts = *m_parts;
    makeField(m, parts.hud, parts.crowd, parts.effects);
    makeGoalAndGrass(m);
    makeGoalBody(m);
    parts.scoring.watchGoal(m.bodies.goal);
    makeGrassBody(m);
    makeStriker(m);
    makeStrikerBodies(m);
    makeStopsAndOverlays(m);
    makeHipAndLegStops(m);
    if (m.params.mode == "arcade")
        m_contactHandler =
            scope().onAnyPostSolve(*m.contacts, [&parts](const platform::PostSolveContact& c) {
                parts.scoring.onCollisionGeneric(c);
            });
    makeControls(m, parts.kick);
}

void MatchScene::registerHandlers() {
    Match& m = *m_match;
    m_mainFrame = scope().onFrame([this] { mainFrame(*m_match, *m_parts); });

    // Taken as handled even when pitchTouch ignores it, so a touch on the pitch goes no further
    // while the match is paused.
    m.sprites.background->setTouchHandler([this](const TouchEvent& e) {
        pitchTouch(e);
        return true;
    });
    // The beginning is the pause sign's; the end goes on, so a kick begun elsewhere still ends.
    m_parts->hud.pauseResumeRect->setTouchHandler([this](const TouchEvent& e) {
        if (e.phase != TouchEvent::Phase::Began) return false;
        pauseSign();
        return true;
    });
    m_parts->kick.booster->setTouchHandler(
        [this](const TouchEvent& e) { return m_parts->kick.onBoosterTouch(e); });
    m_keyHandler = scope().onKey([this](const KeyEvent& e) { return onKey(e); });
    // On the desktop a window that loses focus pauses the match as the pause sign does.
    scope().onSuspend([this] { focusLost(); });
}

void MatchScene::focusLost() {
    const Match& m = *m_match;
    // While loading, entering, or with the pause fading out after a resume, the match cannot
    // pause yet; left as it is, it would then run with nobody at the window.
    const auto* pause = dynamic_cast<const PauseOverlay*>(runtime().scenes().overlay());
    if (!m.sceneShown || (pause && pause->isResuming())) m_pauseWhenAble = true;
    // Tried in every case: in running play this pauses at once, and in the cases above pauseSign
    // turns it down and the flag waits for didShow or resumeGame.
    pauseSign();
}

void MatchScene::pauseIfFocusWasLost() {
    if (!m_pauseWhenAble) return;
    // Cleared first, so one loss of focus leads to at most one delayed pause, and the wish lapses
    // if pauseSign refuses.
    m_pauseWhenAble = false;
    pauseSign();
}

// The world is started and sceneShown set before the delayed pause, since pauseSign refuses an
// unshown match and a later start would undo its stopping of the world.
void MatchScene::didShow() {
    m_match->world->start();
    m_match->sceneShown = true;
    pauseIfFocusWasLost();
}

// Takes the match down from the outside in: first the physics and its joints, then whatever could
// still call into the parts, and last the parts' own clean-up.
void MatchScene::destroy() {
    Match& m = *m_match;
    platform::PhysicsWorld& world = *m.world;
    world.pause();
    for (platform::JointHandle* j : {&m.bodies.myJoint, &m.bodies.myJoint2, &m.bodies.myJoint3}) {
        // A joint may never have been made or may be gone already, so its handle is tested; it is
        // emptied either way.
        if (world.isValid(*j)) world.destroyJoint(*j);
        *j = {};
    }
    world.stop();
    // Contacts recorded but not yet applied are dropped, so they cannot act on parts that are
    // being cleaned up.
    m.contactEvents.clear();
    m.timers.cancelAllTimers();
    // These handlers reach into the match and its parts, so they end before scoring and effects
    // are cleared.
    for (platform::Registration* r :
         {&m_effectsFrame, &m_mainFrame, &m_contactHandler, &m_keyHandler})
        r->cancel();
    m_parts->scoring.cleanup();
    m_parts->effects.clear();
    m.timers.cancelTweens();  // also any the clean-up started
}

// The common gate for a finger and the Space key: the kick hears of neither before the scene is
// shown nor during a pause.
void MatchScene::pitchTouch(const TouchEvent& e) {
    if (!m_match->isPaused && m_match->sceneShown) m_parts->kick.onPitchTouch(e);
}

bool MatchScene::onKey(const KeyEvent& e) {
    using Key = KeyEvent::Key;
    // Left unhandled, so the system can still change the volume.
    if (e.key == Key::VolumeUp || e.key == Key::VolumeDown) return false;
    const bool down = e.phase == KeyEvent::Phase::Down;
    // On the desktop P is the pause sign, and Space held down is a finger on the pitch.
    if ((e.key == Key::Back || e.key == Key::P) && down && m_match->lives > 0) pauseSign();
    if (e.key == Key::Space)
        pitchTouch({.phase = down ? TouchEvent::Phase::Began : TouchEvent::Phase::Ended});
    // Every other key stays in the match: the back key never leaves the app from here.
    return true;
}

// Reached from the pause sign, the keys and a lost focus, so all conditions are tested here and a
// repeated call does nothing. What it stops, resumeGame starts again: timers, world and effects.
void MatchScene::pauseSign() {
    Match& m = *m_match;
    if (m.lives <= 0 || m.isPaused || !m.sceneShown) return;
    // A match on its way out pauses nothing: its overlay would open over the next screen.
    if (m.isLeaving || runtime().scenes().current() != this) return;
    m.isPaused = true;
    m.timers.pauseAllTimers();
    m.world->pause();
    m_parts->effects.freeze();
    m.play(core::Sound::whistlePause);
    runtime().scenes().showOverlay("pause", Transition::fade(1),
                                   {{"restarts", m.state.numberOfRestarts}});
}

void MatchScene::beginLevel(int previousLevel, int newLevel) {
    Match& m = *m_match;
    // create fills m_levelStart, so the lines below run only after replaceLevelStart was given an
    // empty function; they clear the old level's timers without starting a new level.
    if (m_levelStart) return m_levelStart(previousLevel, newLevel);
    m.timers.cancelGoalieTimers();
    m.timers.cancelLevelTimers();
    m_parts->kick.refreshBooster();
}

bool MatchScene::resumeGame(const std::string& fxOn) {
    Match& m = *m_match;
    // Has to be false before the last step, because pauseSign ignores a match that is already
    // paused and a focus lost during the fade would be forgotten.
    m.isPaused = false;
    m.timers.resumeAllTimers();
    m.world->start();
    // The overlay's choice is stored before the effects wake.
    m.options.set("fxOn", fxOn);
    m_parts->effects.wake();
    pauseIfFocusWasLost();
    return true;
}

void MatchScene::backToMainMenu() {
    Match& m = *m_match;
    // Set before the cross-fade, during which pauseSign would otherwise still open its overlay.
    // Cancelling the timers keeps a waiting level start from firing meanwhile.
    m.isLeaving = true;
    m.timers.cancelAllTimers();
    auto& scenes = runtime().scenes();
    scenes.removeScene("gameover");
    scenes.removeScene("level1");
    scenes.gotoScene("menu", Transition::crossFade(500));
}

// Starts a new match through the restart scene, with the count of restarts handed on. A count of 1
// is passed on as it is and the scene leaves at once; a count of 2 shows an ad, becomes 0 and
// leaves 500 ms later.
void MatchScene::restartFromGameOver(std::optional<int> restarts, std::optional<int> startLevel) {
    Match& m = *m_match;
    const int start = startLevel.value_or(m.state.firstLevel);
    int count = restarts.value_or(m.state.numberOfRestarts);
    bool adShown = false;
    if (count == 2) {
        count = 0;
        m.showInterstitial();
        adShown = true;
    }
    m.isLeaving = true;
    // Santa is worked out from the present skin and not copied from this match's flag.
    Params next = {{"mode", "arcade"},
                   {"santa", core::isWinterSkin(m.playerSkin())},
                   {"restarts", count},
                   {"startLevel", start}};
    m.timers.cancelAllTimers();
    // With these two cancelled, effects, followers and judging stand still during the wait for the
    // ad.
    m_effectsFrame.cancel();
    m_mainFrame.cancel();
    auto leave = [this, next] {
        auto& scenes = runtime().scenes();
        scenes.removeScene("gameover");
        scenes.removeScene("level1");
        scenes.gotoScene("restart", Transition::crossFade(400), next);
    };
    // Set on the scope after the match's timers were cancelled, so that cancelling does not take
    // this one with it.
    if (adShown)
        scope().after(500, leave);
    else
        leave();
}

void MatchScene::goToWorldScore(double lastSavedWorldRank) {
    runtime().scenes().showOverlay(
        "worldscore", Transition::none(),
        {{"callingFunction", "level1"}, {"paramLastSavedWorldRank", lastSavedWorldRank}});
}

// The game-over overlay is opened in two ways: from here as final, with the ranks added, and from
// nameToGameOverScreen as not final and without them.
void MatchScene::goFromWorldScoreToGameOver(double rank, double lastSavedWorldRank) {
    Params p = gameOverParams(true);
    p["paramRank"] = rank;
    p["paramLastSavedWorldRank"] = lastSavedWorldRank;
    runtime().scenes().showOverlay("gameover", Transition::none(), std::move(p));
}

bool MatchScene::nameToGameOverScreen() {
    runtime().scenes().showOverlay("gameover", Transition::none(), gameOverParams(false));
    return true;
}

// The boosts come from the options file, or from the match's own options if it cannot be loaded;
// the other figures are the match's.
Params MatchScene::gameOverParams(bool final) const {
    const Match& m = *m_match;
    // The overlays shown before may have written the record: the boosts are read afresh.
    const core::OptionsRecord options =
        core::loadData(runtime().files(), core::optionsFileName).value_or(m.options);
    return {{"paramScore", m.score},
            {"paramBalls", m.ballsPlayed},
            {"paramLevel", m.levelNo},
            {"paramGoals", m.goalsScored},
            {"paramCoins", m.state.coins},
            {"paramBoosts", options.getNumber("boosts")},
            {"paramLevelsCompleted", m.state.levelsCompleted},
            {"paramFinal", final}};
}

void MatchScene::pauseMatchPhysics() {
    // Before load has run there is no world yet, and the call then does nothing.
    if (m_match->world) m_match->world->pause();
}

}  // namespace match
