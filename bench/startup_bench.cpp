// The real start-up screen on the headless platform with the generated assets: drawing a frame,
// updating a frame, and the whole 4.4 s start-up as fast as the driver runs it.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/loadsave.h"
#include "core/options.h"
#include "core/startup.h"
#include "game/game.h"
#include "platform/files.h"
#include "platform/headless/headless_app.h"
#include "platform/headless/headless_env.h"

using namespace platform;

namespace {

// A returning player: no chooser, the preload starts with the first frame.
std::unique_ptr<HeadlessEnv> startedEnv() {
    auto env = std::make_unique<HeadlessEnv>();
    core::OptionsRecord rec = core::defaultOptions();
    rec.set("language", "de");
    core::saveData(env->files(), rec, core::optionsFileName);
    game::startGame(env->runtime());
    env->runtime().frame();
    return env;
}

void BM_StartupFrameDraw(benchmark::State& state) {
    auto env = startedEnv();
    env->runFor(1500);  // mid-preload: progress text, title, company, ball
    for (auto _ : state) benchmark::DoNotOptimize(env->app().drawFrame());
}
BENCHMARK(BM_StartupFrameDraw)->Unit(benchmark::kMillisecond);

void BM_StartupFrameUpdate(benchmark::State& state) {
    auto env = startedEnv();
    int frames = 0;
    for (auto _ : state) {
        if (++frames == 180) {  // stay inside the preload
            state.PauseTiming();
            env = startedEnv();
            frames = 0;
            state.ResumeTiming();
        }
        env->runtime().frame();
    }
}
BENCHMARK(BM_StartupFrameUpdate)->Unit(benchmark::kMicrosecond);

// The first run in the driver: the chooser, a flag, the preload and the hand-over.
void BM_SimStartupRun(benchmark::State& state) {
    for (auto _ : state) {
        HeadlessEnv env;
        game::startGame(env.runtime());
        env.runtime().frame();
        env.runtime().deliverTouch({TouchEvent::Phase::Began, 480, 335, 0});
        env.runFor(4600);
        benchmark::DoNotOptimize(env.runtime().scenes().currentName());
    }
    state.counters["realTimeFactor"] = benchmark::Counter(
        4.6 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SimStartupRun)->Unit(benchmark::kMillisecond);

}  // namespace
