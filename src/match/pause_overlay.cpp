/*
 * Puts a dark layer, a title and a row of buttons over a halted match and turns taps into one
 * recorded choice. Resume leaves at once, while retry and main menu go through the arming object
 * and need a second tap. Leaving only stores the choice and starts the fade; the match is called
 * from didHide, once the overlay has gone. The options record loaded at creation is shared by the
 * sound switch, the button sounds and the value handed back to the match.
 */
#include "match/pause_overlay.h"

#include "core/languages.h"
#include "core/options.h"
#include "core/overlay_parts.h"
#include "core/sounds.h"
#include "platform/numbers.h"
#include "platform/runtime.h"

#include <climits>

namespace match {

using namespace platform;

namespace {

constexpr double kCx = Stage::kWidth / 2, kCy = Stage::kHeight / 2;
constexpr double kRowY = kCy + 32;

// Does nothing when the image has already gone, so callers need not check the reference.
void setShown(const Ref<Image>& img, bool shown) {
    if (auto* i = img.get()) i->isVisible = shown;
}

}  // namespace

void PauseOverlay::create(const Params& params) {
    m_options = core::loadOptions(runtime().files());
    m_lang = m_options.getString("language");
    m_restarts = get(params, "restarts").number(0);

    Group& v = view();
    core::blackScreen(v, 0.6);  // the match stays untouched
    v.newImage("gamepaused-background.png").setPosition(kCx, kCy);
    v.newImage(core::langImage("gamepaused-title", m_lang)).setPosition(kCx, kCy - 42);

    // The action runs on the Began phase alone, so the later phases of one touch cannot arm a
    // button and take it too. The wrapper returns true for every phase.
    auto onBegin = [](std::function<void()> fn) {
        return [fn = std::move(fn)](const TouchEvent& e) {
            if (e.phase == TouchEvent::Phase::Began) fn();
            return true;
        };
    };
    Image& resume = v.newImage("pause-resume.png");
    resume.setPosition(kCx - 127, kRowY);
    resume.setTouchHandler(onBegin([this] { this->resume(); }));

    Image& sound = v.newImage("button-sound.png");
    sound.setPosition(kCx - 42, kRowY);
    Image& noSound = v.newImage("button-nosound.png");
    noSound.setPosition(kCx - 42, kRowY);
    // The option is text, not a flag: any value but "true" counts as sound off.
    noSound.isVisible = m_options.getString("fxOn") != "true";
    m_noSound = noSound.ref<Image>();
    // The plain icon lies beneath: either one takes the tap.
    sound.setTouchHandler(onBegin([this] { toggleSound(); }));
    noSound.setTouchHandler(onBegin([this] { toggleSound(); }));

    // Both pictures of a button share one place and one handler, so the second tap works although
    // the first has swapped the picture under the finger.
    auto confirmButton = [&](const char* plain, const char* armed, double x, PauseArming::Button b,
                             Ref<Image>& plainRef, Ref<Image>& armedRef) {
        for (auto [file, ref] : {std::pair{plain, &plainRef}, std::pair{armed, &armedRef}}) {
            Image& img = v.newImage(file);
            img.setPosition(x, kRowY);
            img.setTouchHandler(onBegin([this, b] { confirm(b); }));
            *ref = img.ref<Image>();
        }
    };
    confirmButton("button-retry.png", "button-retry-highlight.png", kCx + 43,
                  PauseArming::Button::Retry, m_retry, m_retryArmed);
    confirmButton("pause-tomainmenu.png", "pause-tomainmenu-highlight.png", kCx + 128,
                  PauseArming::Button::MainMenu, m_menu, m_menuArmed);
    // Nothing is armed yet, so this hides both highlighted pictures just made.
    showArming();
}

void PauseOverlay::resume() {
    // A stored choice means the fade is already running; a further tap must not replace it.
    if (!m_pauseChoice.empty()) return;
    core::playSound(core::Sound::whistlePause, m_options.getString("fxOn"));
    leave("resume");
}

void PauseOverlay::toggleSound() {
    if (m_options.getString("fxOn") == "true") {
        if (auto* i = m_noSound.get()) {
            i->isVisible = true;
            i->toFront();
        }
        m_options.set("fxOn", "false");
        core::stopMusic();
    } else {
        setShown(m_noSound, false);
        m_options.set("fxOn", "true");
        core::playSound(core::Sound::tipped1, "true");
    }
    // Saved at every switch, so the setting does not depend on how the overlay is left.
    core::saveData(runtime().files(), m_options, core::optionsFileName);
}

// Retry, main menu, main menu: the first tap arms retry, the second moves the arming to main menu,
// the third leaves. Pass Retry or MainMenu only, because None equals the initial state and would
// count as a second tap.
void PauseOverlay::confirm(PauseArming::Button b) {
    if (!m_pauseChoice.empty()) return;
    core::playSound(core::Sound::tipped1, m_options.getString("fxOn"));
    if (!m_arming.tap(b)) {
        showArming();
        return;
    }
    leave(b == PauseArming::Button::Retry ? "restart" : "toMainMenu");
}

void PauseOverlay::showArming() {
    const auto armed = m_arming.armed();
    setShown(m_retry, armed != PauseArming::Button::Retry);
    setShown(m_retryArmed, armed == PauseArming::Button::Retry);
    setShown(m_menu, armed != PauseArming::Button::MainMenu);
    setShown(m_menuArmed, armed == PauseArming::Button::MainMenu);
}

void PauseOverlay::leave(const char* choice) {
    // Stored before hiding starts, because didHide acts on it and the other buttons are locked by
    // it.
    m_pauseChoice = choice;
    runtime().scenes().hideOverlay(Transition::fade(400));
}

// A parent that is not a PauseParent, or a hide without a choice, calls nothing. The restart count
// goes up here, from 2 to 3 for instance, and is kept within int range because it arrives as a
// double.
void PauseOverlay::didHide() {
    auto* match = dynamic_cast<PauseParent*>(parentScene());
    if (!match) return;
    if (m_pauseChoice == "resume")
        match->resumeGame(m_options.getString("fxOn"));
    else if (m_pauseChoice == "restart")
        match->restartFromGameOver(platform::clampedInt(m_restarts + 1, 0, INT_MAX, 0),
                                   std::nullopt);
    else if (m_pauseChoice == "toMainMenu")
        match->backToMainMenu();
}

Json PauseOverlay::state() const {
    // Indexed by the value of PauseArming::Button, so the order must follow that enum.
    static const char* names[] = {"none", "retry", "toMainMenu"};
    Json s = Json::object();
    s.set("pauseChoice", m_pauseChoice);
    s.set("armed", names[static_cast<int>(m_arming.armed())]);
    s.set("restarts", m_restarts);
    s.set("fxOn", m_options.getString("fxOn"));
    s.set("lang", m_lang);
    return s;
}

}  // namespace match
