// The shop on the headless platform: building its 28 boxes on entry, a frame while a page
// slides (one group moves, nothing is rebuilt), and drawing that frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/loadsave.h"
#include "core/options.h"
#include "core/sounds.h"
#include "game/game.h"
#include "platform/headless/headless_app.h"
#include "platform/headless/headless_env.h"

using namespace platform;

namespace {

std::unique_ptr<HeadlessEnv> shopEnv() {
    auto env = std::make_unique<HeadlessEnv>();
    core::OptionsRecord rec = core::defaultOptions();
    rec.set("language", "de");
    rec.set("coins", 1350);
    core::saveData(env->files(), rec, core::optionsFileName);
    game::registerScenes(env->runtime());
    core::loadSounds(env->runtime());
    return env;
}

void BM_ShopEntry(benchmark::State& state) {
    auto env = shopEnv();
    for (auto _ : state) {
        game::gotoDirect(env->runtime(), "buy", {});
        env->runtime().frame();
        state.PauseTiming();
        game::gotoDirect(env->runtime(), "restart", {{"startLevel", 1}});
        env->runtime().frame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShopEntry)->Unit(benchmark::kMicrosecond);

void slide(HeadlessEnv& env, int& page) {
    page = page % 4 + 1;
    const double x = 200 + 144 * (page - 1);
    env.runtime().deliverTouch({TouchEvent::Phase::Began, x, 58, 0});
    env.runtime().deliverTouch({TouchEvent::Phase::Ended, x, 58, 0});
}

void BM_ShopSlideFrameUpdate(benchmark::State& state) {
    auto env = shopEnv();
    game::gotoDirect(env->runtime(), "buy", {});
    env->runFor(1000);
    int page = 1, frames = 0;
    for (auto _ : state) {
        if (frames++ % 32 == 0) slide(*env, page);  // a slide takes 30 frames
        env->runtime().frame();
    }
    // Slides ran (a benchmark of idle frames would be worthless): the last one has ended on
    // the page asked for.
    env->runFor(600);
    const Json shop = env->runtime().scenes().current()->state();
    if (shop.find("currentPage")->asNumber() != page) state.SkipWithError("no page slid");
}
BENCHMARK(BM_ShopSlideFrameUpdate)->Unit(benchmark::kMicrosecond);

void BM_ShopSlideFrameDraw(benchmark::State& state) {
    auto env = shopEnv();
    game::gotoDirect(env->runtime(), "buy", {});
    env->runFor(1000);
    // One frame of a slide an iteration, slide after slide: a frame that stood still would be
    // copied whole from the renderer's backdrop rather than drawn.
    int page = 1, frames = 0;
    for (auto _ : state) {
        if (frames++ % 32 == 0) slide(*env, page);
        env->runtime().frame();
        benchmark::DoNotOptimize(env->app().drawFrame());
    }
}
BENCHMARK(BM_ShopSlideFrameDraw)->Unit(benchmark::kMillisecond);

}  // namespace
