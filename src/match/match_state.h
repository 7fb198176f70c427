#pragma once
// The state of one match: its tables, totals, balls, goalie parts and the hooks through which
// the other match modules plug into the scene. Created with the scene, gone with it.
#include "core/loadsave.h"
#include "core/sounds.h"
#include "match/ball.h"
#include "match/contact_events.h"
#include "match/goalie.h"
#include "match/match_timers.h"
#include "platform/contact_router.h"
#include "platform/display.h"
#include "platform/physics.h"
#include "platform/scope.h"
#include "platform/value.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Runtime;
}

namespace match {

inline constexpr const char* kAdProvider = "admob";
inline constexpr const char* kAdType = "interstitial";
/// The levels a match can start at: the scripted ones, and 66 for the endless random levels.
inline constexpr int kFirstLevel = 1;
inline constexpr int kLastLevel = 66;

class KickControl;

/// The scene's parameter record `matchParams`.
struct MatchParams {
    std::string mode = "arcade";
    bool santa = false;
    std::optional<int> restarts;
    std::optional<int> startLevel;
    double fadeDuration = 0;
    std::string lang;

    static MatchParams from(const platform::Params& params);
};

/// `matchState`.
struct MatchStateTable {
    std::string lang;
    double playerX = 60, playerY = 235;
    double obstacleArmPoint = 40;
    int numberOfRestarts = 0;
    int shakeamount = 0;
    int coins = 0;
    int multiplier = 0, realMultiplier = 0;
    int numOfBallsInLevel = 1;
    int numOfBallsThrownIn = 0;
    int numOfBallsSuccessful = 0, numOfBallsFailed = 0;
    int maxLifes = 5;
    int showLifeEveryXLevels = 11;
    int firstLevel = 1;
    int levelsCompleted = 0;
    int levelNoReal = 1;
    /// The kind of goalie the level plays: "standard" or "evilGoalie".
    std::string goalieKind = "standard";
    int noOfGuys = 0;
    std::optional<double> crateTempX, crateTempY;
    int lastPlayedSoundFile = 0;
};

/// `matchFlags`.
struct MatchFlags {
    bool flagNextBallBoosts = false, aBoosterWasUsed = false, boosterSuccessful = false;
    bool useSanta = false;
    bool sweatActive = false;
    bool useEvilGoalie = false, goalieStaysAtHitMiss = false, enableResponseAction = false;
    bool goalie1Exists = false;
    bool legAnimActive = true;
    /// For store pictures: the score starts at screenShotModeScore and, outside the winter
    /// look, screenShotModeGuys crowd members come in as the winter crowd does. Off in play.
    bool screenShotMode = false;
};

inline constexpr int screenShotModeScore = 22120;
inline constexpr int screenShotModeGuys = 52;

/// One target arrow beside the goal; the body exists once the booster has knocked it off.
struct TargetArrow {
    platform::Ref<platform::Image> image;
    bool green = false;
    platform::BodyHandle body;
};

/// The level features on the field: arrows, stone and the extra-life ball.
struct LevelFeatures {
    /// `targetAreaArrowsImgs`, arrow 1 first.
    std::vector<TargetArrow> targetAreaArrowsImgs;
    bool arrowsShown = false;
    platform::Ref<platform::Image> stone;
    platform::BodyHandle stoneBody;
    platform::Ref<platform::Image> lifeBall;
    platform::BodyHandle lifeBallBody;
    platform::Registration lifeBallRule;
    bool lifeBallShown = false;
};

/// `matchSprites`: the display objects other parts of the match refer to.
struct MatchSprites {
    platform::Ref<platform::Image> background;
    platform::Ref<platform::Rect> guiBg, overlayImg;
    std::array<platform::Ref<platform::Image>, 6> lifeIcons;  // index 1 to 5
    platform::Ref<platform::Image> levelSuccessful, multiballImg, pauseResumeRect;
    std::array<platform::Ref<platform::Image>, 11> multiplierImgArray;  // index 1 to 10
    /// Crowd members, in the order added.
    std::vector<platform::Ref<platform::DisplayObject>> crowd;
    platform::Ref<platform::Image> bande, goal;
    platform::Ref<platform::Rect> grass;
    platform::Ref<platform::Image> head;  // hidden, carries the head body
    platform::Ref<platform::Image> playerLeg, playerShadow, anchorNormal, anchorShoot;
    platform::Ref<platform::Image> sorryImg;
    std::array<platform::Ref<platform::Circle>, 3> legStops;
    platform::Ref<platform::Image> evilheadOn;
    platform::Ref<platform::Rect> barStrengthBorder, barStrength;
    platform::Ref<platform::Image> booster, boosterGrey;
    platform::Ref<platform::Image> gameoverInter;
    /// The ball shown in the goalie's hand; made at the goalie's first throw.
    platform::Ref<platform::Image> heldBall;
    platform::Ref<platform::Rect> targetArea;
};

/// `matchTexts`.
struct MatchTexts {
    platform::Ref<platform::Text> scoreText, levelNoText, levelNoTextUnlimited, levelNoTextSmall;
};

/// The bodies the scene makes, and `matchJoints`.
struct MatchBodies {
    platform::BodyHandle goal, grass, head, leg;
    std::array<platform::BodyHandle, 3> legStops;
    platform::JointHandle myJoint, myJoint2, myJoint3;
};

/// The target area of the level (set by the level features): a ball crossing `targetAreaLeft`
/// strictly between top and bottom scores.
struct TargetArea {
    bool targetAreaActive = false;
    double targetAreaLeft = 0, targetAreaTop = 0, targetAreaBottom = 0;
};

/// Where the modules of balls, goalie, level scripts, scoring, features and effects plug into
/// the scene. Every slot may stay empty; the scene then skips the step.
struct MatchHooks {
    /// Starts a level (the level scripts): previous 0 and the first level at the start of a
    /// match; (n, n) for a retry; (n, n + 1) after a completed level. Must cancel the goalie and
    /// level timers and refresh the booster itself. Empty: the scene does only those three.
    std::function<void(int previousLevel, int newLevel)> beginLevel;
    /// Judges the balls, every frame while a target area exists.
    std::function<void()> judgeBalls;
    /// Every resolved contact, in "arcade" mode.
    std::function<void(const platform::PostSolveContact&)> onCollisionGeneric;
    /// A contact of the goal body about to be resolved; element 1 to 5.
    std::function<void(platform::PreSolveContact&, int element)> goalPreSolve;
    /// Adds one crowd member.
    std::function<void()> addCrowdMember;
    /// The goalie answers the start of a kick.
    std::function<void()> goalieResponseJump;
    /// The booster makes the whole goal mouth the target and knocks the arrows away.
    std::function<void()> setFullGoalTarget;
    std::function<void()> knockArrowsAway;

