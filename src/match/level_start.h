#pragma once
// The level start: per-level resets, the numbers above the 65 scripts, the clean-up of a new
// level, and the script of the level run from the table.

namespace match {

struct Match;
struct LevelScript;

/// `beginLevel`: (0, first level) at the start of a match, (n, n) for a retry, (n, n + 1) after a
/// completed level.
void beginLevel(Match& m, int previousLevel, int newLevel);

/// Schedules the actions of one script row as the level's timers, relative to the level start
/// and to `goalieReadyDelay`; actions at 0 run at once.
void runScript(Match& m, const LevelScript& row, double goalieReadyDelay);

}  // namespace match
