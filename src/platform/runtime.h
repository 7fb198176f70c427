#pragma once
// The loop: one clock, one event thread, and the services game code reaches through it.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "clock.h"
#include "device.h"
#include "display.h"
#include "post_queue.h"
#include "ref.h"
#include "scene.h"
#include "timers.h"
#include "tween.h"

namespace platform {

class Audio;
class Files;
class Http;
class Ads;

struct Date {
    int year = 2026, month = 1, day = 1;
};

/// A local date and time of day.
struct LocalTime {
    int year = 2026, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
};

struct KeyEvent {
    enum class Phase { Down, Up };
    /// Space and P are the desktop's keys for the pitch and the pause sign, Enter its key that
    /// confirms. Text is what a physical keyboard typed (UTF-8, phase Down), beside the key
    /// events of the same keys.
    enum class Key { Back, VolumeUp, VolumeDown, Space, P, Enter, Text, Other };
    Phase phase = Phase::Down;
    Key key = Key::Other;
    std::string text;  // Key::Text only
    /// The desktop's Backspace: a back key that also deletes typed text where something is typed.
    bool erases = false;
    /// The physical key that went down or up, or for Text the key whose press typed it (its
    /// repeats included); 0 when unknown (text from an input method, the driver's `type`).
    int code = 0;
};

/// Returns true to consume the key; false leaves it to the platform's default handling.
using KeyHandler = std::function<bool(const KeyEvent&)>;

/// What a backend hands the loop. The backend owns every service and keeps it alive for as long
/// as the runtime lives.
struct Services {
    Measurer* measurer = nullptr;
    Audio* audio = nullptr;
    Files* files = nullptr;
    Http* http = nullptr;
    Ads* ads = nullptr;
    DeviceInfo device;
    Date date;
    /// The local date and time now, read by a real backend. Unset (headless): `date` at
    /// midnight plus the loop's clock, so runs replay.
    std::function<LocalTime()> localTime;
    /// Bytes of the textures the backend's renderer holds, by its own count; unset: 0.
    std::function<std::size_t()> textureBytes;
    std::uint32_t seed = 1;
    std::string assetsDir;  // images, "sounds/", "theme_1/"
    /// Hands a URL to the system's browser or store app.
    std::function<void(const std::string&)> openUrl;
};

using ListenerId = std::uint64_t;

/// One frame: clock + 1/60 s, posted tasks, queued input, timers, tweens, frame listeners in
/// order of registration, scene requests and transitions, then removed objects are freed.
class Runtime {
public:
    explicit Runtime(Services services);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    /// Fails once the runtime is gone, for modules that outlive the runtime they were given.
    Ref<Runtime> ref() { return Ref<Runtime>(this, m_life.token()); }

    double now() const { return m_clock.now(); }
    const Clock& clock() const { return m_clock; }
    TimerService& timers() { return m_timers; }
    TweenService& tweens() { return m_tweens; }
    Stage& stage() { return m_stage; }
    SceneManager& scenes() { return *m_scenes; }

    Audio& audio() { return *m_services.audio; }
    Files& files() { return *m_services.files; }
    Http& http() { return *m_services.http; }
    Ads& ads() { return *m_services.ads; }
    const DeviceInfo& device() const { return m_services.device; }
    Date localDate() const { return m_services.date; }
    LocalTime localTime() const;
    std::size_t textureBytes() const {
        return m_services.textureBytes ? m_services.textureBytes() : 0;
    }
    const std::string& assetsDir() const { return m_services.assetsDir; }
    void openUrl(const std::string& url);

    /// A whole number drawn evenly from [lo, hi], from the run's seeded generator.
    int random(int lo, int hi);

    /// Runs every frame until removed, in order of registration. Removing during the frame takes
    /// effect at once; one added during the frame runs from the next frame.
    ListenerId addFrameListener(std::function<void()> fn);
    void removeFrameListener(ListenerId id);
    /// Key handlers are asked newest first; the first that consumes the key ends the walk.
    ListenerId addKeyListener(KeyHandler fn);
    void removeKeyListener(ListenerId id);
    /// Asked when no display object consumed a touch.
    ListenerId addTouchListener(TouchHandler fn);
    void removeTouchListener(ListenerId id);
    /// Runs when the platform's default handling of an unconsumed key happens (the back key
    /// going up leaves the app on a phone).
    void setDefaultKeyAction(std::function<void(const KeyEvent&)> fn) {
        m_defaultKey = std::move(fn);
    }
    /// Run, in order of registration, when the backend reports that the window lost focus or was
    /// minimised. Owned by the runtime until removed; screens register theirs through their scope.
    ListenerId addSuspendListener(std::function<void()> fn);
    void removeSuspendListener(ListenerId id);
    void suspend();

    /// Queues input for the next frame (backends and the driver).
    void queueTouch(const TouchEvent& e);
    void queueKey(const KeyEvent& e);
    /// Runs `task` on the event thread at the start of the next frame. Safe from any thread,
    /// but only while the runtime lives: threads that may outlive it post through poster().
    void post(std::function<void()> task);
    /// Posts into this runtime's queue for as long as it lives, and drops the task afterwards.
    Poster poster() const { return Poster(m_posts); }

    /// Delivers input at once, between frames (the driver's input commands).
    void deliverTouch(const TouchEvent& e);
    void deliverKey(const KeyEvent& e);

    /// Advances one frame.
    void frame();
    std::uint64_t frameCount() const { return m_frames; }

    /// Listeners of every kind, for leak checks.
    std::size_t listenerCount() const;

private:
    struct Listener {
        ListenerId id = 0;
        std::function<void()> frame;
        KeyHandler key;
        TouchHandler touch;
        std::function<void()> suspend;
    };
    Lifetime m_life;
    Services m_services;
    Clock m_clock;
    TimerService m_timers;
    TweenService m_tweens;
    Stage m_stage;
    std::unique_ptr<SceneManager> m_scenes;
    std::mt19937 m_rng;
    /// Calls the listeners present when the walk begins, skipping those removed on the way,
    /// until `call` returns true; returns whether one did.
    template <class Call> bool walk(std::vector<Listener>& list, bool newestFirst, Call call);
    void removeListener(std::vector<Listener>& list, ListenerId id);
    void compactListeners();

    std::vector<Listener> m_frameListeners, m_keyListeners, m_touchListeners, m_suspendListeners;
    ListenerId m_nextId = 1;
    int m_walkDepth = 0;  // removed listeners stay as holes (id 0) while a walk runs
    std::vector<std::variant<TouchEvent, KeyEvent>> m_input;  // in the order queued
    std::shared_ptr<PostQueue> m_posts = std::make_shared<PostQueue>();
    std::function<void(const KeyEvent&)> m_defaultKey;
    std::uint64_t m_frames = 0;
};

}  // namespace platform
