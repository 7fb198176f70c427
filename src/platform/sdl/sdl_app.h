#pragma once
// The real backend: a window, its renderer and the loop that paces frames by the wall clock.
#include "platform/ads.h"
#include "platform/audio.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/runtime.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace platform {

class AssetStore;
class SdlGamepads;
class TreeRenderer;

struct SdlAppDef {
    std::string title = "Kelvarro";
    int width = 960, height = 540;  // initial window size; the window can be resized
    std::string assetsDir;
    /// A PNG shown as the window's icon (empty: the system's default).
    std::string iconFile;
    /// Runs this many frames, then quits (0: until the window is closed). For smoke tests.
    std::uint64_t maxFrames = 0;
    /// Written as a PNG of the window after the last of `maxFrames`.
    std::string shotFile;
    bool softwareRenderer = false;  // skip the accelerated renderer
    /// Runs once, right after the first frame has been presented (for start-up timing).
    std::function<void()> onFirstPresent;
    /// Whether the back key going up unconsumed ends the app (a browser page cannot close).
    bool backKeyQuits = true;
    /// Draws at the screen's own pixels where they are finer than the window's units (the
    /// browser's devicePixelRatio); touches still arrive in canvas units.
    bool highDensity = false;
};

/// The services the app owns for as long as its runtime lives; the app main builds them.
struct SdlServices {
    std::unique_ptr<Audio> audio;
    std::unique_ptr<Files> files;
    std::unique_ptr<Http> http;
    std::unique_ptr<Ads> ads;
    DeviceInfo device;
    Date date;
    std::uint32_t seed = 1;
    /// Hands a URL to the browser or store; empty: the system's handler (SDL_OpenURL).
    std::function<void(const std::string&)> openUrl;
};

/// Owns the window, the renderer, the asset store, the services and the runtime. Touches arrive
/// in canvas units, Escape and Backspace are the back key, gamepads are keys too (SdlGamepads),
/// losing focus or being minimised suspends the game, and the back key going up unconsumed quits.
/// The loop is the only reader of wall time: each Runtime::frame() advances the game's clock by
/// exactly one frame.
class SdlApp {
public:
    SdlApp(SdlAppDef def, SdlServices services);
    ~SdlApp();
    SdlApp(const SdlApp&) = delete;
    SdlApp& operator=(const SdlApp&) = delete;

    /// False when no window or renderer could be made; run() then returns 1 at once.
    bool isReady() const { return m_renderer != nullptr; }
    Runtime& runtime() { return *m_runtime; }
    AssetStore& assets() { return *m_assets; }

    /// Runs until the window is closed, quit() is called or `maxFrames` have run; returns the
    /// process's exit status.
    int run();
    /// One turn of the loop: events, the frames that are due by the wall clock, the drawing.
    /// For hosts that call back once per display frame (the browser) instead of run(). Returns
    /// false once the app should stop.
    bool step();
    void quit() { m_quit = true; }

    /// Draws the current frame and writes the window's pixels as a PNG.
    bool saveShot(const std::string& file);

private:
    void pollEvents();
    void handleEvent(const SDL_Event& e);
    void updateScreenSize();
    /// The game's suspend listeners, then the files' pending writes flushed.
    void suspend();
    void queueTouch(int phase, double windowX, double windowY, int id);
    void cancelTouches();
    int fingerId(std::int64_t finger, double px, double py, bool release);
    void present(bool last);
    double elapsedMs() const;

    SdlAppDef m_def;
    bool m_sdlReady = false;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    std::unique_ptr<AssetStore> m_assets;
    SdlServices m_services;
    std::unique_ptr<Runtime> m_runtime;
    std::unique_ptr<TreeRenderer> m_tree;
    bool m_padsReady = false;
    std::unique_ptr<SdlGamepads> m_gamepads;
    bool m_quit = false;
    bool m_redraw = true;
    std::uint64_t m_startTicks = 0;
    double m_nextMs = 0;  // when the next frame is due, in ms since m_startTicks
    struct ActiveTouch {
        int id = 0;
        double px = 0, py = 0;  // last position in screen pixels
    };
    bool m_mouseDown = false;
    int m_textKey = 0;  // the scancode whose press types the text that comes next
    ActiveTouch m_mouse;
    std::map<std::int64_t, ActiveTouch> m_fingers;  // by SDL finger
};

}  // namespace platform
