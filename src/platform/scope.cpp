/*
 * Keeps a list of cancel steps for one owner, so that closing the scope undoes what is still
 * registered. The public methods first check that the scope is open, then register with a service
 * and pass `add` a step that undoes it, often with a test of whether it still lasts. The list sits
 * in a shared `State` that registrations and posted tasks reach through weak pointers, so a handle
 * that outlives the scope finds nothing and does nothing. An entry leaves by `cancel()`, by a
 * posted task running, by the tidy-up in `add`, or by `close()`.
 */
#include "scope.h"

#include <algorithm>
#include <utility>

#include "contact_router.h"
#include "physics.h"
#include "runtime.h"

namespace platform {

namespace scope_detail {

struct Entry {
    std::uint64_t id = 0;
    std::function<void()> cancel;
    std::function<bool()> live;  // unset: lives until cancelled or closed
};

struct State {
    bool open = true;
    std::uint64_t nextId = 1;
    // Kept sorted because ids only grow and entries are appended; the binary search in `find`
    // depends on it, so never insert in the middle or reuse an id.
    std::vector<Entry> entries;  // by id, which grows with each registration
    std::size_t pruneAt = 32;

    std::vector<Entry>::iterator find(std::uint64_t id) {
        auto it = std::lower_bound(entries.begin(), entries.end(), id,
                                   [](const Entry& e, std::uint64_t v) { return e.id < v; });
        return it != entries.end() && it->id == id ? it : entries.end();
    }
    /// Removes the entry and hands back its cancel step; empty for an unknown id.
    std::function<void()> take(std::uint64_t id) {
        auto it = find(id);
        if (it == entries.end()) return nullptr;
        // Moved out before the erase, which destroys the entry; the caller runs it once the list
        // is whole again.
        std::function<void()> cancel = std::move(it->cancel);
        entries.erase(it);
        return cancel;
    }
};

}  // namespace scope_detail

using scope_detail::State;

// The source is left with id 0, which no entry has since ids start at 1, and with an empty state
// pointer, so cancelling it does nothing.
Registration::Registration(Registration&& other) noexcept
    : m_state(std::move(other.m_state)), m_id(std::exchange(other.m_id, 0)) {}

Registration& Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        // Whatever this registration referred to before is not cancelled; its entry stays with the
        // scope.
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void Registration::cancel() {
    auto state = m_state.lock();
    // Let go of first, so a second call, even from within the cancel step, returns at once. The
    // local `state` keeps the list alive meanwhile.
    m_state.reset();
    if (!state || !state->open) return;
    // Taken out first: the cancel step may register or cancel other entries.
    if (auto cancel = state->take(m_id)) cancel();
}

bool Registration::isActive() const {
    auto state = m_state.lock();
    if (!state || !state->open) return false;
    auto it = state->find(m_id);
    return it != state->entries.end() && (!it->live || it->live());
}

Scope::Scope(Runtime& runtime)
    : m_runtime(runtime), m_runtimeRef(runtime.ref()), m_state(std::make_shared<State>()) {}

Scope::~Scope() {
    close();
}

bool Scope::isOpen() const {
    return m_state->open;
}

std::size_t Scope::size() const {
    return static_cast<std::size_t>(
        std::count_if(m_state->entries.begin(), m_state->entries.end(),
                      [](const scope_detail::Entry& e) { return !e.live || e.live(); }));
}

std::size_t Scope::held() const {
    return m_state->entries.size();
}

void Scope::close() {
    State& s = *m_state;
    if (!s.open) return;
    // Set before any cancel step runs: a step that tries to register is refused, and one that
    // cancels another registration returns early, so this loop alone empties the list.
    s.open = false;
    m_life.kill();
    const bool servicesAlive = static_cast<bool>(m_runtimeRef);
    while (!s.entries.empty()) {
        std::function<void()> cancel = std::move(s.entries.back().cancel);
        // Popped before its step runs, so a step never sees its own entry. With the runtime gone
        // the entries are still popped, but their steps are not called.
        s.entries.pop_back();
        if (servicesAlive && cancel) cancel();
    }
}

Registration Scope::add(std::function<void()> cancel, std::function<bool()> live) {
    State& s = *m_state;
    // Entries that ended by themselves are dropped now and then, so the list stays as long as
    // what is really held.
    if (s.entries.size() >= s.pruneAt) {
        // Erasing keeps the order by id and runs no cancel step. If 40 of 64 entries are still
        // live, the next tidy-up comes at 80; with 10 left it comes at 32.
        std::erase_if(s.entries, [](const scope_detail::Entry& e) { return e.live && !e.live(); });
        s.pruneAt = std::max<std::size_t>(32, 2 * s.entries.size());
    }
    const std::uint64_t id = s.nextId++;
    s.entries.push_back({id, std::move(cancel), std::move(live)});
    return Registration(m_state, id);
}

ScopedTimer Scope::start(TimerDef def) {
    if (!isOpen()) return {};
    TimerService& timers = m_runtime.timers();
    const TimerHandle h = timers.start(std::move(def));
    Registration r =
        add([&timers, h] { timers.cancel(h); }, [&timers, h] { return timers.isPending(h); });
    return ScopedTimer(std::move(r), h);
}

ScopedTween Scope::hold(TweenHandle h) {
    TweenService& tweens = m_runtime.tweens();
    // A paused tween counts as live; otherwise a tidy-up would drop its entry and closing would no
    // longer cancel it.
    Registration r = add([&tweens, h] { tweens.cancel(h); },
                         [&tweens, h] { return tweens.isRunning(h) || tweens.isPaused(h); });
    return ScopedTween(std::move(r), h);
}

ScopedTween Scope::to(DisplayObject& obj, TweenDef def) {
    if (!isOpen()) return {};
    return hold(m_runtime.tweens().to(obj, std::move(def)));
}

ScopedTween Scope::from(DisplayObject& obj, TweenDef def) {
    if (!isOpen()) return {};
    return hold(m_runtime.tweens().from(obj, std::move(def)));
}

Registration Scope::onFrame(std::function<void()> fn) {
    if (!isOpen()) return {};
    Runtime& rt = m_runtime;
    const ListenerId id = rt.addFrameListener(std::move(fn));
    // Without a live test the listener never counts as ended, so it stays listed until cancelled
    // or closed.
    return add([&rt, id] { rt.removeFrameListener(id); }, nullptr);
}

Registration Scope::onKey(std::function<bool(const KeyEvent&)> fn) {
    if (!isOpen()) return {};
    Runtime& rt = m_runtime;
    const ListenerId id = rt.addKeyListener(std::move(fn));
    return add([&rt, id] { rt.removeKeyListener(id); }, nullptr);
}

Registration Scope::onTouch(TouchHandler fn) {
    if (!isOpen()) return {};
    Runtime& rt = m_runtime;
    const ListenerId id = rt.addTouchListener(std::move(fn));
    return add([&rt, id] { rt.removeTouchListener(id); }, nullptr);
}

Registration Scope::onSuspend(std::function<void()> fn) {
    if (!isOpen()) return {};
    Runtime& rt = m_runtime;
    const ListenerId id = rt.addSuspendListener(std::move(fn));
    return add([&rt, id] { rt.removeSuspendListener(id); }, nullptr);
}

Registration Scope::post(std::function<void()> task) {
    if (!isOpen()) return {};
    // The entry has no cancel step: its presence is the permission to run. Cancelling just removes
    // it, and the queued task then fails to find its id.
    Registration r = add(nullptr, nullptr);
    std::weak_ptr<State> weak = m_state;
    const std::uint64_t id = r.m_id;
    m_runtime.post([weak, id, task = std::move(task)] {
        auto state = weak.lock();
        if (!state || !state->open || state->find(id) == state->entries.end()) return;
        // Removed before the task runs, so the registration is already inactive inside it.
        state->take(id);
        if (task) task();
    });
    return r;
}

// The rule is already in the router when this is called. Holding a `Ref` rather than the router
// itself lets the entry count as ended, and its step do nothing, once the router is gone.
Registration Scope::hold(ContactRouter& router, ContactRouter::RuleId id) {
    Ref<ContactRouter> ref = router.ref();
    return add(
        [ref, id] {
            if (auto* r = ref.get()) r->remove(id);
        },
        [ref, id] { return ref && ref->has(id); });
}

Registration Scope::onPreSolve(
    ContactRouter& router, BodyHandle body,
    std::function<void(PreSolveContact&, const ContactSide&, const ContactSide&)> rule) {
    if (!isOpen()) return {};
    return hold(router, router.onPreSolve(body, std::move(rule)));
}

Registration Scope::onPostSolve(
    ContactRouter& router, BodyHandle body,
    std::function<void(const PostSolveContact&, const ContactSide&, const ContactSide&)> rule) {
    if (!isOpen()) return {};
    return hold(router, router.onPostSolve(body, std::move(rule)));
}

Registration Scope::onAnyPostSolve(ContactRouter& router,
                                   std::function<void(const PostSolveContact&)> fn) {
    if (!isOpen()) return {};
    return hold(router, router.setGenericPostSolve(std::move(fn)));
}

// An object freed elsewhere makes the reference fail, so its entry counts as ended and can be
// tidied away.
Registration Scope::own(DisplayObject& obj) {
    if (!isOpen()) return {};
    Ref<DisplayObject> ref = obj.ref();
    return add(
        [ref] {
            if (auto* o = ref.get()) o->removeSelf();
        },
        [ref] { return static_cast<bool>(ref); });
}

Registration Scope::own(PhysicsWorld& world, BodyHandle body) {
    if (!isOpen()) return {};
    Ref<PhysicsWorld> ref = world.ref();
    return add(
        [ref, body] {
            if (auto* w = ref.get()) w->destroyBody(body);
        },
        [ref, body] { return ref && ref->isValid(body); });
}

Registration Scope::own(PhysicsWorld& world, JointHandle joint) {
    if (!isOpen()) return {};
    Ref<PhysicsWorld> ref = world.ref();
    return add(
        [ref, joint] {
            if (auto* w = ref.get()) w->destroyJoint(joint);
        },
        [ref, joint] { return ref && ref->isValid(joint); });
}

// The entry is removed before `release` is called, so it cannot run twice. It does not run at all
// if the scope is already closed here, or if the runtime has gone by the time it closes.
Registration Scope::onClose(std::function<void()> release) {
    if (!isOpen()) return {};
    return add(std::move(release), nullptr);
}

}  // namespace platform
