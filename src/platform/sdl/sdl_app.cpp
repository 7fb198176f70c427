/*
 * Runs the game in an SDL window and keeps its frames in step with the wall clock. The constructor
 * builds the window, renderer, asset store and Runtime; run() or a host then calls step()
 * repeatedly. A step first turns waiting SDL events into touches and keys queued on the Runtime,
 * then runs the frames that are due, then draws if the picture may differ. Pointer positions are
 * held in renderer pixels and become canvas units in queueTouch. m_redraw forces a drawing even
 * where the stage itself is unchanged.
 */
#include "sdl_app.h"

#include "asset_store.h"
#include "renderer.h"
#include "sdl_gamepads.h"

#include <SDL.h>
#include <SDL_image.h>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <utility>

namespace platform {

namespace {

// Frames run back to back at most this often after a stall; further lost time is dropped.
constexpr int kMaxCatchUp = 4;

// Backspace and Escape give the same result here; handleEvent tells them apart through `erases`.
KeyEvent::Key keyOf(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_ESCAPE:
    case SDLK_BACKSPACE:
    case SDLK_AC_BACK:
        return KeyEvent::Key::Back;
    case SDLK_VOLUMEUP:
        return KeyEvent::Key::VolumeUp;
    case SDLK_VOLUMEDOWN:
        return KeyEvent::Key::VolumeDown;
    case SDLK_SPACE:
        return KeyEvent::Key::Space;
    case SDLK_p:
        return KeyEvent::Key::P;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return KeyEvent::Key::Enter;
    default:
        return KeyEvent::Key::Other;
    }
}

}  // namespace

// A failure is printed, not thrown, and what depends on it is skipped. The asset store and Runtime
// are made even without a window, so runtime() and assets() have something to return; m_tree is
// made only with a renderer.
SdlApp::SdlApp(SdlAppDef def, SdlServices services)
    : m_def(std::move(def)), m_services(std::move(services)) {
    m_sdlReady = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    if (!m_sdlReady) {
        std::fprintf(stderr, "video unavailable: %s\n", SDL_GetError());
    } else {
        m_window = SDL_CreateWindow(m_def.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                    SDL_WINDOWPOS_CENTERED, m_def.width, m_def.height,
                                    SDL_WINDOW_RESIZABLE |
                                        (m_def.highDensity ? SDL_WINDOW_ALLOW_HIGHDPI : 0));
        if (!m_window) std::fprintf(stderr, "no window: %s\n", SDL_GetError());
        // Pads are optional: the game plays on without them.
        m_padsReady = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        if (m_padsReady)
            m_gamepads = std::make_unique<SdlGamepads>();
        else
            std::fprintf(stderr, "no gamepads: %s\n", SDL_GetError());
    }
    if (m_window && !m_def.iconFile.empty()) {
        if (SDL_Surface* icon = IMG_Load(m_def.iconFile.c_str())) {
            SDL_SetWindowIcon(m_window, icon);
            SDL_FreeSurface(icon);
        } else {
            std::fprintf(stderr, "no window icon: %s\n", IMG_GetError());
        }
    }
    if (m_window && !m_def.softwareRenderer)
        m_renderer =
            SDL_CreateRenderer(m_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (m_window && !m_renderer)
        m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    if (m_window && !m_renderer) std::fprintf(stderr, "no renderer: %s\n", SDL_GetError());

    m_assets = std::make_unique<AssetStore>(m_def.assetsDir);
    // Services takes plain pointers, null for a service not given; m_services and m_assets keep
    // the ownership and must outlive the Runtime.
    Services s;
    s.measurer = m_assets.get();
    s.audio = m_services.audio.get();
    s.files = m_services.files.get();
    s.http = m_services.http.get();
    s.ads = m_services.ads.get();
    s.device = m_services.device;
    s.date = m_services.date;
    s.localTime = [] {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
        return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                         tm.tm_hour,        tm.tm_min,     tm.tm_sec};
    };
    // m_tree is made after the Runtime and destroyed before it, so it is looked up at each call
    // and counts as 0 bytes when absent.
    s.textureBytes = [this]() -> std::size_t { return m_tree ? m_tree->textureBytes() : 0; };
    s.seed = m_services.seed;
    s.assetsDir = m_def.assetsDir;
    s.openUrl = m_services.openUrl ? m_services.openUrl : [](const std::string& url) {
        if (SDL_OpenURL(url.c_str()) != 0) std::fprintf(stderr, "cannot open %s\n", url.c_str());
    };
    m_runtime = std::make_unique<Runtime>(std::move(s));
    m_runtime->setDefaultKeyAction([this](const KeyEvent& e) {
        if (m_def.backKeyQuits && e.key == KeyEvent::Key::Back && e.phase == KeyEvent::Phase::Up)
            m_quit = true;
    });
    if (m_renderer) {
        m_tree = std::make_unique<TreeRenderer>(m_renderer, *m_assets);
        updateScreenSize();
    }
}