    /// Particle effects. fireRunning tells whether "Fire" runs; placeFire gets the point the
    /// fire follows each frame: the "Fire" emitter goes 20 above it, the flame group on it.
    std::function<void()> setupEffects, advanceEffects, freezeEffects, wakeEffects, cleanupEffects;
    std::function<void()> startFire, stopFire, startSnow;
    std::function<bool()> fireRunning;
    std::function<void(double x, double y)> placeFire;
    /// Moves "Explosion", "Sparks" or "Sweat" to a point and starts it; whether one emits.
    std::function<void(const std::string& name, double x, double y)> startEffect;
    std::function<bool(const std::string& name)> effectRunning;

    /// The crowd's four reactions to a goal.
    std::function<void()> crowdHop, crowdWiggle, crowdMixed, crowdWave;

    /// Scoring: a life from the extra-life ball; removes what it still holds when the match goes.
    std::function<void()> addLife, cleanupScoring;
    /// The goalie stands up where it is when the level says it stays.
    std::function<void()> standGoalieIfStaying;

    /// Set by the scene for its modules: starts a level as `beginLevel` does, and makes the
    /// record `gameOverParams`.
    std::function<void(int previousLevel, int newLevel)> startLevel;
    std::function<platform::Params(bool final)> gameOverParams;
};

/// One match. The scene owns it; modules get a reference for the match's lifetime.
struct Match {
    Match(platform::Runtime& runtime, platform::Group& group, platform::Scope& scope);
    ~Match();
    Match(const Match&) = delete;
    Match& operator=(const Match&) = delete;

    platform::Runtime& runtime;
    /// The scene's view: every object of the match lives in it.
    platform::Group& group;
    /// The scene's scope: the match's modules register their timers, tweens, listeners and
    /// contact rules through it (or through a ball's or the goalie's own), never with [this]
    /// or [&m] handed to the runtime directly. Closed right after the scene's destroy().
    platform::Scope& scope;
    std::unique_ptr<platform::PhysicsWorld> world;
    /// Routes the world's contact callbacks to the bodies' own rules; lives with the world.
    std::unique_ptr<platform::ContactRouter> contacts;
    /// What the contact rules of a step leave to be done after it.
    ContactEvents contactEvents;
    MatchTimers timers;

    MatchParams params;
    std::string mode = "arcade";
    MatchStateTable state;
    MatchFlags flags;
    int lives = 3;
    int score = 0, ballsPlayed = 0, goalsScored = 0;
    int levelNo = 1;
    /// Declared after the world and the router, so they go before them.
    std::vector<std::unique_ptr<Ball>> balls;
    std::optional<Goalie> goalie;
    /// `levelGoalieUsed` and `levelGoalieKind` by level number.
    std::map<int, bool> levelGoalieUsed;
    std::map<int, std::string> levelGoalieKind;
    LevelFeatures features;
    MatchSprites sprites;
    MatchTexts texts;
    MatchBodies bodies;
    TargetArea target;
    MatchHooks hooks;
    /// The match's own copy of the options record.
    core::OptionsRecord options;

    /// Kick control and booster (refreshBooster, the bar); set by the scene.
    KickControl* kick = nullptr;

    bool isLeaving = false, isPaused = false, sceneShown = false;
    std::optional<platform::PhysicsVec> fireTarget;

    /// Sets a body's linear and angular velocity to 0; nothing for a missing body.
    void stopBody(platform::BodyHandle body);
    /// Puts an object that moves over the pitch (and its shadow) into the back layer: behind
    /// the goal, the striker and the controls, in front of the field and the heads-up read-outs.
    void sendToBackLayer(platform::DisplayObject& object,
                         platform::DisplayObject* shadow = nullptr);
    /// Shows the interstitial ad requested when the match was loaded.
    void showInterstitial();
    /// Plays a catalogue effect through the match's sound switch.
    void play(core::Sound sound);
    /// The skin worn, from the match's options copy.
    std::string playerSkin() const;
    /// The visible screen's top-left corner in canvas units, and the HUD row.
    double originX() const;
    double originY() const;
    double hudRow() const { return originY() + 30; }
};

}  // namespace match
