/*
 * Queues requests for scene changes and applies them from update(), one transition at a time. An
 * animated change leaves a Running record that step() fades further on each update and finish()
 * closes; an instant one is finished within its own apply call. Requests made from scene callbacks
 * join the same queue and wait their turn. Each scene gets its own view group and scope before
 * create() runs, and destroyScene() takes them down after destroy().
 */
#include "scene.h"

#include <algorithm>
#include <deque>
#include <iostream>
#include <optional>
#include <utility>

#include "clock.h"
#include "display.h"
#include "runtime.h"
#include "scope.h"

namespace platform {

Scene::Scene() = default;

Scene::~Scene() = default;

void SceneActions::add(const std::string& name, Action action) {
    m_actions[name] = std::move(action);
}

std::vector<std::string> SceneActions::names() const {
    std::vector<std::string> n;
    for (const auto& [name, action] : m_actions) n.push_back(name);
    return n;
}

Value Scene::call(const std::string& method, const Params& args) {
    auto it = m_actions.m_actions.find(method);
    if (it == m_actions.m_actions.end()) throw UnknownMethod(m_name, method);
    return it->second(args);
}

namespace {

bool isAnimated(const Transition& t) {
    return t.effect != Transition::Effect::None && t.ms > 0;
}

}  // namespace

struct SceneManager::Impl {
    struct Request {
        enum class Kind { Goto, Prepare, Remove, ShowOverlay, HideOverlay };
        Kind kind;
        std::string name;
        Transition transition;
        Params params;
    };

    /// The change in progress. Requests wait while one exists.
    struct Running {
        enum class Kind { Goto, ShowOverlay, HideOverlay };
        Kind kind;
        Transition transition;
        double startedAt = 0;
        std::unique_ptr<Scene> leaving;         // goto: the scene that is left
        std::unique_ptr<Scene> leavingOverlay;  // goto: its overlay, destroyed with it
    };

    Runtime& rt;
    // Declared before overlayLayer, so its group is made first: members are initialised in order
    // of declaration, and swapping the two would swap the order in which the root gets its layers.
    Group* sceneLayer;
    Group* overlayLayer;
    std::map<std::string, SceneFactory> factories;
    std::unique_ptr<Scene> current;
    std::unique_ptr<Scene> overlay;
    // Scenes whose create() has already run but whose view is hidden, by name, until a goto takes
    // them or a remove destroys them.
    std::map<std::string, std::unique_ptr<Scene>> prepared;
    std::deque<Request> queue;
    std::optional<Running> running;

    explicit Impl(Runtime& r)
        : rt(r), sceneLayer(&r.stage().root().newGroup()),
          overlayLayer(&r.stage().root().newGroup()) {
        sceneLayer->name = "scenes";
        overlayLayer->name = "overlays";
    }

    double now() const { return rt.now(); }

    // Sets name, runtime, parent, view and scope before create(), which may rely on them. Returns
    // null when no factory is registered or the factory gives nothing; the callers then stop
    // there.
    std::unique_ptr<Scene> make(const std::string& name, const Params& params, Scene* parent,
                                Group& layer) {
        auto it = factories.find(name);
        std::unique_ptr<Scene> s = it == factories.end() ? nullptr : it->second();
        if (!s) {
            std::cerr << "unknown scene: " << name << "\n";
            return nullptr;
        }
        s->m_name = name;
        s->m_runtime = &rt;
        s->m_parent = parent;
        s->m_view = &layer.newGroup();
        s->m_view->name = name;
        s->m_scope = std::make_unique<Scope>(rt);
        s->create(params);
        return s;
    }

    /// Calls destroy, closes the scene's scope, then drops the view with everything in it.
    static void destroyScene(std::unique_ptr<Scene> s) {
        if (!s) return;
        s->destroy();
        // Killed before the scope closes, so references taken through its token already fail
        // during the rest of the teardown.
        s->m_life.kill();
        s->m_scope->close();
        s->m_view->removeSelf();
    }

    void apply(Request& r) {
        switch (r.kind) {
        case Request::Kind::Goto:
            return applyGoto(r);
        case Request::Kind::Prepare:
            return applyPrepare(r);
        case Request::Kind::Remove:
            return applyRemove(r);
        case Request::Kind::ShowOverlay:
            return applyShowOverlay(r);
        case Request::Kind::HideOverlay:
            return applyHideOverlay(r);
        }
    }

