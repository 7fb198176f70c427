/*
 * Runs the dialog in which the player types a name and registers it with the score service.
 * Creation reads the options record, then builds the widget kit and the dialog; after that OK or
 * Enter trims the field's text and sends a request, whose answer either saves the name and closes
 * or shows an error. nameRequestBusy, m_accepted and m_closing keep OK and Cancel from acting at
 * the wrong moment. m_field points into the kit, so it is set to null wherever the kit's widgets
 * are removed. Once hidden, the overlay reports to the screen beneath, chosen by callingFunction.
 */
#include "online/name_overlay.h"

#include "core/languages.h"
#include "core/options.h"
#include "core/overlay_parts.h"
#include "core/sounds.h"
#include "online/overlay_parents.h"
#include "online/score_requests.h"
#include "platform/runtime.h"

#include <iostream>

namespace online {

using platform::Color;
using platform::Easing;
using platform::Group;
using platform::Image;
using platform::Text;
using platform::TouchEvent;
using platform::Transition;

namespace {

// The field is centred at 262 - 4 = 258 and is 56 high, so it ends at 286, just above the
// keyboard's top edge at 540 - 243 = 297. The message line (318) and the buttons (380) lie below
// that edge.
constexpr double kCx = platform::Stage::kWidth / 2, kCy = 262;
// Dialog-local places: the field stays above the keyboard's top edge (45 % of 540 from below).
constexpr double kFieldY = -4, kFieldW = 325, kFieldH = 56;
constexpr double kMessageY = 56, kButtonsY = 118, kButtonDx = 70;
const Color kRed = Color::hex("#d62828");
const Color kDarkGrey = Color::hex("#3a3a3a");

// Compares with four ASCII characters, so the bytes of a multi-byte UTF-8 character never count as
// blank.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

// Walks the bytes but counts characters, and cuts where the first surplus character begins, so no
// character is split. With max 12, a caption of 13 ASCII letters is cut at byte 12; twelve
// two-byte letters (24 bytes) stay whole.
std::string cutCaption(std::string_view caption, std::size_t max) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted.
        if ((static_cast<unsigned char>(caption[i]) & 0xC0) == 0x80) continue;
        if (chars++ == max) return std::string(caption.substr(0, i));
    }
    return std::string(caption);
}

// The mark is dropped before the blanks, so "Ann |" first becomes "Ann " and then "Ann". A caption
// of nothing but blanks ends up empty, which okPressed answers with an error.
std::string trimmedName(std::string_view caption) {
    if (!caption.empty() && caption.back() == '|') caption.remove_suffix(1);
    while (!caption.empty() && isBlank(caption.front())) caption.remove_prefix(1);
    while (!caption.empty() && isBlank(caption.back())) caption.remove_suffix(1);
    return std::string(caption);
}

const std::vector<platform::KeyPage>& nameKeyboardPages() {
    static const std::vector<platform::KeyPage> pages = {
        {{"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P"},
         {"A", "S", "D", "F", "G", "H", "J", "K", "L"},
         {"SHIFT", "Z", "X", "C", "V", "B", "N", "M", "DEL"},
         {"PAGE2", "#", "-", "SPACE", "OK"}},
        {{"1", "2", "3", "0"},
         {"4", "5", "6", "_"},
         {"7", "8", "9", "."},
         {"PAGE1", "SPACE", "DEL", "OK"}},
    };
    return pages;
}

/// The theme, loaded once when the module is first used, with the kit's own sounds off.
const std::optional<platform::WidgetTheme>& nameTheme(const std::string& assetsDir) {
    // The static is filled by the first call, so a later call with another directory still gets
    // the first result. A failed load is remembered too, and its message is printed once.
    static const std::optional<platform::WidgetTheme> theme = [&] {
        auto t = platform::loadWidgetTheme(assetsDir, "theme_1");
        if (t)
            t->sounds = false;
        else
            std::cerr << "widget theme theme_1 missing below " << assetsDir << "\n";
        return t;
    }();
    return theme;
}

