// A scripted match replays exactly: the same kicks give bit-identical bodies. A change that moves
// the stored hash must say why in its commit.
#include <gtest/gtest.h>

#include <cstdint>

#include "game/game.h"
#include "match/match_scene.h"
#include "match/match_state.h"
#include "platform/headless/headless_env.h"
#include "platform/physics.h"
#include "platform/runtime.h"

namespace match_determinism_test {

namespace {

using platform::TouchEvent;

struct Replay {
    std::uint64_t hash = 0;
    int score = 0, levelNo = 0, goals = 0;
};

// Levels with their scripts, kicks that score and kicks that miss: every body (striker, balls,
// pins, goalie pieces, arrows) and the score go into the hash.
Replay playScriptedMatch() {
    platform::HeadlessEnv env;
    platform::Runtime& rt = env.runtime();
    game::registerScenes(rt);
    game::gotoDirect(rt, "level1", {{"startLevel", 1}, {"fadeDuration", 1000}, {"lang", "en"}});
    env.runFor(1500);
    for (double hold : {120.0, 500.0, 333.0, 900.0, 250.0, 100.0, 400.0, 200.0}) {
        rt.deliverTouch({TouchEvent::Phase::Began, 500, 300, 0});
        env.runFor(hold);
        rt.deliverTouch({TouchEvent::Phase::Ended, 500, 300, 0});
        env.runFor(1200);
    }
    auto* scene = dynamic_cast<match::MatchScene*>(rt.scenes().current());
    if (!scene) return {};
    const match::Match& m = scene->match();
    const std::uint64_t mix = (static_cast<std::uint64_t>(m.score) << 32) ^
                              (static_cast<std::uint64_t>(m.levelNo) << 16) ^
                              static_cast<std::uint64_t>(m.lives);
    return {m.world->stateHash() ^ (mix * 0x9E3779B97F4A7C15ull), m.score, m.levelNo,
            m.goalsScored};
}

TEST(MatchDeterminism, AScriptedMatchReplaysBitForBit) {
    const Replay first = playScriptedMatch();
    ASSERT_NE(first.hash, 0u);
    EXPECT_EQ(playScriptedMatch().hash, first.hash);
    EXPECT_GT(first.goals, 1) << "the replay should score and go through several levels";
    EXPECT_GT(first.levelNo, 2);
    // Eight kicks of different strengths from level 1, with the generated art.
    EXPECT_EQ(first.hash, 8663339195641357562ull) << "hash moved: " << first.hash;
}

}  // namespace

}  // namespace match_determinism_test
