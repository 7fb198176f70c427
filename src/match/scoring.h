#pragma once
// The referee: contacts that matter, goals and misses, the score, multiplier and coins, judged
// balls faded out, and how a level ends (next level, a life lost, or the end of the match).
#include "core/sounds.h"
#include "platform/physics.h"
#include "platform/scope.h"
#include "platform/value.h"

#include <functional>
#include <memory>
#include <vector>

namespace match {

struct Ball;
struct Match;
struct Hud;
struct LevelFeatures;
class Crowd;
class Effects;

/// Points for a goal: 10 times the whole number nearest |vx| / 100 (halves up), at least 10,
/// times the multiplier.
int goalPoints(double vx, int multiplier);

/// The crowd's sound after a goal, by the number of members; `draw` gives whole numbers from an
/// inclusive range; `lastPlayed` is `lastPlayedSoundFile`, updated for the few-member draw.
core::Sound crowdSound(int members, int& lastPlayed, const std::function<int(int, int)>& draw);

/// A life more from the extra-life ball, below `maxLifes`, with its icon shown.
void addLife(Match& m);

/// What the referee asks of the match scene when a level is over.
class LevelFlow {
public:
    /// Starts a level: (n, n) for a retry, (n, n + 1) after a completed level.
    virtual void startLevel(int previousLevel, int newLevel) = 0;
    /// The record `gameOverParams`.
    virtual platform::Params gameOverParams(bool final) const = 0;

protected:
    ~LevelFlow() = default;
};

/// The referee of one match and its state: the balls fading out after their judgement, and the
/// scope of its timers, tweens and contact rule. Owned by the match's parts; callbacks that may
/// come late hold it through ref(), which fails once it has gone.
struct Scoring {
    /// The parts the referee reaches: all outlive it.
    struct Parts {
        Hud& hud;
        Crowd& crowd;
        Effects& effects;
        LevelFeatures& features;
        LevelFlow& flow;
    };
    Scoring(Match& match, Parts parts);
    ~Scoring();
    Scoring(const Scoring&) = delete;
    Scoring& operator=(const Scoring&) = delete;

    /// Judges the balls, every frame while a target area exists.
    void judgeBalls();
    /// Every resolved contact, in "arcade" mode.
    void onCollisionGeneric(const platform::PostSolveContact& c);
    /// The goal's pre-solve rule on its body: its crossbar (elements 1 to 4) and net (5).
    void watchGoal(platform::BodyHandle goal);
    /// Removes the balls still fading (the match goes).
    void cleanup();

    platform::Ref<Scoring> ref() { return scope.ref(this); }

    Match& m;
    Hud& hud;
    Crowd& crowd;
    Effects& effects;
    LevelFeatures& features;
    LevelFlow& flow;
    /// Balls taken out of `balls` while they fade out, until they are removed.
    std::vector<std::unique_ptr<Ball>> fading;
    platform::Scope scope;
};

}  // namespace match
