#pragma once
// The overlay `pause` over a running match: resume, the sound switch, and retry and main menu,
// each of which must be tapped twice (armed, then taken).
#include <optional>
#include <string>

#include "core/loadsave.h"
#include "platform/display.h"
#include "platform/scene.h"
#include "platform/scope.h"

namespace match {

/// Which of the two confirm buttons a tap arms or takes. Retry and main menu are never armed
/// together: arming one disarms the other.
class PauseArming {
public:
    enum class Button { None, Retry, MainMenu };
    /// A tap on a confirm button: true when it was armed already (the choice is taken), false
    /// when this tap arms it.
    bool tap(Button b) {
        if (m_armed == b) return true;
        m_armed = b;
        return false;
    }
    Button armed() const { return m_armed; }

private:
    Button m_armed = Button::None;
};

/// The match beneath the pause overlay: what the overlay hands back once it has hidden.
class PauseParent {
public:
    virtual ~PauseParent() = default;
    virtual bool resumeGame(const std::string& fxOn) = 0;
    virtual void restartFromGameOver(std::optional<int> restarts,
                                     std::optional<int> startLevel) = 0;
    virtual void backToMainMenu() = 0;
};

class PauseOverlay : public platform::Scene {
public:
    void create(const platform::Params& params) override;
    void didHide() override;
    platform::Json state() const override;
    /// True from the resume button until the overlay has hidden and handed back.
    bool isResuming() const { return m_pauseChoice == "resume"; }

private:
    void resume();
    void toggleSound();
    void confirm(PauseArming::Button b);
    void showArming();
    void leave(const char* choice);

    core::OptionsRecord m_options;
    std::string m_lang;
    double m_restarts = 0;
    std::string m_pauseChoice;
    PauseArming m_arming;
    platform::Ref<platform::Image> m_noSound, m_retry, m_retryArmed, m_menu, m_menuArmed;
};

}  // namespace match
