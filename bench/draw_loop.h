#pragma once
// The loop of a benchmark that advances a scene one frame an iteration and draws each frame
// into the software renderer, as the headless backend does.
#include "platform/headless/headless_app.h"
#include "platform/sdl/asset_store.h"

#include <benchmark/benchmark.h>

/// `scene` has `step()` and a fixture `f` with the runtime.
template <class Scene> void stepAndDraw(benchmark::State& state, Scene& scene) {
    platform::AssetStore store(KELVARRO_ASSETS_DIR);
    platform::HeadlessApp app(scene.f.runtime->stage(), store);
    app.setScreenSize(960, 540);
    for (auto _ : state) {
        scene.step();
        benchmark::DoNotOptimize(app.drawFrame());
    }
}