void NameOverlay::create(const platform::Params& params) {
    m_options = core::loadOptions(runtime().files());
    m_lang = m_options.getString("language", "en");
    callingFunction = platform::get(params, "callingFunction").string();
    const std::string username = m_options.getString("username", std::string(noUsername));
    // The placeholder for a player without a name becomes an empty string, so the field starts
    // empty and the hint shows.
    currentName = username == noUsername ? "" : username;

    core::dimScreen(scope(), view());

    // A missing theme draws the kit's plain defaults rather than no field at all.
    platform::WidgetTheme theme =
        nameTheme(runtime().assetsDir()).value_or(platform::WidgetTheme{});
    // nameTheme has already silenced a loaded theme; this also covers the plain default. The
    // dialog plays its own sounds for keys and buttons.
    theme.sounds = false;
    // Must exist before buildDialog, which adds the input field through it. The theme moved in is
    // a copy, so the cached one stays intact.
    m_kit = std::make_unique<platform::WidgetKit>(scope(), view(), std::move(theme));
    buildDialog();
    // The desktop's Enter confirms as the OK button does. The button stands behind the on-screen
    // keyboard, so the keyboard goes first, as it would for a tap on the button: the check's
    // message shows below the field.
    scope().onKey([this](const platform::KeyEvent& e) {
        // Other keys are reported as not handled. Enter is consumed in both phases but acts on
        // Down, so one press confirms once.
        if (e.key != platform::KeyEvent::Key::Enter) return false;
        if (e.phase == platform::KeyEvent::Phase::Down) {
            if (m_kit) m_kit->hideKeyboard();
            okPressed();
        }
        return true;
    });
    scope().from(
        *m_dialog.get(),
        {.xScale = 0.8, .yScale = 0.8, .alpha = 0, .timeMs = 1000, .easing = Easing::OutElastic});
}

// Stores m_dialog first because buildMessageLine fetches the group from it. Relies on m_kit,
// m_lang, currentName and callingFunction being set.
void NameOverlay::buildDialog() {
    Group& d = view().newGroup();
    d.setPosition(kCx, kCy);
    m_dialog = d.ref<Group>();
    d.newImage("entername-background.png").setPosition(0, 0);
    const std::string base = fromMatch() ? "entername-go-" : "entername-";
    d.newImage(base + "title_" + m_lang + ".png").setPosition(0, -130);
    d.newImage(base + "description_" + m_lang + ".png").setPosition(0, -70);

    auto button = [&](const char* file, void (NameOverlay::*act)()) -> Image& {
        Image& img = d.newImage(file);
        img.setTouchHandler([this, act](const TouchEvent& e) {
            if (e.phase == TouchEvent::Phase::Began) (this->*act)();
            return true;
        });
        return img;
    };
    Image& cancel = button("button-x.png", &NameOverlay::cancelPressed);
    Image& ok = button("button-k.png", &NameOverlay::okPressed);
    cancel.setPosition(-kButtonDx, kButtonsY);
    // From a match, OK stands alone in the middle and Cancel is hidden; showError brings the pair
    // back after a connection failure.
    ok.setPosition(fromMatch() ? 0 : kButtonDx, kButtonsY);
    cancel.isVisible = !fromMatch();
    m_cancel = cancel.ref<Image>();
    m_ok = ok.ref<Image>();

    m_field = &m_kit->addInputField({.parent = &d,
                                     .x = 0,
                                     .y = kFieldY,
                                     .width = kFieldW,
                                     .height = kFieldH,
                                     .fontSize = 45,
                                     .caption = currentName,
                                     .onChange = [this] { fieldChanged(); },
                                     .onPress = [this] { fieldPressed(); }});
    Text& hint = d.newText({.text = core::languages::text("tapHere", m_lang),
                            .size = 35,
                            .align = platform::Align::Center,
                            .color = Color::hex("#9aa0a6")});
    hint.setPosition(0, kFieldY);
    // Shown for a player without a name; fieldPressed hides it and nothing shows it again.
    hint.isVisible = currentName.empty();
    m_hint = hint.ref<Text>();
    // Just past the field's right end: a long name fills the field to its margin.
    Image& check = d.newImage("greencheck.png");
    check.setPosition(kFieldW / 2 + 28, kFieldY);
    check.isVisible = false;
    m_check = check.ref<Image>();
    buildMessageLine();
}