    // Takes over a prepared scene if there is one; this request's parameters are then unused,
    // since create() ran at preparation. Otherwise a goto to the current scene's own name builds a
    // second instance, and the old one lives until finish().
    void applyGoto(Request& r) {
        std::unique_ptr<Scene> next;
        if (auto it = prepared.find(r.name); it != prepared.end()) {
            next = std::move(it->second);
            prepared.erase(it);
        } else {
            next = make(r.name, r.params, nullptr, *sceneLayer);
        }
        if (!next) return;
        // The old scene and its overlay move into the record, so overlay() is null from here on
        // while step() can still fade both.
        Running run{Running::Kind::Goto, r.transition, now(), std::move(current),
                    std::move(overlay)};
        current = std::move(next);
        Group& view = current->view();
        view.isVisible = true;
        view.toFront();
        view.alpha = isAnimated(r.transition) ? 0 : 1;
        running = std::move(run);
        current->willShow();
        if (running->leaving) running->leaving->willHide();
        if (!isAnimated(r.transition)) finish();
    }

    // Skips a name that is already prepared or current. It starts no transition, so the next
    // request in the queue is applied in the same update.
    void applyPrepare(Request& r) {
        if (prepared.count(r.name) || (current && current->name() == r.name)) return;
        auto s = make(r.name, r.params, nullptr, *sceneLayer);
        if (!s) return;
        s->view().isVisible = false;
        s->view().toBack();
        prepared[r.name] = std::move(s);
    }

    void applyRemove(Request& r) {
        if (auto it = prepared.find(r.name); it != prepared.end()) {
            auto s = std::move(it->second);
            prepared.erase(it);
            destroyScene(std::move(s));
        } else if (overlay && overlay->name() == r.name) {
            destroyScene(std::move(overlay));
        }
        // The current scene goes when it is left.
    }

    void applyShowOverlay(Request& r) {
        if (!current) return;
        // One overlay at a time: an overlay still shown gives way without callbacks.
        destroyScene(std::move(overlay));
        // The overlay is handed the current scene as its parent, which is why finish() and clear()
        // destroy an overlay before the scene beneath it.
        overlay = make(r.name, r.params, current.get(), *overlayLayer);
        if (!overlay) return;
        overlay->view().alpha = isAnimated(r.transition) ? 0 : 1;
        running = Running{Running::Kind::ShowOverlay, r.transition, now(), nullptr, nullptr};
        overlay->willShow();
        if (!isAnimated(r.transition)) finish();
    }

    // The overlay stays in place until finish(), so it can fade, and modalLayer() keeps touches on
    // its layer meanwhile.
    void applyHideOverlay(Request& r) {
        if (!overlay) return;
        running = Running{Running::Kind::HideOverlay, r.transition, now(), nullptr, nullptr};
        overlay->willHide();
        if (!isAnimated(r.transition)) finish();
    }

    /// Sets the views' opacity for the running transition; finishes it at its end.
    void step() {
        Running& r = *running;
        const double ms = r.transition.ms, elapsed = now() - r.startedAt;
        // Frame steps add up in floating point, so an elapsed time a hair short of ms counts as
        // the end rather than costing one more frame.
        const double p = elapsed + kTimeSlackMs >= ms ? 1.0 : std::max(elapsed / ms, 0.0);
        switch (r.kind) {
        case Running::Kind::Goto: {
            const bool cross = r.transition.effect == Transition::Effect::CrossFade;
            // Without a cross-fade the old scene goes in the first half and the new one comes in
            // the second. Of 400 ms, at 100 ms p is 0.25, out 0.5 and in 0; at 300 ms p is 0.75,
            // out 0 and in 0.5. A cross-fade at 100 ms gives 0.75 and 0.25.
            const double out = cross ? 1 - p : std::max(0.0, 1 - 2 * p);
            const double in = cross ? p : std::max(0.0, 2 * p - 1);
            if (r.leaving) r.leaving->view().alpha = out;
            if (r.leavingOverlay) r.leavingOverlay->view().alpha = out;
            if (current) current->view().alpha = in;
            break;
        }
        case Running::Kind::ShowOverlay:
            if (overlay) overlay->view().alpha = p;
            break;
        case Running::Kind::HideOverlay:
            if (overlay) overlay->view().alpha = 1 - p;
            break;
        }
        // finish() resets the optional that r refers to, so r must not be used after this.
        if (p >= 1) finish();
    }

    /// Jumps the running transition to its end.
    void complete() {
        // Backdates the start by the whole duration, so that step() arrives at p = 1 and finishes.
        // A transition must be running.
        Running& r = *running;
        r.startedAt = now() - r.transition.ms;
        step();
    }

