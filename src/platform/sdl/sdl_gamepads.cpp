#include "sdl_gamepads.h"

#include <SDL.h>
#include <algorithm>
#include <cstdio>

namespace platform {

SdlGamepads::~SdlGamepads() {
    for (const auto& [id, pad] : m_pads) SDL_GameControllerClose(pad);
}

std::optional<KeyEvent::Key> SdlGamepads::keyOf(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
    case SDL_CONTROLLER_BUTTON_X:
    case SDL_CONTROLLER_BUTTON_Y:
        return KeyEvent::Key::Space;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_BACK:
        return KeyEvent::Key::Back;
    case SDL_CONTROLLER_BUTTON_START:
        return KeyEvent::Key::P;
    default:
        return std::nullopt;
    }
}

std::optional<KeyEvent> SdlGamepads::press(int pad, int button, bool down) {
    const std::optional<KeyEvent::Key> key = keyOf(button);
    if (!key) return std::nullopt;
    // A release without its press (held before the pad was opened or before focus came back)
    // and a second press of a held button change nothing.
    if (down ? !m_held.emplace(pad, button).second : m_held.erase({pad, button}) == 0)
        return std::nullopt;
    const bool heldElsewhere = std::any_of(m_held.begin(), m_held.end(), [&](const auto& h) {
        return h != std::pair{pad, button} && keyOf(h.second) == key;
    });
    if (heldElsewhere) return std::nullopt;
    return KeyEvent{.phase = down ? KeyEvent::Phase::Down : KeyEvent::Phase::Up, .key = *key};
}

std::optional<KeyEvent> SdlGamepads::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
        // `which` is a device index here and an instance id in every later event. A pad that is
        // announced again stays opened once.
        const int id = SDL_JoystickGetDeviceInstanceID(e.cdevice.which);
        if (id < 0 || m_pads.count(id)) break;
        if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which))
            m_pads.emplace(id, pad);
        else
            std::fprintf(stderr, "cannot open the gamepad: %s\n", SDL_GetError());
        break;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
        auto it = m_pads.find(e.cdevice.which);
        if (it == m_pads.end()) break;
        // SDL has sent the releases of what it held already, even without focus.
        SDL_GameControllerClose(it->second);
        m_pads.erase(it);
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        return press(e.cbutton.which, e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
    default:
        break;
    }
    return std::nullopt;
}

std::vector<KeyEvent> SdlGamepads::releaseAll() {
    std::vector<KeyEvent> keys;
    const auto held = m_held;
    for (const auto& [pad, button] : held)
        if (auto k = press(pad, button, false)) keys.push_back(*k);
    return keys;
}

}  // namespace platform
