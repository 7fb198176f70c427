// What a scope adds to a registration: a one-shot timer started and fired (one frame each),
// straight on the timer service and through a scope, with 0 or 500 long timers held beside it.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/runtime.h"
#include "platform/scope.h"

using namespace platform;

namespace {

struct NoMeasurer : Measurer {
    Size imageSize(const std::string&) override { return {10, 10}; }
    Size textSize(const std::string&, const std::string&, double, double) override {
        return {10, 10};
    }
};

void BM_TimerStartAndFire(benchmark::State& state) {
    NoMeasurer measurer;
    Runtime rt{Services{&measurer}};
    for (int i = 0; i < state.range(0); ++i) rt.timers().after(1e9, [] {});
    int fired = 0;
    for (auto _ : state) {
        rt.timers().after(1, [&fired] { ++fired; });
        rt.frame();
    }
    benchmark::DoNotOptimize(fired);
}
BENCHMARK(BM_TimerStartAndFire)->Arg(0)->Arg(500);

void BM_ScopedTimerStartAndFire(benchmark::State& state) {
    NoMeasurer measurer;
    Runtime rt{Services{&measurer}};
    Scope scope(rt);
    // A busy screen: listeners and long timers held all along.
    for (int i = 0; i < state.range(0); ++i) scope.after(1e9, [] {});
    int fired = 0;
    for (auto _ : state) {
        scope.after(1, [&fired] { ++fired; });
        rt.frame();
    }
    benchmark::DoNotOptimize(fired);
}
BENCHMARK(BM_ScopedTimerStartAndFire)->Arg(0)->Arg(500);

}  // namespace
