#include "web_host.h"

#include "platform/sdl/sdl_app.h"

#include <cstdlib>
#include <emscripten.h>

namespace {

platform::SdlApp* g_app = nullptr;
double g_busyMs = 0;  // spent in the loop's turns, for the frame-rate measurement

void stepOnce() {
    const double start = emscripten_get_now();
    const bool goOn = g_app->step();
    g_busyMs += emscripten_get_now() - start;
    if (!goOn) emscripten_cancel_main_loop();
}

}  // namespace

// The page's count of game frames, read by the browser test and the frame-rate measurement.
extern "C" EMSCRIPTEN_KEEPALIVE double kelvarro_frame_count() {
    return g_app ? static_cast<double>(g_app->runtime().frameCount()) : 0;
}

// Milliseconds the loop has spent in its turns so far: game frames, drawing and input.
extern "C" EMSCRIPTEN_KEEPALIVE double kelvarro_busy_ms() {
    return g_busyMs;
}

namespace platform {

void syncDocuments() {
    EM_ASM({
        if (Module.kelvarroSyncDocuments) Module.kelvarroSyncDocuments();
    });
}

std::string pageServiceAddress() {
    // A string made by the page's JavaScript, handed over in memory of ours that we free.
    char* text = reinterpret_cast<char*>(EM_ASM_INT({
        var s = Module.kelvarroService || "";
        var n = lengthBytesUTF8(s) + 1;
        var p = _malloc(n);
        stringToUTF8(s, p, n);
        return p;
    }));
    std::string address = text ? text : "";
    std::free(text);
    return address;
}

void reloadPage() {
    EM_ASM({
        if (Module.kelvarroReload)
            Module.kelvarroReload();
        else
            location.reload();
    });
}

void runEachDisplayFrame(SdlApp& app) {
    g_app = &app;
    // 0: the browser's own display rate; true: main's stack (and the app) stays as it is.
    emscripten_set_main_loop(&stepOnce, 0, true);
    std::abort();  // not reached: the call above unwinds main and never comes back
}

}  // namespace platform
