#pragma once
// The level prover: plays each scripted level from a fresh match, searching when the touch
// begins and how long it is held until a goal is scored, and optionally maps every level's
// outcomes over every frame of touch time and of hold. It plays each trial as the driver plays
// the trial's script, so every win it reports replays.
#include <iosfwd>
#include <string>

#include "platform/headless/headless_env.h"

namespace sim {

struct ProveOptions {
    int from = 1, to = 65;
    /// The worker processes; 0: one per processor.
    unsigned threads = 0;
    /// When set, also sweeps each level on a grid and writes one PNG per level and index.html.
    std::string mapDir;
    /// Frames from one map cell to the next, in touch time and in hold.
    int mapStep = 1;
    /// When set, writes each level's win as a driver script, DIR/levelN.txt.
    std::string scriptDir;
    /// The environment of every trial (assets, seed); documents are temporary.
    platform::HeadlessOptions env;
};

/// One line per level ("level 7: won, touch 1450 ms, hold 300 ms, 12 runs" or "level 7: not
/// won, 420 runs"), then "levels won: N/M". Progress goes to `progress` when it is a terminal.
/// Returns 0 when every level was won, 1 otherwise (and when a worker process stops, without the
/// summary). Forks the worker processes first: call it while the program has one thread.
int proveLevels(const ProveOptions& options, std::ostream& out, std::ostream& progress,
                bool progressIsTerminal);

/// The driver script of one trial: the match the prover plays, the touch `touchMs` after the
/// level's start held `holdMs`, time for the outcome, and a `dump`.
std::string trialScript(int level, double touchMs, double holdMs);

/// Reads "FROM-TO" or "N" (1 to 65); false for anything else.
bool parseLevelRange(const std::string& text, int& from, int& to);

}  // namespace sim
