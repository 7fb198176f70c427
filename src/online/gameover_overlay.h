#pragma once
// The overlay `gameover`: the summary of a finished match, its recording in the options record,
// the medals, the coin count, the score upload with the world rank, and the ways out.
#include "core/level_grid.h"
#include "core/loadsave.h"
#include "online/gameover_upload.h"
#include "platform/ref.h"
#include "platform/runtime.h"
#include "platform/scene.h"
#include "platform/scope.h"
#include "platform/timers.h"
#include "platform/tween.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace online {

/// Registers `gameover`, `name` and `worldscore` with the scene manager.
void registerScenes(platform::SceneManager& scenes);

/// `gameOverParams`, as the match scene hands them over.
struct GameOverParams {
    int paramScore = 0;
    int paramBalls = 0;
    int paramLevel = 1;
    int paramGoals = 0;
    int paramCoins = 0;
    int paramBoosts = 0;
    int paramLevelsCompleted = 0;
    bool paramFinal = false;
    int paramRank = 0;
    int paramLastSavedWorldRank = -1;

    static GameOverParams from(const platform::Params& params);
};

/// The goals each medal needs, and its image's base name.
/// How wide the rank, change and tryHarder texts may be: the face's slot right of its globe.
inline constexpr double rankSlotWidth = 120;

inline constexpr std::array<int, 6> medalGoals = {10, 20, 30, 40, 50, 60};
inline constexpr std::array<const char*, 6> medalNames = {"medal-1-not_bad", "medal-2-good",
                                                          "medal-3-great",   "medal-4-groovy",
                                                          "medal-5-super",   "medal-6-superace"};

/// Counting coins: how long the count runs for the coins won.
double coinCountMs(int coinsWon);

class GameOverOverlay : public platform::Scene, public UploadListener {
public:
    GameOverOverlay() = default;
    ~GameOverOverlay() override;

    void create(const platform::Params& params) override;
    void didShow() override;
    void willHide() override;
    void didHide() override;
    void destroy() override;
    platform::Json state() const override;

    void uploadRetried() override;
    void uploadFailed() override;
    void uploadEnded(const ScoreAnswer& answer) override;

    /// The world-rank button's faces, stacked in one place.
    enum class Face { Plain, Retry, Rank, Up, Down };
    /// Where the world-rank button stands.
    enum class RankButton { Uploading, Skipped, Ranked, NotRanked, Retry };

    // The overlay's state, as the driver's dump shows it.
    int previousWorldRank = -1;
    bool rankKnown = false;
    bool uploadBusy = false;
    int uploadAttempts = 0;
    std::string exitChoice;
    int chosenStartLevel = 1;
    int shakeCounter = 0;

private:
    struct Medal {
        int index = 0;  // 1 to 6
        platform::Ref<platform::Image> plate, socket, medal;
        double x = 0, y = 0;
    };

    // Screen and summary (gameover_screen.cpp).
    void buildScreen();
    void buildRankButton();
    void buildMedals();
    void startMedals();
    void startCoins();
    void finishCoinCount();
    void moveSummaryDown(double delayMs);
    void onFrame();
    void shake();
    void tremble();
    void startRankCycle();
    void rankCycleStep(int step);

    // Recording, upload and the ways out (gameover_overlay.cpp).
    void recordMatch();
    void startUpload();
    void enterRetryState();
    void showRank(int rank);
    void onFaceTap(Face face);
    void onMainMenu();
    void onRetryButton();
    void onGridLevel(int level);
    void onGridClose();
    void leave(const std::string& choice, platform::Transition t);
    void pauseMatchPhysics();
    void showFace(Face face, bool visible);
    std::string changeText(int change) const;

    /// A medal or coin timer: cancelled when the overlay starts to close.
    void after(double ms, std::function<void()> fn);

    GameOverParams m_params;
    core::OptionsRecord m_options;
    std::string m_lang, m_fxOn;
    int m_oldCoins = 0;
    RankButton m_button = RankButton::Uploading;
    bool m_rankTapsIgnored = false;
    bool m_counting = false;
    double m_countStart = 0, m_countMs = 0;
    int m_lastRank = 0;  // the rank the upload answered
    Face m_cycleFace = Face::Up;

    platform::Ref<platform::Image> m_coinArea, m_coinAreaHighlight, m_smallCoin;
    platform::Ref<platform::Text> m_plusText, m_totalText, m_rankText, m_changeText;
    std::vector<platform::Ref<platform::Text>> m_summary;
    std::array<platform::Ref<platform::Image>, 5> m_faces;
    std::vector<Medal> m_medals;
    std::unique_ptr<core::LevelGrid> m_grid;
    bool m_levelGridOpen = false, m_levelGridLocked = false;

    platform::Registration m_frame;
    std::vector<platform::ScopedTimer> m_timers;  // medals and coins, cancelled on closing
    platform::ScopedTween m_cycleTween;           // the rank cycle's running fade
};

}  // namespace online