void NameOverlay::buildMessageLine() {
    Group& d = *m_dialog.get();
    Image& box = d.newImage("entername-error.png");
    box.setPosition(0, kMessageY);
    box.isVisible = false;
    m_errorBox = box.ref<Image>();
    Text& error = d.newText({.size = 25, .align = platform::Align::Center, .color = kRed});
    error.setPosition(0, kMessageY);
    error.isVisible = false;
    m_errorText = error.ref<Text>();
    Text& checking = d.newText({.text = core::languages::text("checking", m_lang) + "...",
                                .size = 25,
                                .color = kDarkGrey});
    checking.setAnchor(0, 0.5);
    checking.isVisible = false;
    m_checkingText = checking.ref<Text>();
    // The ball rocks left of the text; both stand centred together.
    const double textW = checking.width;
    // For a text 100 wide the ball sits at -54 and the text runs from -24 to 76, leaving room for
    // the ball on the left.
    checking.setPosition(-textW / 2 + 26, kMessageY);
    m_ball = std::make_unique<RockingBall>(scope(), d, -textW / 2 - 4, kMessageY);
}

// The cut text is a prefix of the caption, so comparing byte lengths is enough to see a change.
// Setting the caption just when it differs also means that a repeated change event would find
// nothing left to cut.
void NameOverlay::fieldChanged() {
    if (!m_field) return;
    const std::string& caption = m_field->caption();
    std::string cut = cutCaption(caption);
    if (cut.size() != caption.size()) m_field->setCaption(std::move(cut));
}

void NameOverlay::fieldPressed() {
    if (Text* hint = m_hint.get()) hint->isVisible = false;
    showKeyboard();
}

void NameOverlay::showKeyboard() {
    clearError();
    if (!m_field) return;
    // The keyboard's OK key just plays a sound here; submitting is left to the dialog's OK button
    // and the desktop's Enter.
    m_kit->showKeyboard(
        *m_field,
        {.fontSize = 40,
         .caseSetting = 1,
         .pages = nameKeyboardPages(),
         .onKey = [this](const std::string&) { core::playSound(core::Sound::tipped1, fxOn()); },
         .onOk = [this] { core::playSound(core::Sound::tipped1, fxOn()); }});
}

// Ignored while a request is out, after a name was accepted, while closing, or once the field is
// gone. An unchanged name closes the dialog without asking the service.
void NameOverlay::okPressed() {
    if (nameRequestBusy || m_closing || m_accepted || !m_field) return;
    core::playSound(core::Sound::tipped1, fxOn());
    const std::string name = trimmedName(m_field->caption());
    if (name.empty()) return showError("eEnterName");
    if (name == currentName) {
        m_kit->removeAll();
        m_field = nullptr;
        return close();
    }
    clearError();
    // Passes the stored username rather than currentName, which is empty for a player without a
    // name where the service request takes the placeholder.
    const ScoreRequest request =
        nameChange(m_options.getString("username", std::string(noUsername)), name,
                   m_options.getString("password"));
    // Set before sending, so that answered always clears it afterwards, even if the answer came
    // during the call.
    nameRequestBusy = true;
    showChecking(true);
    // The lambda holds a bare this, so it goes through the scope's guard instead of being handed
    // over directly. The name is copied because the field may change before the answer.
    sendRequest(runtime(), request,
                scope().guard([this, name](const ScoreAnswer& a) { answered(a, name); }));
}

// Unlocks the buttons before looking at the answer, so after any error the player can try again.
void NameOverlay::answered(const ScoreAnswer& answer, const std::string& name) {
    nameRequestBusy = false;
    showChecking(false);
    if (answer.kind == ScoreAnswer::Kind::Failed) return showError("eNoConnection", true);
    // The transfer ended without an error, yet no answer file could be read. Unlike a connection
    // failure, this does not reveal Cancel.
    if (answer.kind == ScoreAnswer::Kind::NoFile) return showError("eNameGeneralError");
    switch (readNameChange(answer.body)) {
    case NameChangeAnswer::Registered: {
        // The record as the file holds it now, so that what others saved meanwhile stays.
        m_options = core::loadData(runtime().files(), core::optionsFileName).value_or(m_options);
        m_options.set("username", name);
        // The hash is derived from the name, so both are set before the one save and never reach
        // the file out of step.
        m_options.set("usernameHash", signature({name}));
        core::saveData(runtime().files(), m_options, core::optionsFileName);
        currentName = name;
        // Blocks OK and Cancel during the 500 ms in which the green check is shown.
        m_accepted = true;
        if (Image* check = m_check.get()) check->isVisible = true;
        scope().after(500, [this] {
            m_kit->removeAll();
            m_field = nullptr;
            close();
        });
        return;
    }
    case NameChangeAnswer::Taken:
        // Cancel is not revealed here, so a player coming from a match is expected to pick another
        // name.
        return showError("eNameInUse");
    case NameChangeAnswer::Unreadable:
        return showError("eNoConnection", true);
    }
}

