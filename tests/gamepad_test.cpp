// Gamepads through the real SDL backend: SDL's virtual pads, plugged in, pressed and pulled out
// under the dummy video driver, and the keys the game received.
#include "platform/sdl/sdl_app.h"
#include "test_paths.h"

#include <SDL.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace gamepad_test {

namespace {

using platform::KeyEvent;
using Key = KeyEvent::Key;
using Phase = KeyEvent::Phase;

struct Got {
    Phase phase;
    Key key;
    bool operator==(const Got&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Got& g) {
    return os << (g.phase == Phase::Down ? "down " : "up ") << static_cast<int>(g.key);
}

const Got spaceDown{Phase::Down, Key::Space}, spaceUp{Phase::Up, Key::Space};

/// A virtual pad with every button of the standard layout; the test holds it open to press.
class VirtualPad {
public:
    VirtualPad() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "test pad";
        m_index = SDL_JoystickAttachVirtualEx(&desc);
        if (m_index >= 0) {
            m_id = SDL_JoystickGetDeviceInstanceID(m_index);
            m_stick = SDL_JoystickOpen(m_index);
        }
    }
    ~VirtualPad() { unplug(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool ok() const { return m_stick != nullptr; }
    SDL_JoystickID id() const { return m_id; }
    void set(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(m_stick, b, down ? SDL_PRESSED : SDL_RELEASED);
    }
    void unplug() {
        if (!m_stick) return;
        // Detach by the index it has now: pads plugged in earlier may have gone meanwhile.
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == m_id) SDL_JoystickDetachVirtual(i);
        SDL_JoystickClose(m_stick);
        m_stick = nullptr;
    }

private:
    int m_index = -1;
    SDL_JoystickID m_id = -1;
    SDL_Joystick* m_stick = nullptr;
};

class Gamepad : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The dummy driver's window never has focus, and SDL drops pad input while none has.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // The test's own hold on the pads' subsystem, so they outlive the app.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void TearDown() override {
        m_app.reset();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
        unsetenv("SDL_VIDEODRIVER");
    }

    void start() {
        m_app = std::make_unique<platform::SdlApp>(
            platform::SdlAppDef{.assetsDir = KELVARRO_BINARY_DIR "/assets",
                                .softwareRenderer = true},
            platform::SdlServices{});
        ASSERT_TRUE(m_app->isReady());
        m_app->runtime().addKeyListener([this](const KeyEvent& e) {
            m_got.push_back({e.phase, e.key});
            return true;
        });
        pump();
    }

    /// The events SDL has by now, then one frame to deliver them; what the game got meanwhile.
    std::vector<Got> pump() {
        m_app->step();
        m_app->runtime().frame();
        return std::exchange(m_got, {});
    }

    static bool opened(const VirtualPad& pad) {
        return SDL_GameControllerFromInstanceID(pad.id()) != nullptr;
    }

    std::unique_ptr<platform::SdlApp> m_app;
    std::vector<Got> m_got;
};

TEST_F(Gamepad, EachButtonActsAsItsKeyDownAndUp) {
    struct Case {
        SDL_GameControllerButton button;
        std::optional<Key> key;
    };
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_A, Key::Space},
        {SDL_CONTROLLER_BUTTON_X, Key::Space},
        {SDL_CONTROLLER_BUTTON_Y, Key::Space},
        {SDL_CONTROLLER_BUTTON_B, Key::Back},
        {SDL_CONTROLLER_BUTTON_BACK, Key::Back},
        {SDL_CONTROLLER_BUTTON_START, Key::P},
        {SDL_CONTROLLER_BUTTON_GUIDE, std::nullopt},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, std::nullopt},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, std::nullopt},
    };
    VirtualPad pad;
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    start();
    ASSERT_TRUE(opened(pad));
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GameControllerGetStringForButton(c.button));
        const auto as = [&](Phase phase) {
            return c.key ? std::vector<Got>{{phase, *c.key}} : std::vector<Got>{};
        };
        pad.set(c.button, true);
        EXPECT_EQ(pump(), as(Phase::Down));
        pad.set(c.button, false);
        EXPECT_EQ(pump(), as(Phase::Up));
    }
}

TEST_F(Gamepad, PadsComeAndGoWhileTheGameRuns) {
    start();
    VirtualPad first, second;
    ASSERT_TRUE(first.ok() && second.ok()) << SDL_GetError();
    EXPECT_EQ(pump(), std::vector<Got>{});
    EXPECT_TRUE(opened(first));
    EXPECT_TRUE(opened(second));

    // Two pads kicking together are one press: down with the first, up with the last.
    first.set(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(pump(), std::vector{spaceDown});
    second.set(SDL_CONTROLLER_BUTTON_Y, true);
    first.set(SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_EQ(pump(), std::vector<Got>{});
    second.set(SDL_CONTROLLER_BUTTON_Y, false);
    EXPECT_EQ(pump(), std::vector{spaceUp});

    // Pulled out mid-charge: the kick goes off instead of waiting for a release forever, and the
    // pad is closed.
    first.set(SDL_CONTROLLER_BUTTON_X, true);
    EXPECT_EQ(pump(), std::vector{spaceDown});
    first.unplug();
    EXPECT_EQ(pump(), std::vector{spaceUp});
    EXPECT_FALSE(opened(first));

    // The pad still plugged in plays on from a clean state.
    EXPECT_TRUE(opened(second));
    second.set(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(pump(), std::vector{spaceDown});
    second.set(SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_EQ(pump(), std::vector{spaceUp});
    second.unplug();
    pump();
    EXPECT_FALSE(opened(second));
}

TEST_F(Gamepad, LosingFocusLetsGoOfHeldButtons) {
    VirtualPad pad;
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    start();
    pad.set(SDL_CONTROLLER_BUTTON_A, true);
    pad.set(SDL_CONTROLLER_BUTTON_START, true);
    EXPECT_EQ(pump(), (std::vector<Got>{spaceDown, {Phase::Down, Key::P}}));

    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&lost);
    EXPECT_EQ(pump(), (std::vector<Got>{spaceUp, {Phase::Up, Key::P}}));

    // Their releases, when they come, are not a second kick; the next press is a new one.
    pad.set(SDL_CONTROLLER_BUTTON_A, false);
    pad.set(SDL_CONTROLLER_BUTTON_START, false);
    EXPECT_EQ(pump(), std::vector<Got>{});
    pad.set(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(pump(), std::vector{spaceDown});
}

TEST_F(Gamepad, ClosesItsPadsWhenTheAppGoes) {
    VirtualPad pad;
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    start();
    EXPECT_TRUE(opened(pad));
    m_app.reset();
    EXPECT_FALSE(opened(pad));
}

}  // namespace

}  // namespace gamepad_test