    /// Ends the running transition with its closing callbacks. Requests these make are queued
    /// and applied once it has ended.
    void finish() {
        // Taken out before the callbacks run, so isTransitioning() is already false inside them.
        Running r = std::move(*running);
        running.reset();
        switch (r.kind) {
        case Running::Kind::Goto:
            if (r.leaving) r.leaving->didHide();
            destroyScene(std::move(r.leavingOverlay));
            destroyScene(std::move(r.leaving));
            if (current) {
                current->view().alpha = 1;
                current->didShow();
            }
            break;
        case Running::Kind::ShowOverlay:
            if (overlay) {
                overlay->view().alpha = 1;
                overlay->didShow();
            }
            break;
        case Running::Kind::HideOverlay:
            if (auto gone = std::move(overlay)) {
                // No longer shown: the call on the scene beneath may show the next overlay.
                gone->view().alpha = 0;
                gone->didHide();
                destroyScene(std::move(gone));
            }
            break;
        }
    }

    // Tears everything down through destroy() alone, without the hide callbacks. The pair being
    // left goes first, then the overlay, the current scene and the prepared ones.
    void clear() {
        queue.clear();
        if (running) {
            Running r = std::move(*running);
            running.reset();
            destroyScene(std::move(r.leavingOverlay));
            destroyScene(std::move(r.leaving));
        }
        destroyScene(std::move(overlay));
        destroyScene(std::move(current));
        // Each scene leaves the map before its destroy() runs, and the loop starts again from the
        // front, so no iterator is held across a handler.
        while (!prepared.empty()) {
            auto s = std::move(prepared.begin()->second);
            prepared.erase(prepared.begin());
            destroyScene(std::move(s));
        }
        queue.clear();  // whatever the destroy handlers asked for
    }
};

SceneManager::SceneManager(Runtime& rt) : m(std::make_unique<Impl>(rt)) {}

SceneManager::~SceneManager() {
    clear();
}

void SceneManager::registerScene(const std::string& name, SceneFactory factory) {
    m->factories[name] = std::move(factory);
}

bool SceneManager::isRegistered(const std::string& name) const {
    return m->factories.count(name) != 0;
}

namespace {

bool known(const SceneManager& sm, const std::string& name) {
    if (sm.isRegistered(name)) return true;
    std::cerr << "unknown scene: " << name << "\n";
    return false;
}

}  // namespace

void SceneManager::gotoScene(const std::string& name, Transition t, Params params) {
    if (known(*this, name))
        m->queue.push_back({Impl::Request::Kind::Goto, name, t, std::move(params)});
}

void SceneManager::prepareScene(const std::string& name, Params params) {
    if (known(*this, name))
        m->queue.push_back({Impl::Request::Kind::Prepare, name, {}, std::move(params)});
}

// The name is not checked: applyRemove() does nothing when it matches neither a prepared scene nor
// the overlay.
void SceneManager::removeScene(const std::string& name) {
    m->queue.push_back({Impl::Request::Kind::Remove, name, {}, {}});
}

void SceneManager::showOverlay(const std::string& name, Transition t, Params params) {
    if (known(*this, name))
        m->queue.push_back({Impl::Request::Kind::ShowOverlay, name, t, std::move(params)});
}

void SceneManager::hideOverlay(Transition t) {
    m->queue.push_back({Impl::Request::Kind::HideOverlay, {}, t, {}});
}

Scene* SceneManager::current() const {
    return m->current.get();
}
Scene* SceneManager::overlay() const {
    return m->overlay.get();
}
bool SceneManager::isOverlayShown() const {
    return m->overlay != nullptr;
}
Group* SceneManager::modalLayer() const {
    // A show request still in the queue counts too. Until it is applied the layer may be empty,
    // and touches sent there reach no scene.
    const bool asked =
        m->overlay || std::any_of(m->queue.begin(), m->queue.end(), [](const Impl::Request& r) {
            return r.kind == Impl::Request::Kind::ShowOverlay;
        });
    return asked ? m->overlayLayer : nullptr;
}
std::string SceneManager::currentName() const {
    return m->current ? m->current->name() : "";
}
std::string SceneManager::overlayName() const {
    return m->overlay ? m->overlay->name() : "";
}
bool SceneManager::isTransitioning() const {
    return m->running.has_value();
}

// Applies requests until one starts an animated transition. With Prepare A, an animated Goto B and
// Remove C queued, the first two go in this call; Remove C waits for the update that ends B's
// fade.
void SceneManager::update() {
    if (m->running) m->step();
    while (!m->running && !m->queue.empty()) {
        // Moved out and popped before it is applied, because the callbacks it triggers may queue
        // more.
        Impl::Request r = std::move(m->queue.front());
        m->queue.pop_front();
        m->apply(r);
    }
}

// Each pass ends the running transition and lets update() start the next, so two queued animated
// gotos take three passes: start, end and start, end.
void SceneManager::settle() {
    // Bounded, in case scenes keep asking for transitions from their callbacks.
    for (int i = 0; i < 100 && (m->running || !m->queue.empty()); ++i) {
        if (m->running) m->complete();
        update();
    }
}

void SceneManager::clear() {
    m->clear();
}

}  // namespace platform