SdlApp::~SdlApp() {
    // The game goes first, then what it used, then the window it drew in.
    m_tree.reset();
    m_runtime.reset();
    m_services = SdlServices{};
    m_assets.reset();
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_window) SDL_DestroyWindow(m_window);
    m_gamepads.reset();
    if (m_padsReady) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (m_sdlReady) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void SdlApp::suspend() {
    m_runtime->suspend();
    // A phone may end an app in the background without a word: what the game saved, including
    // what it saved on the way out, is on disk before that.
    if (m_services.files) m_services.files->flush();
}

// A failed query or an empty size keeps the stage's last size; the redraw is asked for either way.
void SdlApp::updateScreenSize() {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(m_renderer, &w, &h) == 0 && w > 0 && h > 0)
        m_runtime->stage().setScreenSize(w, h);
    m_redraw = true;
}

// Gives the touch number of an SDL finger and records its position unless it is released. A
// release frees the number: with 1 and 2 down and 1 lifted, the next finger gets 1 and the one
// after it 3.
int SdlApp::fingerId(std::int64_t finger, double px, double py, bool release) {
    auto it = m_fingers.find(finger);
    if (it != m_fingers.end()) {
        int id = it->second.id;
        if (release)
            m_fingers.erase(it);
        else
            it->second = {id, px, py};
        return id;
    }
    // Finger ids are the smallest free from 1; the mouse is 0.
    int id = 1;
    for (bool taken = true; taken;) {
        taken = false;
        for (const auto& [f, t] : m_fingers)
            if (t.id == id) taken = true;
        if (taken) ++id;
    }
    if (!release) m_fingers.emplace(finger, ActiveTouch{id, px, py});
    return id;
}

void SdlApp::queueTouch(int phase, double px, double py, int id) {
    TouchEvent t;
    t.phase = static_cast<TouchEvent::Phase>(phase);
    t.id = id;
    m_runtime->stage().screenToCanvas(px, py, t.x, t.y);
    m_runtime->queueTouch(t);
}

void SdlApp::cancelTouches() {
    // Touches in progress end where they were last seen, and keys held on a pad go up, so their
    // owners let them go.
    const int cancelled = static_cast<int>(TouchEvent::Phase::Cancelled);
    if (m_mouseDown) queueTouch(cancelled, m_mouse.px, m_mouse.py, 0);
    // With the flag down and the map emptied below, a late motion or release finds no touch and is
    // ignored, so a cancelled touch gets no second end.
    m_mouseDown = false;
    for (const auto& [finger, t] : m_fingers) queueTouch(cancelled, t.px, t.py, t.id);
    m_fingers.clear();
    if (m_gamepads)
        for (const KeyEvent& k : m_gamepads->releaseAll()) m_runtime->queueKey(k);
}

void SdlApp::handleEvent(const SDL_Event& e) {
    Stage& stage = m_runtime->stage();
    // Window coordinates to renderer pixels; they differ on high-density screens.
    int winW = 1, winH = 1;
    SDL_GetWindowSize(m_window, &winW, &winH);
    // A 960-unit window with 1920 pixels gives 2, so a click at 100 lands on pixel 200. The lower
    // bound of 1 avoids dividing by zero.
    double toPxX = static_cast<double>(stage.screenWidth()) / std::max(winW, 1);
    double toPxY = static_cast<double>(stage.screenHeight()) / std::max(winH, 1);
    using Phase = TouchEvent::Phase;

    switch (e.type) {
    case SDL_QUIT:
        m_quit = true;
        break;
    // Mouse events that SDL makes from touches are skipped: the fingers come on their own.
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        m_mouseDown = true;
        m_mouse = {0, e.button.x * toPxX, e.button.y * toPxY};
        queueTouch(static_cast<int>(Phase::Began), m_mouse.px, m_mouse.py, 0);
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !m_mouseDown) break;
        m_mouse = {0, e.motion.x * toPxX, e.motion.y * toPxY};
        queueTouch(static_cast<int>(Phase::Moved), m_mouse.px, m_mouse.py, 0);
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        if (!m_mouseDown) break;
        m_mouseDown = false;
        queueTouch(static_cast<int>(Phase::Ended), e.button.x * toPxX, e.button.y * toPxY, 0);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        Phase phase = e.type == SDL_FINGERDOWN ? Phase::Began
                      : e.type == SDL_FINGERUP ? Phase::Ended
                                               : Phase::Moved;
        // fingerId would hand a number to an unknown finger, so a motion or release after
        // cancelTouches is dropped here, before it could pass for a touch that never began.
        if (phase != Phase::Began && !m_fingers.count(e.tfinger.fingerId)) break;
        // SDL gives finger positions as fractions of the window: 0.5 on a 1920-pixel width is 960.
        double px = e.tfinger.x * stage.screenWidth(), py = e.tfinger.y * stage.screenHeight();
        int id = fingerId(e.tfinger.fingerId, px, py, phase == Phase::Ended);
        queueTouch(static_cast<int>(phase), px, py, id);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        // A key's text follows its down event, repeats too: the text is told which key typed it.
        const int code = static_cast<int>(e.key.keysym.scancode);
        // Only the key pressed last is cleared: with A held and then B pressed, releasing A leaves
        // B's code in place.
        if (e.type == SDL_KEYDOWN)
            m_textKey = code;
        else if (m_textKey == code)
            m_textKey = 0;
        // A held key is queued as one Down and one Up; its repeated text still arrives as
        // SDL_TEXTINPUT, which is why m_textKey is set before this.
        if (e.key.repeat) break;
        KeyEvent k;
        k.phase = e.type == SDL_KEYDOWN ? KeyEvent::Phase::Down : KeyEvent::Phase::Up;
        k.key = keyOf(e.key.keysym.sym);
        k.erases = e.key.keysym.sym == SDLK_BACKSPACE;
        k.code = code;
        m_runtime->queueKey(k);
        break;
    }
    case SDL_TEXTINPUT:
        m_runtime->queueKey({.phase = KeyEvent::Phase::Down,
                             .key = KeyEvent::Key::Text,
                             .text = e.text.text,
                             .code = m_textKey});
        break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (auto k = m_gamepads ? m_gamepads->handle(e) : std::nullopt) m_runtime->queueKey(*k);
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        if (m_tree) m_tree->forgetBackdrop();
        // The stage has not changed, so hasChanged alone could not be relied on to bring the lost
        // pixels back.
        m_redraw = true;
        break;
    case SDL_APP_WILLENTERBACKGROUND:
        // Cancelled touches and released pad keys are queued before the suspend listeners run; the
        // focus case below keeps the same order.
        cancelTouches();
        suspend();
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            updateScreenSize();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            m_redraw = true;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
            cancelTouches();
            suspend();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

