#pragma once
// The scene `level1`: the match.
#include "match/pause_overlay.h"
#include "match/scoring.h"
#include "online/overlay_parents.h"
#include "platform/runtime.h"
#include "platform/scene.h"
#include "platform/scope.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace match {

struct Match;
struct MatchParts;
class KickControl;

/// Registers `level1` with the scene manager.
void registerScenes(platform::SceneManager& scenes);

/// The match scene. Built from scratch for every match from `matchParams`; owns the match state
/// with the physics world, and the match's parts (crowd, effects, HUD, level features, scoring,
/// kick), which it composes; through its scope and theirs, every timer, tween and handler of the
/// match until it is destroyed. Its overlays reach it through the parent interfaces.
///
/// The driver's actions, with their argument keys: the match actions (match_actions.h) and
///   "resumeGame" {fxOn}                      -> true
///   "backToMainMenu" {}
///   "restartFromGameOver" {restarts?, startLevel?}
///   "goToWorldScore" {lastSavedWorldRank}
///   "goFromWorldScoreToGameOver" {rank?, lastSavedWorldRank}
///   "nameToGameOverScreen" {}                -> true
class MatchScene : public platform::Scene,
                   public LevelFlow,
                   public PauseParent,
                   public online::GameOverParent,
                   public online::GameOverReturn {
public:
    MatchScene();
    ~MatchScene() override;

    void create(const platform::Params& params) override;
    void didShow() override;
    void destroy() override;
    platform::Json state() const override;

    bool resumeGame(const std::string& fxOn) override;
    void backToMainMenu() override;
    void restartFromGameOver(std::optional<int> restarts, std::optional<int> startLevel) override;
    void goToWorldScore(double lastSavedWorldRank) override;
    void goFromWorldScoreToGameOver(double rank, double lastSavedWorldRank) override;
    bool nameToGameOverScreen() override;
    void pauseMatchPhysics() override;

    /// A touch beginning on the pause sign (also the back key and a lost window focus).
    void pauseSign();
    /// Starts a level through the level scripts.
    void beginLevel(int previousLevel, int newLevel);
    /// `gameOverParams` as at the end of the match.
    platform::Params gameOverParams(bool final) const override;

    /// For tests, benchmarks and the modules built on the scene.
    Match& match() { return *m_match; }
    const Match& match() const { return *m_match; }
    KickControl& kick();
    /// For tests: what starts a level in place of the level scripts. Empty: a level starts
    /// empty (the goalie's and the level's timers cancelled, the booster refreshed).
    void replaceLevelStart(std::function<void(int previousLevel, int newLevel)> start);

private:
    void registerActions();
    void load();
    void makeObjects();
    void registerHandlers();
    bool onKey(const platform::KeyEvent& e);
    /// The window lost focus: the pause now, or as soon as the match can take it.
    void focusLost();
    void pauseIfFocusWasLost();
    /// A touch on the pitch, or Space: handed to the kick while the match is shown and not paused.
    void pitchTouch(const platform::TouchEvent& e);
    void startLevel(int previousLevel, int newLevel) override {
        beginLevel(previousLevel, newLevel);
    }

    std::unique_ptr<Match> m_match;
    std::unique_ptr<MatchParts> m_parts;
    std::function<void(int, int)> m_levelStart;
    /// The handlers the destruction removes by name; everything else goes with the scope.
    platform::Registration m_effectsFrame, m_mainFrame, m_contactHandler, m_keyHandler;
    bool m_pauseWhenAble = false;
    std::string m_memoryProbeFile;
};

}  // namespace match
