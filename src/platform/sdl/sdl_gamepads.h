#pragma once
// Gamepads as the desktop's keys: opened as they are plugged in, closed as they go.
#include "platform/runtime.h"

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

struct _SDL_GameController;
union SDL_Event;

namespace platform {

/// A, X and Y are Space (hold to charge, release to kick), B and Back the back key, Start the
/// pause sign. B is the back key alone: Space only acts in a match, where the back key pauses,
/// so a button that sent both would pause the match and kick nothing.
/// A key goes down when the first button that makes it is pressed on any pad and up when the last
/// is released, so two pads held together make one press. Owns the controllers it opened and
/// closes them when they are removed or when it goes; the game-controller subsystem must be up
/// for as long as it lives.
class SdlGamepads {
public:
    SdlGamepads() = default;
    ~SdlGamepads();
    SdlGamepads(const SdlGamepads&) = delete;
    SdlGamepads& operator=(const SdlGamepads&) = delete;

    /// Takes a controller event: a pad added or removed, a button pressed or released. Returns the
    /// key the game gets from it, if any.
    std::optional<KeyEvent> handle(const SDL_Event& e);
    /// Releases every key held from a pad, as touches end when the window loses focus. Their
    /// releases, when they come, change nothing.
    std::vector<KeyEvent> releaseAll();

private:
    static std::optional<KeyEvent::Key> keyOf(int button);
    std::optional<KeyEvent> press(int pad, int button, bool down);

    std::map<int, _SDL_GameController*> m_pads;  // by joystick instance id
    std::set<std::pair<int, int>> m_held;        // (pad, button) pairs that hold a key
};

}  // namespace platform
