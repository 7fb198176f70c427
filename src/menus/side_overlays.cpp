/*
 * Builds the title menu's four overlays and acts on what the player taps in them.
 * FramedOverlay::create sets up the dimmed panel and then calls the subclass's build(), whose
 * answering buttons end in close(); once the fade is over, didHide() gives control back to the
 * menu. LanguageSelector follows the same path on its own, with choose() in place of close(), and
 * it alone writes the options to disk. The flags m_answered and m_languageChosen let just the
 * first answer through.
 */
#include "menus/side_overlays.h"

#include "core/languages.h"
#include "core/options.h"
#include "core/overlay_parts.h"
#include "core/sounds.h"
#include "menus/menu_layout.h"
#include "menus/store_pages.h"
#include "platform/runtime.h"

namespace menus {

using namespace platform;

namespace {

constexpr double kHideMs = 400;

}  // namespace

// The order matters: build() picks its images by m_lang and adds them through content(), so both
// the options and m_content must be set before it runs. The panel goes in first, so whatever
// build() adds lies on top of it.
void FramedOverlay::create(const Params&) {
    m_options = core::loadOptions(runtime().files());
    m_lang = m_options.getString("language", "en");
    core::dimScreen(scope(), view());
    Group& g = view().newGroup();
    g.setPosition(kCx, kCy);
    m_content = g.ref<Group>();
    g.newImage(panelImage()).setPosition(0, 0);
    build();
}

Image& FramedOverlay::button(const std::string& file, double x, double y,
                             std::function<void()> act) {
    Image& img = content().newImage(file);
    img.setPosition(x, y);
    // Touches that do nothing still return true. Whether the overlay ends is left to `act`: one
    // that doesn't call close() leaves m_answered false, so its button can be tapped again.
    img.setTouchHandler([this, act = std::move(act)](const TouchEvent& e) {
        if (e.phase != TouchEvent::Phase::Began || m_answered) return true;
        core::playSound(core::Sound::tipped1, m_options.getString("fxOn"));
        act();
        return true;
    });
    return img;
}

void FramedOverlay::close() {
    if (m_answered) return;
    m_answered = true;
    runtime().scenes().hideOverlay(Transition::fade(kHideMs));
}

// The menu is reached through its interface, so a parent scene that doesn't implement
// SideOverlayParent gets no call.
void FramedOverlay::didHide() {
    if (auto* menu = dynamic_cast<SideOverlayParent*>(parentScene())) menu->toTitleScreen();
}

Json FramedOverlay::state() const {
    Json s = Json::object();
    s.set("lang", m_lang);
    s.set("answered", m_answered);
    return s;
}

void InfoOverlay::build() {
    Group& g = content();
    g.newImage(core::langImage("info-title", lang())).setPosition(0, -187);
    const char* key = isAndroid(runtime()) ? "infoScreen" : "infoScreenIOS";
    Text& credits = g.newText({.text = core::languages::text(key, lang()),
                               .size = 30,
                               .boxWidth = 350,
                               .align = Align::Center,
                               .color = Color::hex("#404040")});
    credits.setPosition(0, -20);
    button("button-ok.png", 110, 175, [this] { close(); });
    // The site opens as often as asked; the credits stay until OK.
    button(core::langImage("button-visitws", lang()), -74, 175,
           [this] { openMakerSite(runtime()); });
    // The start values must be in place before the tween begins: the group grows from 0.8 to full
    // size in one second, overshooting a little before it settles.
    g.setScale(0.8);
    g.alpha = 0;
    scope().to(
        g,
        {.xScale = 1.0, .yScale = 1.0, .alpha = 1.0, .timeMs = 1000, .easing = Easing::OutElastic});
}

void InfoOverlay::willHide() {
    Group& g = content();
    // OK can be tapped while the opening tween still runs; without the cancel, both it and the
    // shrinking would drive the group's scale.
    runtime().tweens().cancelObject(g);
    core::shrinkAway(scope(), g);
}

void RateOverlay::build() {
    Group& g = content();
    g.newImage(core::langImage("rate-title", lang())).setPosition(0, -133);
    g.newImage(core::langImage("rate-description", lang())).setPosition(0, -39);
    button(core::langImage("button-thanks", lang()), 91, 125, [this] {
        // Read before close(), which sets m_answered and would turn this into false.
        m_openStore = !m_answered;
        close();
    });
    button(core::langImage("button-nope", lang()), -91, 125, [this] { close(); });
}

void RateOverlay::didHide() {
    // The store opens once the prompt has gone; `rated` was set by the menu before it came.
    if (m_openStore) openRatingPage(runtime());
    // The base call hands control back to the menu, so an override must keep it.
    FramedOverlay::didHide();
}

void UpdateOverlay::build() {
    Group& g = content();
    g.newImage(core::langImage("update-title", lang())).setPosition(0, -133);
    g.newImage(core::langImage("update-description", lang())).setPosition(0, -8);
    button(core::langImage("button-nah", lang()), -92, 124, [this] { close(); });
    // Unlike the rate prompt, the page is requested at once, before the fade starts.
    button(core::langImage("button-go", lang()), 92, 124, [this] {
        openUpdatePage(runtime());
        close();
    });
}

void LanguageSelector::create(const Params&) {
    m_options = core::loadOptions(runtime().files());
    Group& v = view();
    scope().to(core::blackScreen(v, 0), {.alpha = 1.0, .timeMs = 500});
    Image& logo = v.newImage("splash_title.png");
    logo.setPosition(kCx, 55);
    m_items.push_back(logo.ref());
    struct Flag {
        const char* image;
        double y;
        const char* label;
        const char* code;
    };
    static constexpr Flag kFlags[] = {{"flag_en.png", kCy - 130, "English", "en"},
                                      {"flag_de.png", kCy, "Deutsch", "de"},
                                      {"flag_vie.png", kCy + 130, "Mundart\nWienerisch", "vie"}};
    for (const Flag& f : kFlags) {
        Image& flag = v.newImage(f.image);
        flag.setScale(0.7);
        flag.setPosition(kCx, f.y);
        flag.setTouchHandler([this, code = std::string(f.code)](const TouchEvent& e) {
            if (e.phase == TouchEvent::Phase::Began) choose(code);
            return true;
        });
        // The label's box of 300 is centred at cx + 300, so it starts clear of the flag.
        Text& label =
            v.newText({.text = f.label, .size = 40, .boxWidth = 300, .align = Align::Left});
        // With that centre the box runs from kCx + 150 to kCx + 450.
        label.setPosition(kCx + 300, f.y);
        m_items.push_back(flag.ref());
        m_items.push_back(label.ref());
    }
}

// The choice is saved before the overlay hides, so it is on file when the menu is called back.
// `code` belongs to the touch handler of a flag that is removed further down, so it is used before
// the removal. Logo, flags and labels vanish at once, while the black screen stays for the fade.
void LanguageSelector::choose(const std::string& code) {
    if (m_languageChosen) return;
    m_languageChosen = true;
    m_options.set("language", code);
    core::saveData(runtime().files(), m_options, core::optionsFileName);
    for (auto& item : m_items)
        if (DisplayObject* o = item.get()) o->removeSelf();
    m_items.clear();
    runtime().scenes().hideOverlay(Transition::fade(kHideMs));
}

void LanguageSelector::didHide() {
    if (auto* menu = dynamic_cast<SideOverlayParent*>(parentScene()))
        menu->toTitleScreenFromLanguageSelector();
}

Json LanguageSelector::state() const {
    Json s = Json::object();
    s.set("languageChosen", m_languageChosen);
    return s;
}

// The factories make a new object for each showing, so flags such as m_answered start out false
// again.
void registerSideOverlays(SceneManager& scenes) {
    scenes.registerScene("info", [] { return std::make_unique<InfoOverlay>(); });
    scenes.registerScene("languageselector", [] { return std::make_unique<LanguageSelector>(); });
    scenes.registerScene("rate", [] { return std::make_unique<RateOverlay>(); });
    scenes.registerScene("update", [] { return std::make_unique<UpdateOverlay>(); });
}

}  // namespace menus
