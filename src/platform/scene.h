#pragma once
// Scenes (full screens, one current) and modal overlays over them, with named transitions.
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "json.h"
#include "ref.h"
#include "value.h"

namespace platform {

class Group;
class Runtime;
class Scope;

/// A call to a method the scene does not have: a slip in the caller, never the player's doing.
class UnknownMethod : public std::logic_error {
public:
    UnknownMethod(const std::string& scene, const std::string& method)
        : std::logic_error("scene " + scene + " has no method " + method) {}
};

/// A screen's actions by name: the headless driver's `call` vocabulary. Screens reach each other
/// through typed interfaces, never through these names.
class SceneActions {
public:
    using Action = std::function<Value(const Params&)>;
    /// Adds `name`, or replaces the action of that name.
    void add(const std::string& name, Action action);
    /// Every name, in order.
    std::vector<std::string> names() const;

private:
    friend class Scene;
    std::map<std::string, Action> m_actions;
};

struct Transition {
    enum class Effect { None, Fade, CrossFade };
    Effect effect = Effect::None;
    double ms = 0;
    static Transition none() { return {}; }
    static Transition fade(double ms) { return {Effect::Fade, ms}; }
    static Transition crossFade(double ms) { return {Effect::CrossFade, ms}; }
};

/// A screen module. The manager owns it from creation to destruction; its view group holds all
/// that it draws and is removed with it. Whatever it registers with the engine goes through its
/// scope(), which the manager closes right after destroy(): from then on none of the scene's
/// callbacks runs and its ref() fails, while its memory lives on until the manager frees it.
class Scene {
public:
    Scene();
    virtual ~Scene();

    /// Called once after the view exists, with the parameter record of the request.
    virtual void create(const Params& params) { (void)params; }
    virtual void willShow() {}
    virtual void didShow() {}
    virtual void willHide() {}
    virtual void didHide() {}
    /// Called just before the scene and its view are freed.
    virtual void destroy() {}

    /// Runs the named action with its arguments (the driver's `call`); a name the screen has not
    /// registered throws UnknownMethod.
    Value call(const std::string& method, const Params& args);
    /// The names `call` answers.
    std::vector<std::string> actionNames() const { return m_actions.names(); }

    /// The screen's own state for the driver's dump.
    virtual Json state() const { return Json::object(); }

    const std::string& name() const { return m_name; }
    Group& view() const { return *m_view; }
    Runtime& runtime() const { return *m_runtime; }
    /// The scene's registrations; open from just before create() until just after destroy().
    Scope& scope() const { return *m_scope; }
    /// Fails once the scene is destroyed: for answers that may arrive after it (HTTP, ads).
    template <class T = Scene> Ref<T> ref() {
        return Ref<T>(static_cast<T*>(this), m_life.token());
    }
    /// For an overlay: the scene it was shown over; nullptr for a scene.
    Scene* parentScene() const { return m_parent; }
    bool isOverlay() const { return m_parent != nullptr; }

protected:
    /// Where a screen registers its named actions, usually in its constructor. They belong to the
    /// screen and may capture it.
    SceneActions& actions() { return m_actions; }

private:
    friend class SceneManager;
    std::string m_name;
    Group* m_view = nullptr;
    Runtime* m_runtime = nullptr;
    Scene* m_parent = nullptr;
    std::unique_ptr<Scope> m_scope;
    SceneActions m_actions;
    Lifetime m_life;
};

using SceneFactory = std::function<std::unique_ptr<Scene>()>;

/// Requests are queued and applied between frames, in order; a request made while a transition
/// runs waits until that transition has ended, so no change is ever half done.
///
/// Going to a scene: the new scene is created (unless prepared), gets willShow, the old one
/// willHide; after the transition the old one gets didHide and is destroyed (a scene that is left
/// is always removed), the new one didShow. Cross-fade fades the old view out while the new fades
/// in; fade fades the old out over the first half and the new in over the second half. An overlay
/// still shown when its scene is left fades with it and is destroyed with it: destroy only, no
/// hide callbacks, no call on the scene. From the start of the transition the new scene is the
/// current one. Going to the current scene's own name leaves it and builds a new one.
///
/// Views: the stage's root holds a layer of scene views and above it a layer of overlay views.
/// Transitions set the views' opacity on the loop's clock, untouched by the tween service.
/// Unknown names are reported on stderr ("unknown scene: NAME") and the request is dropped.
class SceneManager {
public:
    explicit SceneManager(Runtime& rt);
    ~SceneManager();

    void registerScene(const std::string& name, SceneFactory factory);
    bool isRegistered(const std::string& name) const;

    void gotoScene(const std::string& name, Transition t, Params params = {});
    /// Creates the scene with its parameters, hidden, so that a later gotoScene shows it (that
    /// goto's parameters are not used). Ignored when the scene exists already.
    void prepareScene(const std::string& name, Params params = {});
    /// Destroys a prepared or hidden scene, or an overlay of that name. The current scene is
    /// removed when it is left.
    void removeScene(const std::string& name);
    /// Shows an overlay over the current scene: create, willShow, the fade in, didShow. The scene
    /// beneath stays current and gets no callbacks. An overlay still shown gives way to the new
    /// one without callbacks (destroy only).
    void showOverlay(const std::string& name, Transition t, Params params = {});
    /// Hides the overlay: willHide, the fade out, didHide (where an overlay calls back on the
    /// scene beneath), then it is destroyed. From didHide on it no longer counts as shown, so the
    /// call may show the next overlay or go to another scene.
    void hideOverlay(Transition t);

    Scene* current() const;
    Scene* overlay() const;
    bool isOverlayShown() const;
    /// The layer of overlay views while an overlay is asked for, shown or hiding: from the
    /// request on, every touch goes there and never to the scene beneath, even while the
    /// overlay's view is still fading in (or not made yet). nullptr when no overlay is about.
    Group* modalLayer() const;
    /// Names of the current scene and overlay; empty when none.
    std::string currentName() const;
    std::string overlayName() const;
    bool isTransitioning() const;

    /// Applies queued requests and advances running transitions. Called by the loop once a frame.
    void update();
    /// Ends running transitions at once and applies queued requests until none is left, so a
    /// change asked for next takes effect at once (the driver's `goto`).
    void settle();
    /// Destroys every scene and overlay at once, without hide callbacks, and drops queued
    /// requests (at shutdown).
    void clear();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace platform
