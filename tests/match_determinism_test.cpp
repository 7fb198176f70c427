// A scripted match replays exactly: the same kicks give bit-identical bodies. A change that moves
// the stored hash must say why in its commit.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/game.h"
#include "match/match_scene.h"
#include "match/match_state.h"
#include "platform/headless/headless_env.h"
#include "platform/physics.h"
#include "platform/runtime.h"

namespace {

using platform::TouchEvent;

std::uint64_t playScriptedMatch() {
    platform::HeadlessEnv env;
    platform::Runtime& rt = env.runtime();
    core::registerScenes(rt);
    core::gotoDirect(rt, "level1", {{"startLevel", 1}, {"fadeDuration", 1000}, {"lang", "en"}});
    env.runFor(1500);
    for (double hold : {120.0, 500.0, 333.0, 900.0}) {
        rt.deliverTouch({TouchEvent::Phase::Began, 500, 300, 0});
        env.runFor(hold);
        rt.deliverTouch({TouchEvent::Phase::Ended, 500, 300, 0});
        env.runFor(700);
    }
    auto* scene = dynamic_cast<match::MatchScene*>(rt.scenes().current());
    if (!scene) return 0;
    return scene->match().world->stateHash();
}

TEST(MatchDeterminism, AScriptedMatchReplaysBitForBit) {
    const std::uint64_t first = playScriptedMatch();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(playScriptedMatch(), first);
    // The striker after four kicks of different strengths, with the generated leg art.
    EXPECT_EQ(first, 7239374991991339704ull) << "hash moved: " << first;
}

}  // namespace
