#include "app/sim_driver.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>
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

bool parseNumber(const std::string& s, double& v) {
    // Plain decimal only: no hex, inf or nan that strtod would also take.
    if (s.empty() || s.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return *end == '\0' && std::isfinite(v);
}

// The rest of the line after the first `skip` words, as written.
std::string restAfter(const std::string& line, int skip) {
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

std::optional<KeyEvent::Key> keyByName(const std::string& name) {
    if (name == "back") return KeyEvent::Key::Back;
    if (name == "volumeup") return KeyEvent::Key::VolumeUp;
    if (name == "volumedown") return KeyEvent::Key::VolumeDown;
    if (name == "space") return KeyEvent::Key::Space;
    if (name == "p") return KeyEvent::Key::P;
    if (name == "backspace") return KeyEvent::Key::Back;
    return std::nullopt;
}

}  // namespace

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

bool Driver::execute(const std::string& raw, std::ostream& out, std::string& error, bool& quit) {
    std::string line = raw;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto w = words(line);
    if (w.empty() || w[0][0] == '#') return true;
    const std::string& cmd = w[0];
    Runtime& rt = m_env->runtime();
    auto needArgs = [&](std::size_t n) {
        if (w.size() - 1 == n) return true;
        error = cmd + " takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s");
        return false;
    };
    auto point = [&](double& x, double& y) {
        if (!needArgs(2)) return false;
        if (!parseNumber(w[1], x) || !parseNumber(w[2], y)) {
            error = "coordinates must be numbers";
            return false;
        }
        return true;
    };
    auto keyValues = [&](Params& params) {
        for (std::size_t i = 2; i < w.size(); ++i) {
            auto eq = w[i].find('=');
            if (eq == std::string::npos || eq == 0) {
                error = "parameter must be key=value: " + w[i];
                return false;
            }
            params[w[i].substr(0, eq)] = parseParamValue(w[i].substr(eq + 1));
        }
        return true;
    };
    auto touch = [&](TouchEvent::Phase phase, double x, double y) {
        rt.deliverTouch({phase, x, y, 0});
    };

    if (cmd == "wait") {
        double ms;
        if (!needArgs(1)) return false;
        if (!parseNumber(w[1], ms) || ms < 0) {
            error = "wait needs milliseconds";
            return false;
        }
        if (ms > kMaxWaitMs) {
            error = "wait longer than 24 hours of virtual time";
            return false;
        }
        runFrames(ms);
    } else if (cmd == "down" || cmd == "move" || cmd == "up" || cmd == "tap") {
        double x, y;
        if (!point(x, y)) return false;
        if (cmd == "down") touch(TouchEvent::Phase::Began, x, y);
        if (cmd == "move") touch(TouchEvent::Phase::Moved, x, y);
        if (cmd == "up") touch(TouchEvent::Phase::Ended, x, y);
        if (cmd == "tap") {
            touch(TouchEvent::Phase::Began, x, y);
            rt.frame();
            touch(TouchEvent::Phase::Ended, x, y);
        }
    } else if (cmd == "key" || cmd == "keydown" || cmd == "keyup") {
        if (!needArgs(1)) return false;
        auto key = keyByName(w[1]);
        if (!key) {
            error = "unknown key: " + w[1];
            return false;
        }
        const bool erases = w[1] == "backspace";
        if (cmd != "keyup")
            rt.deliverKey({.phase = KeyEvent::Phase::Down, .key = *key, .erases = erases});
        if (cmd == "key") rt.frame();
        if (cmd != "keydown")
            rt.deliverKey({.phase = KeyEvent::Phase::Up, .key = *key, .erases = erases});
    } else if (cmd == "type") {
        // What a physical keyboard types: the rest of the line, as it stands.
        const std::size_t at = line.find("type") + 4;
        std::string text = at < line.size() ? line.substr(at + 1) : "";
        if (text.empty()) {
            error = "type needs a text";
            return false;
        }
        rt.deliverKey({.phase = KeyEvent::Phase::Down, .key = KeyEvent::Key::Text, .text = text});
        rt.frame();
    } else if (cmd == "goto" || cmd == "overlay") {
        if (w.size() < 2) {
            error = cmd + " needs a scene";
            return false;
        }
        if (!rt.scenes().isRegistered(w[1])) {
            error = "unknown scene: " + w[1];
            return false;
        }
        Params params;
        if (!keyValues(params)) return false;
        // Straight there: whatever transition runs ends first, then the scene stands before the
        // next command.
        rt.scenes().settle();
        if (cmd == "goto") {
            game::gotoDirect(rt, w[1], params);
        } else {
            // Start-up answers no overlay's call: the screen beneath comes from a goto.
            const std::string beneath = rt.scenes().currentName();
            if (beneath.empty() || beneath == "startup") {
                error = "overlay needs a scene beneath it: goto one first";
                return false;
            }
            rt.scenes().showOverlay(w[1], platform::Transition::none(), params);
        }
        rt.scenes().settle();
    } else if (cmd == "call") {
        if (w.size() < 2) {
            error = "call needs a method";
            return false;
        }
        Scene* scene = rt.scenes().current();
        if (!scene) {
            error = "no current scene";
            return false;
        }
        Params params;
        if (!keyValues(params)) return false;
        try {
            scene->call(w[1], params);
        } catch (const UnknownMethod&) {
            error = scene->name() + " has no method " + w[1];
            return false;
        }
    } else if (cmd == "answer") {
        if (w.size() < 2) {
            error = "answer needs a path and a body";
            return false;
        }
        m_env->http().answer(w[1], unescapeBody(restAfter(line, 2)));
    } else if (cmd == "answer-error" || cmd == "answer-nofile") {
        if (!needArgs(1)) return false;
        if (cmd == "answer-error")
            m_env->http().answerError(w[1]);
        else
            m_env->http().answerNoFile(w[1]);
    } else if (cmd == "ad") {
        if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && w[2] != "error")) {
            error = "ad takes an event and optionally \"error\"";
            return false;
        }
        m_env->ads().report(w[1], w.size() == 3);
    } else if (cmd == "screen") {
        double sw, sh;
        if (!point(sw, sh)) return false;
        auto width = checkedInt(sw, 1, kMaxScreenSide), height = checkedInt(sh, 1, kMaxScreenSide);
        if (!width || !height) {
            error = "screen size out of range";
            return false;
        }
        m_env->app().setScreenSize(*width, *height);
    } else if (cmd == "dump") {
        if (!needArgs(0)) return false;
        out << dump().dump() << '\n' << std::flush;
    } else if (cmd == "objects") {
        if (!needArgs(0)) return false;
        Json o = Json::object();
        o.set("objects", m_env->app().objects());
        out << o.dump() << '\n' << std::flush;
    } else if (cmd == "shot") {
        if (w.size() < 2) {
            error = "shot needs a file";
            return false;
        }
        std::string file = restAfter(line, 1);
        if (!m_env->app().shot(file)) {
            error = "cannot write " + file;
            return false;
        }
    } else if (cmd == "quit") {
        quit = true;
    } else {
        error = "unknown command: " + cmd;
        return false;
    }
    return true;
}

int Driver::run(std::istream& script, std::ostream& out) {
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        ++number;
        std::string error;
        bool quit = false;
        if (!execute(line, out, error, quit)) {
            std::cerr << "kelvarro-sim: line " << number << ": " << error << '\n';
            return 2;
        }
        if (quit) break;
    }
    return 0;
}

}  // namespace sim
