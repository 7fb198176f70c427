// The match scene's frame with the striker, the goal and six balls in flight: the update alone
// (physics step, the match's frame handlers, timers and tweens), and the update with drawing
// into the software renderer.
#include "../tests/match_fixture.h"
#include "draw_loop.h"
#include "thrown_balls.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

using bench::kBalls;
using bench::kFlightFrames;

/// A match at play with six balls thrown about and the striker kicking once a second.
struct BusyMatch {
    match_test::MatchFixture f;
    std::vector<platform::BodyHandle> balls;
    int frame = 0;

    BusyMatch() {
        f.writeOptions();
        f.enterMatch();
        f.runFor(1100);  // shown, the walk-in over
        for (int i = 0; i < kBalls; ++i) balls.push_back(f.addBall(0, 0).body);
        throwBalls();
    }

    void throwBalls() {
        platform::PhysicsWorld& w = *f.m().world;
        bench::throwBalls(w, balls);
        for (platform::BodyHandle b : balls) w.setAngularVelocity(b, 90);
    }

    void step() {
        f.runtime->frame();
        ++frame;
        if (frame % kFlightFrames == 0) {
            throwBalls();
            f.m().parts->kick.touchBegan();
        } else if (frame % kFlightFrames == 20) {
            f.m().parts->kick.touchEnded();
        }
    }
};

void BM_MatchUpdate(benchmark::State& state) {
    BusyMatch busy;
    for (auto _ : state) busy.step();
    state.counters["bodies"] = static_cast<double>(busy.f.m().world->bodyCount());
}
BENCHMARK(BM_MatchUpdate)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_MatchFrameWithDrawing(benchmark::State& state) {
    BusyMatch busy;
    stepAndDraw(state, busy);
}
BENCHMARK(BM_MatchFrameWithDrawing)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace
