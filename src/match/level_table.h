#pragma once
// The 65 level scripts as one table of typed rows. The interpreter that runs a row lives with the
// level start; this file only says what each level does and when.
#include <optional>
#include <string_view>
#include <vector>

namespace match {

struct ScriptVec {
    double x = 0, y = 0;
};

/// When an action runs, measured from the level start.
struct ScriptTime {
    enum class Base {
        Now,     // during the level start itself, without a timer
        Level,   // a level timer after `ms`
        Goalie,  // a level timer after `goalieReadyDelay` + `ms`
    };
    Base base = Base::Now;
    double ms = 0;
};

enum class ScriptAct {
    Throw,
    GoalieThrow,
    Jump,
    Push,
    Flip,
    Shuffle,
    Dash,
    Leave,
    ArmResponse,
    Stone
};

/// One action of a script. Only the fields of its kind are read; the rest keep their defaults.
struct ScriptAction {
    ScriptTime when;
    ScriptAct act = ScriptAct::Throw;
    std::string_view throwType;      // Throw
    bool delayed = false;            // Throw
    std::optional<ScriptVec> at;     // Throw: start position; GoalieThrow, Flip: point from centre
    std::optional<ScriptVec> force;  // Throw, GoalieThrow, Push, Flip, Shuffle, Dash
    double jumpY = 0;                // Jump
    std::optional<double> fromX;     // Shuffle
    std::optional<double> toX;       // Shuffle (none: its default target), Flip return, Dash
    bool noReturn = false;           // Flip
    bool onDashTimer = false;        // Dash
    double stoneHeight = 0;          // Stone, at `at`
};

struct ScriptGoalie {
    bool present = false;
    double fromX = 1090, toX = 790;
    std::optional<double> y;  // the walk-in's y where it differs from `playerY`
    bool evil = false;        // `useEvilGoalie`, `goalieKind` "evilGoalie"
    bool stays = false;       // `goalieStaysAtHitMiss`
};

struct LevelScript {
    int level = 0;
    int balls = 1;  // `numOfBallsInLevel`
    ScriptGoalie goalie;
    std::vector<ScriptAction> script;  // in the order the actions run at equal times
    /// "goal" for the whole goal mouth, else nine arrows from top to bottom, 'G' green, 'R' red.
    std::string_view target;
    ScriptVec extraLife;  // where the extra-life ball lies when the level offers it
};

inline constexpr int kScriptedLevels = 65;

/// The row of `level` (1 to 65).
const LevelScript& levelScript(int level);

}  // namespace match
