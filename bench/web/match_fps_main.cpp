// The browser build's frame-rate page (kelvarro-bench.html): a match with six balls in play and
// the striker kicking once a second, run and drawn by the browser backend as the game is.
// tests/web/browser_smoke.py --measure reads its frame count.
#include "game/game.h"
#include "match/balls.h"
#include "match/kick.h"
#include "match/match_scene.h"
#include "match/match_state.h"
#include "platform/runtime.h"
#include "platform/sdl/sdl_app.h"
#include "platform/web/browser_app.h"
#include "platform/web/web_host.h"

namespace {

constexpr std::size_t kBalls = 6;

void keepSixBallsInPlay(platform::Runtime& rt) {
    auto* scene = dynamic_cast<match::MatchScene*>(rt.scenes().current());
    if (!scene) return;
    match::Match& m = scene->match();
    m.lives = 3;  // misses cost nothing: the match goes on for as long as it is measured
    const std::uint64_t frame = rt.frameCount();
    if (frame % 60 == 0) scene->kick().touchBegan();
    if (frame % 60 == 20) scene->kick().touchEnded();
    for (std::size_t n = m.balls.size(); n < kBalls; ++n)
        match::throwBall(m, m.group, n % 2 ? "throwleft" : "throwFromGoal", {});
}

}  // namespace

int main() {
    platform::SdlApp* app = platform::createBrowserApp();
    if (!app) return 1;
    platform::Runtime& rt = app->runtime();
    game::startGame(rt);  // the scene map; the jump below ends start-up's own steps
    game::gotoDirect(rt, "level1",
                     {{"mode", "arcade"},
                      {"santa", false},
                      {"startLevel", 1},
                      {"fadeDuration", 1000},
                      {"lang", "en"}});
    // The runtime owns the listener and outlives nothing it refers to.
    rt.addFrameListener([&rt] { keepSixBallsInPlay(rt); });
    platform::runEachDisplayFrame(*app);
}
