#pragma once
// The state of one match: its tables, totals, world, balls and goalie, shared by the modules that
// act on them. Created with the scene, gone with it.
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

struct MatchParts;

/// The scene's parameter record `matchParams`.
struct MatchParams {
    std::string mode = "arcade";
    bool santa = false;
    std::optional<int> restarts;
    std::optional<int> startLevel;
    double fadeDuration = 0;
    std::string lang;
    /// Passed by the headless driver only, for store pictures; the scene map never sets it.
    bool screenShotMode = false;

    static MatchParams from(const platform::Params& params);
};

/// `matchState`.
struct MatchStateTable {
    std::string lang;
    double playerX = 60, playerY = 235;
    double obstacleArmPoint = 40;
    int numberOfRestarts = 0;
    /// Frames the goal still shakes after the net was hit, and the bound of its offset.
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

/// `matchSprites`: the display objects of the scene other parts of the match refer to. The
/// heads-up read-outs are the HUD's, the bar and booster buttons the kick's.
struct MatchSprites {
    platform::Ref<platform::Image> background;
    /// `bande`: the advertising boards between the crowd and the pitch.
    platform::Ref<platform::Image> bande, goal;
    platform::Ref<platform::Rect> grass;
    platform::Ref<platform::Image> head;  // hidden, carries the head body
    platform::Ref<platform::Image> playerLeg, playerShadow, anchorNormal, anchorShoot;
    platform::Ref<platform::Image> sorryImg;
    std::array<platform::Ref<platform::Circle>, 3> legStops;
    platform::Ref<platform::Image> evilheadOn;
    platform::Ref<platform::Image> gameoverInter;
    /// The ball shown in the goalie's hand; made at the goalie's first throw.
    platform::Ref<platform::Image> heldBall;
};

/// The objects that stay behind everything moving over the pitch, each registered by its owner
/// as it is made: the heads-up read-outs (the first ends in front), the boards, the crowd (in the
/// order come in) and the field.
struct BackLayer {
    std::vector<platform::Ref<platform::DisplayObject>> readouts;
    platform::Ref<platform::DisplayObject> boards;
    std::vector<platform::Ref<platform::DisplayObject>> crowd;
    platform::Ref<platform::DisplayObject> field;
};

/// The bodies the scene makes, and `matchJoints`.
struct MatchBodies {
    platform::BodyHandle goal, grass, head, leg;
    std::array<platform::BodyHandle, 3> legStops;
    /// The striker's hip, the goalie's neck (a head shot breaks it) and the goalie's shoulder.
    platform::JointHandle myJoint, myJoint2, myJoint3;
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
    /// contact rules through it (or through their part's, a ball's or the goalie's own), never
    /// with [this] or [&m] handed to the runtime directly. Closed right after the scene's
    /// destroy().
    platform::Scope& scope;
    std::unique_ptr<platform::PhysicsWorld> world;
    /// Routes the world's contact callbacks to the bodies' own rules; lives with the world.
    std::unique_ptr<platform::ContactRouter> contacts;
    /// What the contact rules of a step leave to be done after it.
    ContactEvents contactEvents;
    MatchTimers timers;

    /// `matchParams`; its `mode` is the match's.
    MatchParams params;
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
    MatchSprites sprites;
    BackLayer backLayer;
    MatchBodies bodies;
    /// The match's own copy of the options record.
    core::OptionsRecord options;

    /// Crowd, effects, scoring, level features, HUD and kick; made and owned by the scene, set
    /// here while they exist, for the ball, goalie and level-script modules that act on them.
    MatchParts* parts = nullptr;

    bool isLeaving = false, isPaused = false, sceneShown = false;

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
