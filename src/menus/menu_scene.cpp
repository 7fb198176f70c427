/*
 * Runs the title menu: it builds the picture, the buttons and the folding settings column from the
 * saved options, then answers touches by opening overlays, starting a match or going to the shop.
 * Presses on play, gear, shop and the overlay buttons count only while m_menuInputEnabled is set
 * and no level grid is shown. Opening an overlay shuts that input, and the two actions registered
 * in the constructor reload the options and open it again. An update found under a standing
 * overlay waits for the same return. Delays and tweens run in the scene's scope, and display
 * objects are looked up through refs at each use.
 */
#include "menus/menu_scene.h"

#include "build_settings.h"
#include "core/languages.h"
#include "core/level_grid.h"
#include "core/options.h"
#include "core/skins.h"
#include "core/sounds.h"
#include "menus/menu_decor.h"
#include "menus/menu_layout.h"
#include "menus/update_check.h"
#include "platform/numbers.h"
#include "platform/runtime.h"

namespace menus {

using namespace platform;
using core::Sound;

namespace {

// kGoMs must stay above kExitMs: the scene changes 100 ms after the exit tweens have ended.
constexpr double kColumnMs = 300, kGridCloseMs = 500, kExitMs = 1000, kGoMs = 1100;
constexpr double kSwapMs = 250, kDialectMs = 800, kPulseEveryMs = 4000, kPulseMs = 300;
constexpr double kColumnStep = 60;
constexpr const char* kLanguages[] = {"en", "de", "vie"};

// With no object nothing runs, and that includes `done`; a caller cannot count on the callback
// when the ref is empty.
void fade(Scope& scope, DisplayObject* obj, double to, double ms, std::function<void()> done = {}) {
    if (obj) scope.to(*obj, {.alpha = to, .timeMs = ms, .onComplete = std::move(done)});
}

}  // namespace

MenuScene::MenuScene() {
    actions().add("toTitleScreen", [this](const Params&) { return Value(toTitleScreen()); });
    actions().add("toTitleScreenFromLanguageSelector", [this](const Params&) {
        toTitleScreenFromLanguageSelector();
        return Value();
    });
}
MenuScene::~MenuScene() = default;

void MenuScene::create(const Params&) {
    Runtime& rt = runtime();
    m_update = std::make_unique<UpdateCheck>(scope());
    // The options come first because buildElements reads m_lang and m_top. With no record to load,
    // an empty one is used and the language falls back to "en".
    m_options = core::loadData(rt.files(), core::optionsFileName).value_or(core::OptionsRecord{});
    m_lang = m_options.getString("language", "en");
    m_top = rt.stage().originY();

    buildElements();
    // The dialect picture pops in between 400 and 1200 ms, well before the first pulse at 4000 ms,
    // so the two do not pull at its scale together.
    if (m_lang == "vie")
        if (Image* d = m_dialect.get()) {
            d->alpha = 1;
            d->setScale(0.01);
            scope().to(*d, {.xScale = 1.0,
                            .yScale = 1.0,
                            .timeMs = kDialectMs,
                            .delayMs = 400,
                            .easing = Easing::OutBack});
        }
    startPulse();

    // Older records are brought up to date; the seasonal skin by the player's local date.
    core::migrateOptions(m_options, rt.localDate().month, rt.files());
    m_snow = std::make_unique<MenuSnow>(scope());
    // The skin is read after the migration, which may have changed it.
    if (core::isWinterSkin(m_options.getString("playerSkin"))) m_snow->start();

    const double games = m_options.getNumber("totalNoOfGames");
    // The answer is not awaited: "rated" is saved as "true" before the overlay opens, so this
    // record does not ask again.
    if (games >= 3 && m_options.getString("rated") == "false") {
        m_options.set("rated", "true");
        save();
        // This overlay does not go through openOverlay, so the two flags are set by hand. Without
        // them the buttons beneath would react, and a found update could open on top.
        m_overlayOpen = true;
        m_menuInputEnabled = false;
        rt.scenes().showOverlay("rate", Transition::fade(400));
    }
    if (Image* ns = m_noSound.get()) ns->isVisible = m_options.getString("fxOn") == "false";
    // The hint gets the shop button's centre as buildElements places it: x 40, and 40 below the
    // screen's top edge.
    if (shopHintDue(m_options.getString("shopVisited") == "true", games,
                    m_options.getNumber("coins")))
        m_hint = std::make_unique<ShopHint>(view(), scope(), 40, 40);
    core::playTitleMusic(fxOn());
    // Started last, so that its callback already finds m_overlayOpen set if the rating overlay
    // came up. Once the notice has been shown the record says "true" and later visits skip the
    // check.
    if (m_options.getString("updateChecked") == "false") m_update->start([this] { updateFound(); });
}

void MenuScene::buildElements() {
    Group& v = view();
    Image& bg = v.newImage("title.png");
    bg.setPosition(kCx, kCy);
    bg.setTouchHandler([this](const TouchEvent& e) {
        if (e.phase == TouchEvent::Phase::Began) lookAt(e.x, e.y);
        // A touch that ends over the background rather than over a button is passed on, so the
        // button set hears of that end too.
        if (e.phase == TouchEvent::Phase::Ended || e.phase == TouchEvent::Phase::Cancelled)
            m_buttons.touchEnded();
        return true;
    });
    m_background = bg.ref<Image>();
    Image& ball = v.newImage("title-ball.png");
    ball.setPosition(kCx, 320);
    m_ball = ball.ref<Image>();

    Group& striker = v.newGroup();
    m_strikerGroup = striker.ref<Group>();
    Image& guy = striker.newImage(m_lang == "vie" ? "title-guy-austria.png" : "title-guy.png");
    guy.setPosition(kCx, 370);
    m_striker = guy.ref<Image>();
    Image& eyeL = striker.newImage("guy-eye.png");
    // At rest the eyes sit between the places lookAt sends them to: the left at 447 between 442
    // and 451, the right at 518 between 514 and 523.
    eyeL.setPosition(kCx - 33, 173);
    Image& eyeR = striker.newImage("guy-eye.png");
    eyeR.setPosition(kCx + 38, 173);
    m_eyeL = eyeL.ref<Image>();
    m_eyeR = eyeR.ref<Image>();

    Image& title = v.newImage("title-name.png");
    title.setPosition(kCx, 95);
    m_title = title.ref<Image>();
    Image& dialect = v.newImage("title-name_vie.png");
    dialect.setPosition(kCx, 135);
    // The picture is built for every language and only made clear, so that swapStriker can bring
    // it in later without building it.
    dialect.alpha = m_lang == "vie" ? 1 : 0;
    m_dialect = dialect.ref<Image>();

    m_play = makePlayButton(m_lang == "vie").ref<Group>();
    buildColumn();
    m_gear = m_buttons
                 .add(v, {.image = "button-gear.png",
                          .pressedImage = "button-gear-over.png",
                          .width = 62,
                          .height = 62,
                          .x = kW - 40,
                          .y = m_top + 40,
                          .onAct = [this] { gearPressed(); }})
                 .ref<Group>();
    m_ranking = m_buttons
                    .add(v, {.image = "button-highscore.png",
                             .pressedImage = "button-highscore-over.png",
                             .width = 62,
                             .height = 62,
                             .x = kW - 112,
                             .y = m_top + 40,
                             .acts = PushButtonDef::Acts::OnPress,
                             .onAct =
                                 [this] {
                                     openOverlay("worldscore", Transition::none(),
                                                 {{"callingFunction", "menu"}});
                                 }})
                    .ref<Group>();
    m_shop = m_buttons
                 .add(v, {.image = "button-buy.png",
                          .width = 62,
                          .height = 62,
                          .x = 40,
                          .y = m_top + 40,
                          .acts = PushButtonDef::Acts::OnPress,
                          .onAct = [this] { shopPressed(); }})
                 .ref<Group>();
    // The corner buttons hang from the screen origin, so a resized screen takes them along.
    for (Group* corner : {m_gear.get(), m_ranking.get(), m_shop.get()})
        corner->holdToScreen(ScreenHold::HangFromTop, 40);
}

// Called on creation and again by swapStriker. The caller stores the ref in m_play and removes any
// older button, since this only adds one.
Group& MenuScene::makePlayButton(bool austria) {
    return m_buttons.add(
        view(), {.image = austria ? "button-play-austria.png" : "button-play.png",
                 .pressedImage = austria ? "button-play-over-austria.png" : "button-play-over.png",
                 .width = 128,
                 .height = 136,
                 .x = kCx + 5,
                 .y = 425,
                 .onAct = [this] { playPressed(); }});
}

void MenuScene::buildColumn() {
    Group& v = view();
    struct ColumnButton {
        const char* image;
        const char* pressed;
        std::function<void()> act;
    };
    // The order is fixed: the index gives the slot in the unfolded column, and the code below adds
    // the mute sign to entry 1 and the flags to entry 2.
    const ColumnButton buttons[] = {
        {"button-name.png", "button-name-over.png",
         [this] {
             openOverlay("name", Transition::fade(400), {{"callingFunction", "menu"}});
         }},
        {"button-sound.png", "", [this] { soundPressed(); }},
        {"button-language-empty.png", "",
         [this] { openOverlay("languageselector", Transition::fade(400)); }},
        {"button-info.png", "button-info-over.png",
         [this] { openOverlay("info", Transition::fade(400)); }},
    };
    for (int i = 0; i < 4; ++i) {
        Group& g = m_buttons.add(v, {.image = buttons[i].image,
                                     .pressedImage = buttons[i].pressed,
                                     .width = 62,
                                     .height = 62,
                                     .x = kW - 40,
                                     .y = -3000,  // parked while the column is folded
                                     .onAct = buttons[i].act});
        m_column[i] = g.ref<Group>();
    }
    // The sign is a child of the button's group, so it travels with the button when the column
    // folds; only its visibility changes.
    Image& noSound = m_column[1]->newImage("button-nosound.png");
    noSound.width = noSound.height = 62;
    m_noSound = noSound.ref<Image>();
    // All three flags lie on top of each other in the button, and showLanguageFlag leaves one
    // visible.
    for (int i = 0; i < 3; ++i) {
        Image& flag = m_column[2]->newImage(core::langImage("button-language", kLanguages[i]));
        flag.width = flag.height = 62;
        m_flags[i] = flag.ref<Image>();
    }
    showLanguageFlag();
}

void MenuScene::showLanguageFlag() {
    // By the image the code names, so a code that is none of ours shows English, as the texts do.
    const std::string shown = core::langImage("button-language", m_lang);
    for (int i = 0; i < 3; ++i)
        if (Image* f = m_flags[i].get()) f->isVisible = f->file() == shown;
}

void MenuScene::startPulse() {
    // Any earlier timer goes first, so a second call cannot leave two pulses running side by side.
    m_pulse.cancel();
    m_pulse =
        scope().start({.delayMs = kPulseEveryMs, .iterations = 0, .action = [this] {
                           // Each beat grows the picture to 1.15 in 300 ms and shrinks it back in
                           // another 300, which leaves 3400 ms of rest in every 4000. The ref is
                           // read again at both stages because the picture may have gone in
                           // between.
                           Image* d = m_dialect.get();
                           if (!d) return;
                           scope().to(*d, {.xScale = 1.15,
                                           .yScale = 1.15,
                                           .timeMs = kPulseMs,
                                           .easing = Easing::OutExpo,
                                           .onComplete = [this] {
                                               if (Image* l = m_dialect.get())
                                                   scope().to(*l, {.xScale = 1.0,
                                                                   .yScale = 1.0,
                                                                   .timeMs = kPulseMs,
                                                                   .easing = Easing::OutExpo});
                                           }});
                       }});
}

void MenuScene::lookAt(double x, double y) {
    // A touch at (700, 300) sends the eyes to x 451 and 523 and y 173. One at (480, 160), between
    // the eyes, gives 451 and 514 and y 168, so they squint inwards.
    const EyeTargets t = eyeTargets(x, y);
    for (auto [eye, ex] : {std::pair{m_eyeL.get(), t.leftX}, std::pair{m_eyeR.get(), t.rightX}})
        if (eye) scope().to(*eye, {.x = ex, .y = t.y, .timeMs = 100});
}

void MenuScene::playPressed() {
    if (!m_menuInputEnabled || m_levelGridShown) return;
    // The update check stops here, so that its notice cannot come up over the level grid or the
    // exit animation.
    m_update->cancel();
    // The grid appears only when there is more than one level to choose from; otherwise the match
    // starts directly. While the grid stands, m_levelGridShown does the blocking and
    // m_menuInputEnabled stays true.
    if (m_options.getNumber("maxLevel") > 1) {
        core::playSound(Sound::tipped1, fxOn());
        showLevelGrid();
        return;
    }
    m_menuInputEnabled = false;
    startMatch(std::nullopt);
}

void MenuScene::startMatch(std::optional<int> startLevel) {
    core::fadeOutMusic();
    Params params{{"mode", "arcade"},
                  {"santa", core::isWinterSkin(m_options.getString("playerSkin"))},
                  {"fadeDuration", 1500},
                  {"lang", m_lang}};
    // Without a chosen level the key is left out altogether, so the receiver can tell the two
    // cases apart.
    if (startLevel) params["startLevel"] = *startLevel;
    core::playSound(Sound::whistleStartLong, fxOn());
    exitAnimation();
    // The parameters are captured by value because this function has long returned when the scene
    // changes, 1100 ms later.
    scope().after(kGoMs, [this, params] {
        runtime().scenes().gotoScene("start_level1", Transition::none(), params);
    });
}

void MenuScene::exitAnimation() {
    TweenService& tw = runtime().tweens();
    const TweenDef like{.timeMs = kExitMs, .easing = Easing::InBack};
    // Takes only the target values from each caller and puts in the shared time and easing, so
    // everything leaves in step over 1000 ms. Empty refs are skipped.
    auto to = [&](DisplayObject* obj, TweenDef d) {
        if (!obj) return;
        d.timeMs = like.timeMs;
        d.easing = like.easing;
        scope().to(*obj, std::move(d));
    };
    to(m_background.get(), {.alpha = 0.0});
    to(m_strikerGroup.get(), {.y = kH + 400});
    to(m_play.get(), {.y = kH + 400});
    to(m_ball.get(), {.xScale = 0.5, .yScale = 0.5, .rotation = 300.0, .alpha = 0.0});
    for (DisplayObject* o : {static_cast<DisplayObject*>(m_title.get()),
                             static_cast<DisplayObject*>(m_dialect.get())}) {
        // A pop-in or pulse may still be running on these two; it is cancelled so that it does not
        // play on during the exit.
        if (o) tw.cancelObject(*o);
        to(o, {.y = kH / 2, .alpha = 0.0});
    }
    to(m_shop.get(), {.x = -300.0});
    // The hint gets the same timing, so the highlight leaves together with the shop button it lies
    // on.
    if (m_hint) m_hint->leave(like);
    to(m_gear.get(), {.x = kW + 300});
    to(m_ranking.get(), {.x = kW + 300});
    for (auto& c : m_column) to(c.get(), {.x = kW + 300});
}

void MenuScene::showLevelGrid() {
    // Set before the grid is built; from here on the menu's gated buttons ignore presses until
    // closeLevelGrid's delay has run out.
    m_levelGridShown = true;
    m_grid = std::make_unique<core::LevelGrid>(
        view(), scope(),
        core::LevelGridDef{.lang = m_lang,
                           .maxLevel =
                               platform::clampedInt(m_options.getNumber("maxLevel"), 0, 66, 0),
                           .onLevel = [this](int n) { chooseLevel(n); },
                           .onClose = [this] { closeLevelGrid(); }});
}

void MenuScene::chooseLevel(int n) {
    if (m_levelGridBusy) return;
    // Not cleared again on this path, because the scene is about to leave. A second cell or the
    // close button touched meanwhile therefore does nothing.
    m_levelGridBusy = true;
    m_grid->leaveFor(n);
    startMatch(n);
}

void MenuScene::closeLevelGrid() {
    if (m_levelGridBusy) return;
    core::playSound(Sound::tipped1, fxOn());
    m_levelGridBusy = true;
    m_grid.reset();
    // Both flags stay set for another 500 ms after the grid has closed, so a quick second tap does
    // not reach the buttons behind it.
    scope().after(kGridCloseMs, [this] { m_levelGridShown = m_levelGridBusy = false; });
}

void MenuScene::gearPressed() {
    if (!m_menuInputEnabled || m_levelGridShown) return;
    core::playSound(Sound::tipped1, fxOn());
    // Shut for the 300 ms of the movement, so that a second press cannot turn the column round
    // halfway. The timer below opens it again.
    m_menuInputEnabled = false;
    const bool unfold = !m_settingsOpen;
    m_settingsOpen = unfold;
    // The column slides out from the gear's own place and back into it, so the gear has to lie in
    // front to cover the buttons there.
    if (Group* gear = m_gear.get()) gear->toFront();
    for (int i = 0; i < 4; ++i) {
        Group* c = m_column[i].get();
        if (!c) continue;
        // A tween left on the button would fight the new one over y.
        runtime().tweens().cancelObject(*c);
        c->holdToScreen(ScreenHold::None);  // the tween moves it now
        // From the screen origin of now: the screen may have changed size since the menu came.
        const double top = runtime().stage().originY();
        // While folded the buttons are parked at -3000, so they are first put at the gear's
        // height. From there they go to 100, 160, 220 and 280 below the top edge.
        if (unfold) c->y = top + 40;
        const double y = unfold ? top + 100 + kColumnStep * i : top + 40;
        scope().to(*c, {.y = y, .timeMs = kColumnMs, .easing = Easing::OutExpo});
    }
    scope().after(kColumnMs, [this, unfold] {
        m_menuInputEnabled = true;
        // Once at rest, the buttons are tied to the screen's top again, at the offsets the tween
        // brought them to, so they follow a change of size.
        if (unfold)
            for (int i = 0; i < 4; ++i)
                if (Group* g = m_column[i].get())
                    g->holdToScreen(ScreenHold::HangFromTop, 100 + kColumnStep * i);
        if (!unfold)
            for (auto& c : m_column)
                if (Group* g = c.get()) {
                    // The fold's last step would land after this in the same frame.
                    runtime().tweens().cancelObject(*g);
                    // Back to the parking place buildColumn uses. It holds because the tie to the
                    // screen was dropped before the tween and is renewed only on unfolding.
                    g->y = -3000;
                }
    });
}

void MenuScene::soundPressed() {
    if (fxOn() == "true" && !m_levelGridShown) {
        if (Image* ns = m_noSound.get()) ns->isVisible = true;
        m_options.set("fxOn", "false");
        core::stopMusic();
    } else {
        if (Image* ns = m_noSound.get()) ns->isVisible = false;
        // Set before the sounds, which get the literal "true" to match. Switching on is heard at
        // once as a click and the title music; switching off makes no click.
        m_options.set("fxOn", "true");
        core::playSound(Sound::tipped1, "true");
        core::playTitleMusic("true");
    }
    save();
}

void MenuScene::openOverlay(const char* name, Transition t, Params params) {
    if (!m_menuInputEnabled || m_levelGridShown) return;
    core::playSound(Sound::tipped1, fxOn());
    runtime().scenes().showOverlay(name, t, std::move(params));
    // Both flags stay this way until toTitleScreen or toTitleScreenFromLanguageSelector runs. An
    // overlay that closes without calling one of them would leave these buttons dead.
    m_overlayOpen = true;
    m_menuInputEnabled = false;
}

void MenuScene::shopPressed() {
    if (!m_menuInputEnabled || m_levelGridShown) return;
    // The scene goes between frames: another finger in this frame must find the buttons shut.
    m_menuInputEnabled = false;
    core::playSound(Sound::tipped1, fxOn());
    runtime().scenes().gotoScene("buy", Transition::none());
}

bool MenuScene::toTitleScreen() {
    // The overlay may have written to the record, so it is read again. If loading fails, the copy
    // in memory is kept.
    m_options = core::loadData(runtime().files(), core::optionsFileName).value_or(m_options);
    m_lang = m_options.getString("language", "en");
    m_menuInputEnabled = true;
    m_overlayOpen = false;
    // Comes after m_overlayOpen is cleared, because the overlay the notice was waiting for is now
    // done.
    if (m_updateWaiting) showUpdate();
    return true;
}

void MenuScene::toTitleScreenFromLanguageSelector() {
    m_options = core::loadData(runtime().files(), core::optionsFileName).value_or(m_options);
    const std::string old = m_lang;
    m_lang = m_options.getString("language", "en");
    if (m_lang != old) {
        showLanguageFlag();
        const bool toVie = m_lang == "vie";
        // The striker and play button change only on the way into or out of "vie": from "en" to
        // "de" just the flag changes, while "de" to "vie" or "vie" to "en" swaps the pictures too.
        if (toVie || old == "vie") swapStriker(toVie);
    }
    m_overlayOpen = false;
    // Input comes back after 400 ms. The old play button's fade-out takes 250 ms, so by then the
    // new one is normally in place.
    scope().after(400, [this] { m_menuInputEnabled = true; });
    if (m_updateWaiting) showUpdate();
}

void MenuScene::swapStriker(bool austria) {
    Scope& sc = scope();
    fade(sc, m_eyeL.get(), 0, kSwapMs);
    fade(sc, m_eyeR.get(), 0, kSwapMs);
    fade(sc, m_play.get(), 0, kSwapMs);
    // The four fades take the same 250 ms, but only this one carries the follow-up, so the
    // exchange happens once. The new pictures then fade in over another 250 ms.
    fade(sc, m_striker.get(), 0, kSwapMs, [this, austria] {
        Group* group = m_strikerGroup.get();
        if (!group) return;
        Scope& t = scope();
        if (Image* old = m_striker.get()) old->removeSelf();
        Image& guy = group->newImage(austria ? "title-guy-austria.png" : "title-guy.png");
        guy.setPosition(kCx, 370);
        m_striker = guy.ref<Image>();
        // The new striker picture is added above the eyes in the group and would cover them, so
        // they are brought forward again.
        for (auto* eye : {m_eyeL.get(), m_eyeR.get()})
            if (eye) eye->toFront();
        t.from(guy, {.alpha = 0.0, .timeMs = kSwapMs});
        fade(t, m_eyeL.get(), 1, kSwapMs);
        fade(t, m_eyeR.get(), 1, kSwapMs);
        // Same place, size and handler; only the pictures change.
        if (Group* oldPlay = m_play.get()) oldPlay->removeSelf();
        Group& play = makePlayButton(austria);
        m_play = play.ref<Group>();
        // Runs from clear to the alpha the button was built with, so no end value is given; the
        // same holds for the striker above.
        t.from(play, {.alpha = 0.0, .timeMs = kSwapMs});
    });

    // The pulse must stop before the picture is resized, or a beat could break into the change.
    // Only the branch that shows the dialect starts it again.
    m_pulse.cancel();
    Image* d = m_dialect.get();
    if (!d) return;
    runtime().tweens().cancelObject(*d);
    if (austria) {
        // Both values are set outright, because an earlier swap may have left the picture at scale
        // 0 and clear.
        d->alpha = 1;
        d->setScale(0.01);
        sc.to(*d, {.xScale = 1.0, .yScale = 1.0, .timeMs = kDialectMs, .easing = Easing::OutBack});
        startPulse();
    } else {
        // The cancelled tween may have stopped at any size, so the picture is put at full size
        // before it shrinks away.
        d->alpha = 1;
        d->setScale(1);
        sc.to(*d, {.xScale = 0.0,
                   .yScale = 0.0,
                   .alpha = 0.0,
                   .timeMs = kDialectMs,
                   .easing = Easing::OutExpo});
    }
}

void MenuScene::updateFound() {
    // One overlay at a time: the notice waits for the one standing to close.
    if (m_overlayOpen || runtime().scenes().isOverlayShown()) {
        m_updateWaiting = true;
        return;
    }
    showUpdate();
}

void MenuScene::showUpdate() {
    m_updateWaiting = false;
    // Marked and saved before the overlay opens, so the notice counts as given however the player
    // leaves it.
    m_options.set("updateChecked", "true");
    save();
    core::playSound(Sound::tipped1, fxOn());
    runtime().scenes().showOverlay("update", Transition::fade(400));
}

void MenuScene::save() {
    // Writes the whole record, not single fields. Every change has to be saved at once, since both
    // return actions replace m_options with the file's contents. They reload before any further
    // save, so what an overlay wrote is not overwritten with older values.
    core::saveData(runtime().files(), m_options, core::optionsFileName);
}

std::string MenuScene::fxOn() const {
    // The setting is kept as text and passed on as stored; callers compare it with "true" or
    // "false" and do not treat it as a bool.
    return m_options.getString("fxOn");
}

void MenuScene::destroy() {
    // The rest goes with the scope, which closes next.
    m_update->cancel();
}

Json MenuScene::state() const {
    Json s = Json::object();
    s.set("lang", m_lang);
    s.set("menuInputEnabled", m_menuInputEnabled);
    s.set("settingsOpen", m_settingsOpen);
    s.set("levelGridShown", m_levelGridShown);
    s.set("levelGridBusy", m_levelGridBusy);
    s.set("installedVersion", settings::installedVersion);
    // The helpers are tested for null because they are made in create or later: the hint only when
    // it is due, the grid only once it has been opened. A missing one reports false or 0.
    s.set("updatePending", m_update && m_update->isPending());
    s.set("updateWaiting", m_updateWaiting);
    s.set("shopHint", m_hint != nullptr);
    s.set("snow", m_snow && m_snow->isRunning());
    s.set("snowParticles", static_cast<double>(m_snow ? m_snow->particleCount() : 0));
    s.set("gridActive", static_cast<double>(m_grid ? m_grid->activeCount() : 0));
    Json eyes = Json::array();
    // The left eye comes first, then the right; an eye that has gone is reported at (0, 0), so the
    // list keeps two entries.
    for (const auto* eye : {m_eyeL.get(), m_eyeR.get()}) {
        Json e = Json::object();
        e.set("x", eye ? eye->x : 0);
        e.set("y", eye ? eye->y : 0);
        eyes.push(e);
    }
    s.set("eyes", eyes);
    return s;
}

}  // namespace menus
