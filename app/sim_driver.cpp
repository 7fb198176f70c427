/*
 * Plays a script of one-line commands against the game without a window and reports its state as
 * JSON. Driver::run reads lines and passes them to execute, which splits a line, finds the command
 * in kCommands, checks the argument count and calls the handler with a Step. Handlers feed
 * touches, keys, scene changes and service answers to the runtime and the environment, and put an
 * error text in the Step when a line is bad. Frames run inside commands such as wait, tap and
 * type. The first failed line ends the run.
 */
#include "app/sim_driver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "core/loadsave.h"
#include "core/options.h"
#include "core/sounds.h"
#include "core/startup.h"
#include "game/game.h"
#include "platform/files.h"
#include "platform/headless/headless_app.h"
#include "platform/headless/recording_audio.h"
#include "platform/headless/scripted_ads.h"
#include "platform/headless/scripted_http.h"
#include "platform/numbers.h"

namespace sim {

using namespace platform;

namespace {

// A day of virtual time is far beyond any scripted run; more is a typing error, not a wait.
constexpr double kMaxWaitMs = 24.0 * 60 * 60 * 1000;
constexpr int kMaxScreenSide = 16384;

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Takes the whole string or nothing. The character filter still lets "1-2" through; strtod stops
// at the minus and the check for the end refuses it. "1e999" overflows to infinity and falls at
// isfinite.
bool parseNumber(const std::string& s, double& v) {
    // Plain decimal only: no hex, inf or nan that strtod would also take.
    if (s.empty() || s.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return *end == '\0' && std::isfinite(v);
}

// The rest of the line after the first `skip` words, as written.
std::string restAfter(const std::string& line, int skip) {
    // Walks past blanks, then past a word, skip times. For "answer /a  x y" with two blanks before
    // x and skip 2, pos stops after "/a", one blank is dropped and " x y" comes back. With nothing
    // after the last word the result is empty.
    std::size_t pos = 0;
    for (int i = 0; i < skip; ++i) {
        pos = line.find_first_not_of(" \t", pos);
        if (pos == std::string::npos) return {};
        pos = line.find_first_of(" \t", pos);
        if (pos == std::string::npos) return {};
    }
    if (pos < line.size()) ++pos;  // the one separator after the last word
    return line.substr(pos);
}

Json optionsJson(const Files& files) {
    auto rec = core::loadData(files, core::optionsFileName);
    if (!rec) return Json();
    Json o = Json::object();
    for (const auto& [k, v] : rec->values()) {
        if (std::holds_alternative<double>(v))
            o.set(k, std::get<double>(v));
        else
            o.set(k, std::get<std::string>(v));
    }
    return o;
}

Json strings(const std::vector<std::string>& v) {
    Json a = Json::array();
    for (const auto& s : v) a.push(s);
    return a;
}

// Both "back" and "backspace" give Key::Back; cmd::key tells them apart by the erases flag and by
// keyCode, which numbers them 1 and 7.
std::optional<KeyEvent::Key> keyByName(const std::string& name) {
    if (name == "back") return KeyEvent::Key::Back;
    if (name == "volumeup") return KeyEvent::Key::VolumeUp;
    if (name == "volumedown") return KeyEvent::Key::VolumeDown;
    if (name == "space") return KeyEvent::Key::Space;
    if (name == "p") return KeyEvent::Key::P;
    if (name == "enter") return KeyEvent::Key::Enter;
    if (name == "backspace") return KeyEvent::Key::Back;
    return std::nullopt;
}

// The driver's own codes for its keys (any number but 0 names a physical key), in the order of
// the names above.
int keyCode(const std::string& name) {
    static const char* const kNames[] = {"back", "volumeup", "volumedown", "space",
                                         "p",    "enter",    "backspace"};
    // The code is the place in the list plus one, which keeps 0 for names not found. Adding a name
    // in the middle would renumber those after it.
    for (std::size_t i = 0; i < std::size(kNames); ++i)
        if (name == kNames[i]) return static_cast<int>(i) + 1;
    return 0;
}

// What a physical key types as it goes down, as a keyboard's text follows its key.
const char* keyText(const std::string& name) {
    if (name == "space") return " ";
    if (name == "p") return "p";
    return nullptr;
}

}  // namespace

// The order decides the type: "12" and "1e3" become numbers, "true" a boolean, and whatever is
// left, such as "12px", stays text.
Value parseParamValue(const std::string& text) {
    double n;
    if (parseNumber(text, n)) return Value(n);
    if (text == "true") return Value(true);
    if (text == "false") return Value(false);
    return Value(text);
}

std::string unescapeBody(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char c = text[i + 1];
            if (c == 't' || c == 'n' || c == '\\') {
                out += c == 't' ? '\t' : c == 'n' ? '\n' : '\\';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

Driver::Driver(DriverOptions options) : m_options(std::move(options)) {
    // Must come before the environment is built from these options. startGame follows in the
    // constructor, so the first script line already meets a started game.
    m_options.env.serviceUrl = m_options.serviceUrl;
    m_env = std::make_unique<HeadlessEnv>(m_options.env);
    game::startGame(m_env->runtime());
}

Driver::~Driver() = default;

void Driver::runFrames(double ms) {
    const long frames = framesFor(ms);
    auto frameStart = std::chrono::steady_clock::now();
    for (long i = 0; i < frames; ++i) {
        // While a real request is out, virtual time runs no faster than real time, so the
        // game's time-outs mean what they say.
        if (m_env->http().hasPending()) {
            auto due = frameStart + std::chrono::microseconds(static_cast<long>(kFrameMs * 1000));
            std::this_thread::sleep_until(due);
        }
        // Taken after any sleep, so each wait is measured from the start of the frame before it.
        // With no request pending, nothing sleeps and frames run as fast as they can.
        frameStart = std::chrono::steady_clock::now();
        m_env->runtime().frame();
    }
}

Json Driver::dump() {
    Runtime& rt = m_env->runtime();
    SceneManager& sm = rt.scenes();
    Json d = Json::object();
    d.set("t", std::round(rt.now()));
    std::string scene = sm.currentName();
    d.set("scene", scene.empty() ? Json() : Json(scene));
    Json overlays = Json::array();
    if (sm.isOverlayShown()) overlays.push(sm.overlayName());
    d.set("overlays", overlays);
    d.set("options", optionsJson(m_env->files()));
    d.set("sounds", strings(core::soundNames(m_env->audio().takeSounds())));
    d.set("music", m_env->audio().musicState());
    d.set("requests", strings(m_env->http().takeRequests()));
    d.set("opened", strings(m_env->takeOpened()));
    d.set("ads", strings(m_env->ads().takeCalls()));
    Json state = Json::object();
    if (Scene* s = sm.current()) state.set(s->name(), s->state());
    if (Scene* o = sm.overlay()) state.set(o->name(), o->state());
    d.set("state", state);
    return d;
}

namespace {

/// One script line split into words, keeping the line for the commands that take its rest as text.
struct ScriptLine {
    std::string text;  // without a CR ending
    std::vector<std::string> words;

    // Needs at least one word; execute returns early on blank lines, before anything calls this.
    const std::string& command() const { return words[0]; }
    std::size_t argCount() const { return words.size() - 1; }
    // The Arity test in execute, or a handler's own look at argCount, must come first, because the
    // index is not checked here.
    const std::string& arg(std::size_t i) const { return words[i]; }  // from 1
};

/// What a handler works with. It returns false with `error` set for a bad line.
struct Step {
    // Holds references into execute's call, so a handler must not keep a Step.
    Driver& driver;
    const ScriptLine& line;
    std::ostream& out;
    std::string& error;
    bool& quit;

    Runtime& rt() const { return driver.env().runtime(); }
    // Returns false so that a handler can write "return s.fail(...)"; const because error is a
    // reference and the Step itself does not change.
    bool fail(std::string message) const {
        error = std::move(message);
        return false;
    }
};

/// How many arguments a command takes. Without `complaint`, a wrong count reads "NAME takes N
/// arguments" (for min == max); with it, "NAME " + complaint.
struct Arity {
    std::size_t min = 0;
    std::size_t max = std::numeric_limits<std::size_t>::max();
    const char* complaint = nullptr;

    bool fits(std::size_t n) const { return n >= min && n <= max; }
    // The built-in wording names min alone, so a command with a range, such as ad, brings its own
    // complaint.
    std::string error(std::string_view name) const {
        if (complaint) return std::string(name) + " " + complaint;
        return std::string(name) + " takes " + std::to_string(min) + " argument" +
               (min == 1 ? "" : "s");
    }
};

constexpr Arity exactly(std::size_t n) {
    return {.min = n, .max = n};
}
constexpr Arity atLeastOne(const char* complaint) {
    return {.min = 1, .complaint = complaint};
}

struct Command {
    std::string_view name;
    Arity args;
    // A plain function pointer, so the table can be constexpr; commands that differ by a phase or
    // a flag are template instances.
    bool (*run)(const Step&);
};

namespace cmd {

bool point(const Step& s, double& x, double& y) {
    if (!parseNumber(s.line.arg(1), x) || !parseNumber(s.line.arg(2), y))
        return s.fail("coordinates must be numbers");
    return true;
}

// The key=value words from the third on, into `params`.
bool keyValues(const Step& s, Params& params) {
    for (std::size_t i = 2; i < s.line.words.size(); ++i) {
        const std::string& w = s.line.words[i];
        // Splits at the first equals sign, so "a=b=c" sets a to "b=c", and "=x" has no key and is
        // refused. A key given twice keeps its last value.
        auto eq = w.find('=');
        if (eq == std::string::npos || eq == 0) return s.fail("parameter must be key=value: " + w);
        params[w.substr(0, eq)] = parseParamValue(w.substr(eq + 1));
    }
    return true;
}

bool wait(const Step& s) {
    double ms;
    if (!parseNumber(s.line.arg(1), ms) || ms < 0) return s.fail("wait needs milliseconds");
    if (ms > kMaxWaitMs) return s.fail("wait longer than 24 hours of virtual time");
    s.driver.runFrames(ms);
    return true;
}

template <TouchEvent::Phase phase> bool touch(const Step& s) {
    double x, y;
    if (!point(s, x, y)) return false;
    s.rt().deliverTouch({phase, x, y, 0});
    return true;
}

bool tap(const Step& s) {
    double x, y;
    if (!point(s, x, y)) return false;
    // The frame between the two phases lets the game see the touch down before it goes up. No
    // frame follows the release.
    s.rt().deliverTouch({TouchEvent::Phase::Began, x, y, 0});
    s.rt().frame();
    s.rt().deliverTouch({TouchEvent::Phase::Ended, x, y, 0});
    return true;
}

// `key` is both phases a frame apart; `keydown` and `keyup` one each.
template <bool down, bool up> bool key(const Step& s) {
    const std::string& name = s.line.arg(1);
    auto which = keyByName(name);
    if (!which) return s.fail("unknown key: " + name);
    const bool erases = name == "backspace";
    const int code = keyCode(name);
    if (down) {
        s.rt().deliverKey(
            {.phase = KeyEvent::Phase::Down, .key = *which, .erases = erases, .code = code});
        if (const char* text = keyText(name))
            s.rt().deliverKey({.phase = KeyEvent::Phase::Down,
                               .key = KeyEvent::Key::Text,
                               .text = text,
                               .code = code});
    }
    // Only the full press runs a frame; keydown and keyup leave time still, so a script can hold a
    // key across waits.
    if (down && up) s.rt().frame();
    if (up)
        s.rt().deliverKey(
            {.phase = KeyEvent::Phase::Up, .key = *which, .erases = erases, .code = code});
    return true;
}

bool type(const Step& s) {
    // What a physical keyboard types: the rest of the line, as it stands (blanks too).
    const std::string text = restAfter(s.line.text, 1);
    if (text.empty()) return s.fail("type needs a text");
    s.rt().deliverKey({.phase = KeyEvent::Phase::Down, .key = KeyEvent::Key::Text, .text = text});
    s.rt().frame();
    return true;
}

template <bool asOverlay> bool show(const Step& s) {
    const std::string& name = s.line.arg(1);
    Runtime& rt = s.rt();
    // Name and parameters are checked before settle, so a mistake in them leaves a running
    // transition as it was.
    if (!rt.scenes().isRegistered(name)) return s.fail("unknown scene: " + name);
    Params params;
    if (!keyValues(s, params)) return false;
    // Straight there: whatever transition runs ends first, then the scene stands before the
    // next command.
    rt.scenes().settle();
    if (!asOverlay) {
        game::gotoDirect(rt, name, params);
    } else {
        // Start-up answers no overlay's call: the screen beneath comes from a goto.
        const std::string beneath = rt.scenes().currentName();
        if (beneath.empty() || beneath == "startup")
            return s.fail("overlay needs a scene beneath it: goto one first");
        rt.scenes().showOverlay(name, platform::Transition::none(), params);
    }
    rt.scenes().settle();
    return true;
}

bool call(const Step& s) {
    Scene* scene = s.rt().scenes().current();
    if (!scene) return s.fail("no current scene");
    Params params;
    if (!keyValues(s, params)) return false;
    // Names the scene and method in the one case, passes the scene's own message on in the other;
    // any other std::exception travels up to run, which reports it against the line.
    try {
        scene->call(s.line.arg(1), params);
    } catch (const UnknownMethod&) {
        return s.fail(scene->name() + " has no method " + s.line.arg(1));
    } catch (const std::invalid_argument& e) {
        return s.fail(e.what());
    }
    return true;
}

bool answer(const Step& s) {
    // Skipping two words leaves the body with its inner blanks intact. The arity asks for one
    // argument only, so an answer with a path alone sends an empty body.
    s.driver.env().http().answer(s.line.arg(1), unescapeBody(restAfter(s.line.text, 2)));
    return true;
}

bool answerError(const Step& s) {
    s.driver.env().http().answerError(s.line.arg(1));
    return true;
}

bool answerNoFile(const Step& s) {
    s.driver.env().http().answerNoFile(s.line.arg(1));
    return true;
}

// Shared by the table and the handler, so a second word other than "error" gets the same message
// as a wrong count.
constexpr Arity kAdArity{
    .min = 1, .max = 2, .complaint = "takes an event and optionally \"error\""};

bool ad(const Step& s) {
    const bool failed = s.line.argCount() == 2;
    if (failed && s.line.arg(2) != "error") return s.fail(kAdArity.error("ad"));
    s.driver.env().ads().report(s.line.arg(1), failed);
    return true;
}

bool screen(const Step& s) {
    double sw, sh;
    if (!point(s, sw, sh)) return false;
    auto width = checkedInt(sw, 1, kMaxScreenSide), height = checkedInt(sh, 1, kMaxScreenSide);
    if (!width || !height) return s.fail("screen size out of range");
    s.driver.env().app().setScreenSize(*width, *height);
    return true;
}

bool dump(const Step& s) {
    // Flushed line by line, so a program reading through a pipe gets each answer before it sends
    // its next command.
    s.out << s.driver.dump().dump() << '\n' << std::flush;
    return true;
}

bool objects(const Step& s) {
    Json o = Json::object();
    o.set("objects", s.driver.env().app().objects());
    s.out << o.dump() << '\n' << std::flush;
    return true;
}

bool shot(const Step& s) {
    // Takes the rest of the line, so a file name may hold blanks.
    const std::string file = restAfter(s.line.text, 1);
    if (!s.driver.env().app().shot(file)) return s.fail("cannot write " + file);
    return true;
}

bool quit(const Step& s) {
    s.quit = true;
    return true;
}

}  // namespace cmd

using Phase = TouchEvent::Phase;

// Every command of the script language, with the arguments it takes and what it does.
constexpr Command kCommands[] = {
    {"wait", exactly(1), cmd::wait},
    {"down", exactly(2), cmd::touch<Phase::Began>},
    {"move", exactly(2), cmd::touch<Phase::Moved>},
    {"up", exactly(2), cmd::touch<Phase::Ended>},
    {"tap", exactly(2), cmd::tap},
    {"key", exactly(1), cmd::key<true, true>},
    {"keydown", exactly(1), cmd::key<true, false>},
    {"keyup", exactly(1), cmd::key<false, true>},
    {"type", {}, cmd::type},
    {"goto", atLeastOne("needs a scene"), cmd::show<false>},
    {"overlay", atLeastOne("needs a scene"), cmd::show<true>},
    {"call", atLeastOne("needs a method"), cmd::call},
    {"answer", atLeastOne("needs a path and a body"), cmd::answer},
    {"answer-error", exactly(1), cmd::answerError},
    {"answer-nofile", exactly(1), cmd::answerNoFile},
    {"ad", cmd::kAdArity, cmd::ad},
    {"screen", exactly(2), cmd::screen},
    {"dump", exactly(0), cmd::dump},
    {"objects", exactly(0), cmd::objects},
    {"shot", atLeastOne("needs a file"), cmd::shot},
    {"quit", {}, cmd::quit},
};

}  // namespace

bool Driver::execute(const std::string& raw, std::ostream& out, std::string& error, bool& quit) {
    ScriptLine line{.text = raw};
    // getline removes only the line feed, so a file with CRLF endings leaves a CR that would
    // otherwise end up in text taken by restAfter.
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    line.words = words(line.text);
    if (line.words.empty() || line.command()[0] == '#') return true;
    const auto* command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                       [&](const Command& c) { return c.name == line.command(); });
    if (command == std::end(kCommands)) {
        error = "unknown command: " + line.command();
        return false;
    }
    if (!command->args.fits(line.argCount())) {
        error = command->args.error(command->name);
        return false;
    }
    return command->run(Step{*this, line, out, error, quit});
}

int Driver::run(std::istream& script, std::ostream& out) {
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        // Counts blank lines and comments too, so the number in an error matches the script as an
        // editor shows it.
        ++number;
        std::string error;
        bool quit = false;
        bool ok = false;
        try {
            // When execute throws, ok keeps its false, so both kinds of failure reach the same
            // report below.
            ok = execute(line, out, error, quit);
        } catch (const std::exception& e) {
            // A state the script drove the game into that the game cannot handle: the line's
            // fault to report, not a reason to abort the driver.
            error = e.what();
        }
        if (!ok) {
            std::cerr << "kelvarro-sim: line " << number << ": " << error << '\n';
            return 2;
        }
        if (quit) break;
    }
    return 0;
}

}  // namespace sim
