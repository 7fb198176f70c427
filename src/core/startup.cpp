#include "core/startup.h"

#include "core/languages.h"
#include "core/options.h"
#include "core/sounds.h"
#include "platform/display.h"
#include "platform/runtime.h"
#include "platform/scope.h"

namespace core {

using namespace platform;

const std::array<const char*, 32> kPreloadList = {
    "title.png",
    "title-ball.png",
    "title-guy.png",
    "title-guy-austria.png",
    "title-name.png",
    "button-play.png",
    "button-play-over.png",
    "button-info.png",
    "button-info-over.png",
    "button-sound.png",
    "button-sound.png",
    "button-nosound.png",
    "button-buy.png",
    "button-buy-highlited.png",
    "title-name_vie.png",
    "bande-snow.png",
    "bande5.png",
    "gameplayscreen6.png",
    "snowfield.png",
    "fireball_medium.png",
    "fireball_bright.png",
    "smoke3.png",
    "flame5.png",
    "flame7.png",
    "bande-snow.png",
    "bande5.png",
    "goal.png",
    "buy-background.png",
    "ball.png",
    "goal33b.png",
    "arrow-red.png",
    "arrow-green.png",
};

namespace {

constexpr int kSteps = static_cast<int>(kPreloadList.size());
constexpr double kStepMs = 100;
constexpr double kHandOverMs = 1000;
constexpr double kMenuFadeMs = 500;

struct Flag {
    const char* code;
    const char* image;
    const char* label;
};
constexpr Flag kFlags[] = {
    {"en", "flag_en.png", "English"},
    {"de", "flag_de.png", "Deutsch"},
    {"vie", "flag_vie.png", "Mundart\nWienerisch"},
};

// The platform keeps the preloaded images alive for the whole run in this group.
Group& preImgs(Runtime& rt) {
    // Looks the group up by name first, so entering the scene again reuses it instead of stacking
    // up a second set of images.
    Group& root = rt.stage().root();
    for (auto* c : root.liveChildren())
        if (c->name == "preImgs") return static_cast<Group&>(*c);
    Group& g = root.newGroup();
    g.name = "preImgs";
    g.toBack();
    return g;
}

}  // namespace

int preloadPercent(int step, int steps) {
    if (steps <= 0) return 100;
    // Integer division drops the fraction: with 32 steps, step 1 gives 3, step 31 gives 96 (3100 /
    // 32) and step 32 gives 100.
    int pct = step * 100 / steps;
    return pct > 100 ? 100 : pct;
}

namespace {

// Moves the options file aside under badOptionsFileName, or the first free name after it. False
// when it could go nowhere: then it stays, and nothing may be saved over it.
bool moveAside(const Files& files) {
    if (files.rename(optionsFileName, badOptionsFileName)) return true;
    for (int n = 1; n <= kMaxBadOptionsFiles; ++n) {
        const std::string name = std::string(badOptionsFileName) + "." + std::to_string(n);
        // Only a free name: the older bad files each still hold someone's coins.
        if (!files.present(name)) return files.rename(optionsFileName, name);
    }
    return false;
}

}  // namespace

OptionsRecord prepareOptions(Files& files) {
    files.removeStaleTemporaries();
    std::optional<std::string> text = files.read(optionsFileName, kMaxOptionsBytes);
    // A file without a single pair is as good as none; what is there (unreadable, too large,
    // not a file, no pair) is moved aside first, since it may still hold the player's coins and
    // name. A file of pairs is a record, even when their values are empty.
    if (text && holdsPair(*text)) {
        OptionsRecord options = parseOptions(*text);
        // Every start, so the title menu asks for a newer version once per run.
        options.set("updateChecked", "false");
        saveData(files, options, optionsFileName);
        return options;
    }
    OptionsRecord options = defaultOptions();
    options.set("updateChecked", "false");
    if (!files.present(optionsFileName) || moveAside(files))
        saveData(files, options, optionsFileName);
    return options;
}

void loadSoundCatalogue(Runtime& rt) {
    loadSounds(rt);
}

void StartupScene::create(const Params&) {
    m_options = prepareOptions(runtime().files());
    m_lang = m_options.getString("language");
    // An empty language is the sole test, so a saved record with no language chosen brings up the
    // chooser again.
    m_firstRun = m_lang.empty();
    m_phase = m_firstRun ? Phase::Chooser : Phase::Preload;
}

void StartupScene::didShow() {
    if (m_firstRun)
        showChooser();
    else
        startPreload();
}

void StartupScene::showChooser() {
    Group& v = view();
    Image& title = v.newImage("splash_title.png");
    title.setPosition(480, 95);
    m_chooser.push_back(title.ref());
    double y = 230;
    for (const Flag& f : kFlags) {
        Image& flag = v.newImage(f.image);
        flag.setScale(0.7);
        flag.setPosition(480, y);
        // The handler runs long after this loop, so it takes its own copy of the code.
        std::string code = f.code;
        flag.setTouchHandler([this, code](const TouchEvent& e) {
            if (e.phase == TouchEvent::Phase::Began) chooseLanguage(code);
            return true;
        });
        Text& label =
            v.newText({.text = f.label, .size = 40, .boxWidth = 300, .align = Align::Left});
        label.setAnchor(0, 0.5);
        label.setPosition(565, y);
        m_chooser.push_back(flag.ref());
        m_chooser.push_back(label.ref());
        y += 105;
    }
}

void StartupScene::chooseLanguage(const std::string& code) {
    // A second touch would queue startPreload() twice and with it a double set of steps.
    if (m_flagTouched) return;
    m_flagTouched = true;
    m_lang = code;
    m_options.set("language", code);
    saveData(runtime().files(), m_options, optionsFileName);
    // `code` refers to the string inside the touched flag's handler, so it is copied and saved
    // before the flags are removed.
    for (auto& r : m_chooser)
        if (auto* o = r.get()) o->removeSelf();
    m_chooser.clear();
    scope().after(100, [this] { startPreload(); });
}

void StartupScene::startPreload() {
    m_phase = Phase::Preload;
    m_preloadStart = runtime().now();
    m_preImgs = preImgs(runtime()).ref<Group>();
    Group& v = view();
    Text& progress = v.newText({.text = languages::text("textProgress", m_lang) + " 0%",
                                .size = 40,
                                .align = Align::Center});
    progress.setPosition(480, 270);
    m_progressText = progress.ref<Text>();
    v.newImage("splash_title.png").setPosition(480, 170);
    v.newImage(langImage("splash_company", m_lang)).setPosition(480, 370);
    Image& ball = v.newImage("ball-small-splash.png");
    ball.setPosition(480, 220);
    m_ball = ball.ref<Image>();
    // The timers are queued together rather than one after another: steps 1 to 31 fall at 100 to
    // 3100 ms, step 32 at 3400, and handOver() follows at about 4400.
    for (int i = 1; i <= kSteps; ++i) {
        // The last step waits two steps longer, so the read-out rests before 100 %.
        double at = kStepMs * (i < kSteps ? i : kSteps + 2);
        scope().after(at, [this, i] { preloadStep(i); });
    }
}

void StartupScene::preloadStep(int step) {
    if (Group* g = m_preImgs.get()) {
        // The group lives for the whole run; a start-up entered again finds its images there.
        const std::string file = kPreloadList[step - 1];
        // A file listed twice is found here the second time and not loaded again, but its step
        // still counts towards the percentage.
        bool held = false;
        for (auto* c : g->liveChildren())
            if (auto* img = dynamic_cast<Image*>(c); img && img->file() == file) held = true;
        if (!held) g->newImage(file).alpha = 0;
    }
    // The sounds load before the text below is set to 100%, and the extra second leaves that
    // figure on screen before the splash goes.
    if (step == kSteps) {
        loadSoundCatalogue(runtime());
        m_soundsLoaded = true;
        scope().after(kHandOverMs, [this] { handOver(); });
    }
    m_stepsDone = step;
    if (auto* t = m_progressText.get())
        t->setText(languages::text("textProgress", m_lang) + " " +
                   std::to_string(preloadPercent(step, kSteps)) + "%");
    if (auto* b = m_ball.get()) b->rotation += 20;
}

void StartupScene::handOver() {
    m_phase = Phase::HandOver;
    // The splash goes first; the cross-fade then brings the menu in over an empty screen.
    for (auto* obj : view().liveChildren()) obj->removeSelf();
    runtime().scenes().gotoScene("menu", Transition::crossFade(kMenuFadeMs));
}

Json StartupScene::state() const {
    // Indexed by the value of Phase, so the order must match the enum.
    static const char* phases[] = {"chooser", "preload", "handover"};
    Json s = Json::object();
    s.set("phase", phases[static_cast<int>(m_phase)]);
    s.set("firstRun", m_firstRun);
    s.set("flagTouched", m_flagTouched);
    s.set("language", m_lang);
    s.set("preloadStep", m_stepsDone);
    // Null until startPreload() has run, which replaces the initial -1 with the current time.
    s.set("preloadStart", m_preloadStart < 0 ? Json() : Json(m_preloadStart));
    if (auto* t = m_progressText.get()) s.set("progress", t->text());
    return s;
}

}  // namespace core