// Keeps the key as a bare pointer for state(), so callers must pass a string that outlives the
// overlay, such as a literal.
void NameOverlay::showError(const char* key, bool connectionFailure) {
    m_error = key;
    Image* box = m_errorBox.get();
    Text* text = m_errorText.get();
    if (box) {
        box->isVisible = true;
        // The box is raised before the text; the other order would put the box over the message.
        box->toFront();
    }
    if (text) {
        text->setText(core::languages::text(key, m_lang));
        text->isVisible = true;
        text->toFront();
        // A new error can arrive while the last one is still swinging, so the tilt starts again
        // from 0, goes to 3 degrees and returns.
        text->rotation = 0;
        scope().to(*text, {.rotation = 3, .timeMs = 100, .onComplete = [this] {
                               if (Text* t = m_errorText.get())
                                   scope().to(*t, {.rotation = 0, .timeMs = 100});
                           }});
    }
    if (connectionFailure && fromMatch()) {
        if (Image* cancel = m_cancel.get()) cancel->isVisible = true;
        if (Image* ok = m_ok.get()) ok->x = kButtonDx;
    }
}

// Leaves the buttons alone: a Cancel revealed by a connection failure stays available for later
// attempts.
void NameOverlay::clearError() {
    m_error = nullptr;
    if (Image* box = m_errorBox.get()) box->isVisible = false;
    if (Text* text = m_errorText.get()) text->isVisible = false;
}

void NameOverlay::showChecking(bool on) {
    if (Text* t = m_checkingText.get()) t->isVisible = on;
    if (on)
        m_ball->start();
    else
        m_ball->stop();
}

// Has no effect while a request is out, so the dialog cannot be left before the service's answer
// is handled.
void NameOverlay::cancelPressed() {
    if (nameRequestBusy || m_closing || m_accepted) return;
    Image* cancel = m_cancel.get();
    if (!cancel || !cancel->isVisible) return;
    core::playSound(core::Sound::tipped1, fxOn());
    m_kit->removeAll();
    m_field = nullptr;
    close();
}

// The flag makes a second call harmless and stays set, which also keeps OK and Cancel dead during
// the fade.
void NameOverlay::close() {
    if (m_closing) return;
    m_closing = true;
    runtime().scenes().hideOverlay(Transition::fade(400));
}

void NameOverlay::willHide() {
    if (Group* d = m_dialog.get()) core::shrinkAway(scope(), *d);
}

// The parent is found by interface; one that does not implement the expected interface is simply
// not told.
void NameOverlay::didHide() {
    if (fromMatch()) {
        if (auto* match = dynamic_cast<GameOverReturn*>(parentScene()))
            match->nameToGameOverScreen();
    } else if (auto* menu = dynamic_cast<TitleParent*>(parentScene())) {
        menu->toTitleScreen();
    }
}

// Covers endings that did not pass through OK or Cancel, where the kit's widgets are still
// present.
void NameOverlay::destroy() {
    if (m_kit) m_kit->removeAll();
    m_field = nullptr;
}

platform::Json NameOverlay::state() const {
    platform::Json s = platform::Json::object();
    s.set("callingFunction", callingFunction);
    s.set("currentName", currentName);
    s.set("nameRequestBusy", nameRequestBusy);
    s.set("caption", m_field ? platform::Json(m_field->caption()) : platform::Json());
    s.set("keyboardShown", m_kit && m_kit->isKeyboardShown());
    // Pages are reported from 1, with 0 for a hidden keyboard: page index 1, the digits, reads as
    // 2.
    s.set("keyboardPage", m_kit && m_kit->isKeyboardShown() ? m_kit->keyboardPage() + 1 : 0);
    s.set("error", m_error ? platform::Json(m_error) : platform::Json());
    s.set("checking", m_ball && m_ball->isRocking());
    s.set("accepted", m_accepted);
    const Image* cancel = m_cancel.get();
    s.set("cancelShown", cancel && cancel->isVisible);
    const Text* hint = m_hint.get();
    s.set("hintShown", hint && hint->isVisible);
    return s;
}

}  // namespace online
