// The heaviest match scene: the winter crowd of 60, snow, the fire on a burning ball, one
// explosion after another, and six balls in flight; the update alone and the update
// with drawing into the software renderer.
#include "../tests/match_fixture.h"
#include "draw_loop.h"
#include "thrown_balls.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

using bench::kBalls;
using bench::kFlightFrames;

struct HeavyMatch {
    match_test::MatchFixture f;
    std::vector<platform::BodyHandle> balls;
    int frame = 0;

    HeavyMatch() {
        f.writeOptions([](core::OptionsRecord& r) {
            r.set("playerSkin", "reindeer");
            r.set("reindeer", "true");
        });
        f.enterMatch({{"mode", "arcade"}, {"santa", true}, {"fadeDuration", 1000}, {"lang", "en"}});
        f.runFor(7000);  // the whole crowd has walked in, the snow falls
        for (int i = 0; i < kBalls; ++i) {
            match::Ball& b = f.addBall(0, 0);
            b.onFire = i == 0;
            balls.push_back(b.body);
        }
        f.m().parts->effects.startFire();
        throwBalls();
    }

    void throwBalls() { bench::throwBalls(*f.m().world, balls); }

    // The explosion goes off again as soon as the last one has stopped emitting, as the game
    // starts it only when it is not running.
    void step() {
        f.runtime->frame();
        if (++frame % kFlightFrames == 0) throwBalls();
        if (!f.m().parts->effects.effectRunning("Explosion"))
            f.m().parts->effects.startEffect("Explosion", 640, 300);
    }
};

void BM_HeavyMatchUpdate(benchmark::State& state) {
    HeavyMatch heavy;
    for (auto _ : state) heavy.step();
    state.counters["crowd"] = heavy.f.m().state.noOfGuys;
}
BENCHMARK(BM_HeavyMatchUpdate)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_HeavyMatchFrameWithDrawing(benchmark::State& state) {
    HeavyMatch heavy;
    stepAndDraw(state, heavy);
}
BENCHMARK(BM_HeavyMatchFrameWithDrawing)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// The floor of any frame: one canvas-sized texture copied onto the software renderer's target,
// as a frame starts from its backdrop.
void BM_FullScreenBlit(benchmark::State& state) {
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 960, 540, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
    SDL_Texture* full =
        SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 960, 540);
    SDL_SetTextureBlendMode(full, SDL_BLENDMODE_NONE);
    for (auto _ : state) {
        SDL_RenderCopy(r, full, nullptr, nullptr);
        SDL_RenderFlush(r);
        benchmark::DoNotOptimize(target->pixels);
    }
    SDL_DestroyTexture(full);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(target);
}
BENCHMARK(BM_FullScreenBlit)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