void SdlApp::pollEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handleEvent(e);
}

// Draws the stage anew but does not present it. Returns false without a renderer, or when reading
// or writing the pixels fails.
bool SdlApp::saveShot(const std::string& file) {
    if (!m_tree) return false;
    m_tree->draw(m_runtime->stage());
    int w = m_runtime->stage().screenWidth(), h = m_runtime->stage().screenHeight();
    SurfacePtr shot(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!shot || SDL_RenderReadPixels(m_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels,
                                      shot->pitch) != 0) {
        std::fprintf(stderr, "cannot read the window: %s\n", SDL_GetError());
        return false;
    }
    if (IMG_SavePNG(shot.get(), file.c_str()) != 0) {
        std::fprintf(stderr, "cannot write %s: %s\n", file.c_str(), IMG_GetError());
        return false;
    }
    return true;
}

// saveShot draws the stage before it reads or writes anything, so the frame is presented even if
// the PNG could not be made.
void SdlApp::present(bool last) {
    // The shot is read before presenting: afterwards the back buffer's content is undefined.
    if (last && !m_def.shotFile.empty())
        saveShot(m_def.shotFile);
    else
        m_tree->draw(m_runtime->stage());
    SDL_RenderPresent(m_renderer);
    m_redraw = false;
}

double SdlApp::elapsedMs() const {
    // Subtracting the integer counters first keeps precision that large counts would lose as
    // doubles.
    return static_cast<double>(SDL_GetPerformanceCounter() - m_startTicks) * 1000.0 /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

// Needs isReady(), as the drawing uses m_tree unchecked. Time starts at the first call, not at
// construction, and m_nextMs starts at 0, so that call runs a frame at once unless it quits.
bool SdlApp::step() {
    if (m_startTicks == 0) m_startTicks = SDL_GetPerformanceCounter();
    pollEvents();
    if (m_quit) return false;
    double now = elapsedMs();
    int ran = 0;
    bool last = false;
    // `now` stays fixed during the loop. Counted in frames, with the next due at 0 and `now` at
    // 2.5, it runs those due at 0, 1 and 2 and leaves the next at 3.
    while (now >= m_nextMs && ran < kMaxCatchUp && !last) {
        m_runtime->frame();
        m_nextMs += kFrameMs;
        ++ran;
        last = m_def.maxFrames > 0 && m_runtime->frameCount() >= m_def.maxFrames;
    }
    // In the same units, a stall to 10.5 runs four frames and leaves the next due at 4, so it is
    // moved to 11.5.
    if (now >= m_nextMs) m_nextMs = now + kFrameMs;  // too far behind: drop the lost time
    // What has not moved is not drawn again: an idle screen leaves the last frame standing.
    if (m_redraw || last || (ran > 0 && m_tree->hasChanged(m_runtime->stage()))) {
        // `last` draws even an unchanged picture, so that the shot gets written.
        present(last);
        // The callback is emptied before it is called, so it runs once even if it leads back here.
        if (m_def.onFirstPresent) std::exchange(m_def.onFirstPresent, nullptr)();
    }
    return !last && !m_quit;
}

int SdlApp::run() {
    if (!isReady()) return 1;
    while (step()) {
        double wait = m_nextMs - elapsedMs();
        // Wakes early for an event, which stays queued for pollEvents because no buffer is given.
        // The wait is rounded down (7.9 waits 7) and skipped under 1 ms, so as not to sleep past
        // the due time.
        if (wait >= 1) SDL_WaitEventTimeout(nullptr, static_cast<int>(wait));
    }
    return 0;
}

}  // namespace platform
