#pragma once
// The scene `level1`: the match.
#include "platform/runtime.h"
#include "platform/scene.h"

#include <memory>
#include <optional>
#include <string>

namespace match {

struct Match;
class KickControl;

/// Registers `level1` with the scene manager.
void registerScenes(platform::SceneManager& scenes);

/// The match scene. Built from scratch for every match from `matchParams`; owns the match state,
/// the physics world and every timer, tween and handler of the match until it is destroyed.
///
/// Methods the overlays call through Scene::call, with their argument keys:
///   "resumeGame" {fxOn}                      -> true
///   "backToMainMenu" {}
///   "restartFromGameOver" {restarts?, startLevel?}
///   "goToWorldScore" {lastSavedWorldRank}
///   "goFromWorldScoreToGameOver" {rank?, lastSavedWorldRank}
///   "nameToGameOverScreen" {}                -> true
class MatchScene : public platform::Scene {
public:
    MatchScene();
    ~MatchScene() override;

    void create(const platform::Params& params) override;
    void didShow() override;
    void destroy() override;
    platform::Value call(const std::string& method, const platform::Params& args) override;
    platform::Json state() const override;

    bool resumeGame(const std::string& fxOn);
    void backToMainMenu();
    void restartFromGameOver(std::optional<int> restarts, std::optional<int> startLevel);
    void goToWorldScore(double lastSavedWorldRank);
    void goFromWorldScoreToGameOver(double rank, double lastSavedWorldRank);
    bool nameToGameOverScreen();

    /// A touch beginning on the pause sign (also the back key and a lost window focus).
    void pauseSign();
    /// Starts a level through the level scripts.
    void beginLevel(int previousLevel, int newLevel);
    /// `gameOverParams` as at the end of the match.
    platform::Params gameOverParams(bool final) const;

    /// For tests, benchmarks and the modules built on the scene.
    Match& match() { return *m_match; }
    const Match& match() const { return *m_match; }
    KickControl& kick() { return *m_kick; }

private:
    void load();
    void makeObjects();
    void registerHandlers();
    bool onKey(const platform::KeyEvent& e);
    /// A touch on the pitch, or Space: handed to the kick while the match is shown and not paused.
    void pitchTouch(const platform::TouchEvent& e);
    void releaseSuspendAction();

    std::unique_ptr<Match> m_match;
    std::unique_ptr<KickControl> m_kick;
    platform::ListenerId m_physicsListener = 0, m_effectsListener = 0, m_mainListener = 0;
    platform::ListenerId m_keyListener = 0;
    platform::TimerHandle m_leaveTimer;
    /// Read by the runtime's suspend action, which may outlive the scene.
    std::shared_ptr<MatchScene*> m_self;
};

}  // namespace match
