#pragma once
// The parts a match is made of, each the owner of its state and its scope.
#include "match/crowd.h"
#include "match/effects.h"
#include "match/hud.h"
#include "match/kick.h"
#include "match/level_features.h"
#include "match/scoring.h"

namespace match {

struct Match;

/// Crowd, effects, HUD, level features, scoring and kick of one match, made in the order they
/// need each other and gone in the reverse order, each with what it needs. Owned by the match
/// scene, which composes them; Match::parts points here while they exist.
struct MatchParts {
    MatchParts(Match& m, LevelFlow& flow);
    ~MatchParts();
    MatchParts(const MatchParts&) = delete;
    MatchParts& operator=(const MatchParts&) = delete;

    Effects effects;
    Crowd crowd;
    Hud hud;
    LevelFeatures features;
    Scoring scoring;
    KickControl kick;

private:
    Match& m_match;
};

}  // namespace match
