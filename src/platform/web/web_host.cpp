#include "web_host.h"

#include "platform/sdl/sdl_app.h"

#include <cstdlib>
#include <emscripten.h>

namespace {

platform::SdlApp* g_app = nullptr;

void stepOnce() {
    if (!g_app->step()) emscripten_cancel_main_loop();
}

}  // namespace

// The page's count of game frames, read by the browser test and the frame-rate measurement.
extern "C" EMSCRIPTEN_KEEPALIVE double kelvarro_frame_count() {
    return g_app ? static_cast<double>(g_app->runtime().frameCount()) : 0;
}

namespace platform {

void syncDocuments() {
    EM_ASM({
        if (Module.kelvarroSyncDocuments) Module.kelvarroSyncDocuments();
    });
}

void runEachDisplayFrame(SdlApp& app) {
    g_app = &app;
    // 0: the browser's own display rate; true: main's stack (and the app) stays as it is.
    emscripten_set_main_loop(&stepOnce, 0, true);
    std::abort();  // not reached: the call above unwinds main and never comes back
}

}  // namespace platform
