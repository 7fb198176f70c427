#pragma once
// Lifetimes of what an owner (a scene, an overlay, a ball, the goalie) hands to the engine.
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "display.h"
#include "ref.h"
#include "timers.h"
#include "tween.h"

namespace platform {

class Runtime;
class PhysicsWorld;
class ContactRouter;
struct KeyEvent;
struct BodyHandle;
struct JointHandle;
class PreSolveContact;
struct PostSolveContact;
struct ContactSide;

namespace scope_detail {
struct State;
}

/// One thing a Scope holds for its owner. Move-only, so one place decides when it ends.
/// Dropping a registration does not end it: it stays with the scope until it ends by itself (a
/// timer that has fired for the last time, a tween that has completed) or the scope closes.
/// cancel() ends it early; it is harmless after the end and once the scope is gone.
class Registration {
public:
    Registration() = default;
    Registration(Registration&& other) noexcept;
    Registration& operator=(Registration&& other) noexcept;
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration() = default;

    void cancel();
    /// Held by an open scope and not yet ended.
    bool isActive() const;
    explicit operator bool() const { return isActive(); }

private:
    friend class Scope;
    Registration(std::weak_ptr<scope_detail::State> state, std::uint64_t id)
        : m_state(std::move(state)), m_id(id) {}
    std::weak_ptr<scope_detail::State> m_state;
    std::uint64_t m_id = 0;
};

/// A timer or tween held by a scope, with its service handle for pause, resume and the match's
/// timer lists.
template <class Handle> class Scoped : public Registration {
public:
    Scoped() = default;
    Handle handle() const { return m_handle; }

private:
    friend class Scope;
    Scoped(Registration r, Handle h) : Registration(std::move(r)), m_handle(h) {}
    Handle m_handle;
};
using ScopedTimer = Scoped<TimerHandle>;
using ScopedTween = Scoped<TweenHandle>;

/// Everything one owner registers with the engine: timers, tweens, frame, key, touch and suspend
/// listeners, contact rules, posted tasks, and pieces it made (display objects, bodies, joints).
/// The owner keeps the scope as a member; the callbacks it hands over may capture the owner,
/// because none of them runs once the scope is closed.
///
/// close() (also run by the destructor) first marks the scope closed: its token fails, guarded
/// callbacks are dropped and new registrations are refused (they come back inactive and never
/// run). Then it ends what it still holds, newest first, so a piece registered after those it
/// hangs on (a joint after its bodies, a tween after its object) goes before them. Ending runs no
/// game callback: timers and tweens are cancelled (no completion), listeners removed, posted
/// tasks dropped, owned objects removed.
///
/// Event thread only. A scope is meant to go before its runtime; one that outlives it lets go of
/// its entries without touching the services.
class Scope {
public:
    explicit Scope(Runtime& runtime);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    void close();
    bool isOpen() const;
    /// Registrations that have not ended (for leak checks).
    std::size_t size() const;
    /// Entries kept, ended ones not yet tidied away included: they are tidied away whenever they
    /// reach twice what was live at the last tidy-up (32 at least), so a long-lived owner's
    /// fire-and-forget timers do not pile up.
    std::size_t held() const;
    Runtime& runtime() const { return m_runtime; }

    ScopedTimer start(TimerDef def);
    ScopedTimer after(double delayMs, std::function<void()> action) {
        return start({delayMs, 1, std::move(action)});
    }
    ScopedTween to(DisplayObject& obj, TweenDef def);
    ScopedTween from(DisplayObject& obj, TweenDef def);

    /// As the runtime's listeners of the same kind, removed when the scope closes.
    Registration onFrame(std::function<void()> fn);
    Registration onKey(std::function<bool(const KeyEvent&)> fn);
    Registration onTouch(TouchHandler fn);
    Registration onSuspend(std::function<void()> fn);
    /// Runs `task` at the start of the next frame unless the scope has closed by then.
    Registration post(std::function<void()> task);

    /// A contact rule of `body` in the router, dropped when the scope closes. The router must
    /// live as long as the rule may run; one that has gone is passed over.
    Registration onPreSolve(
        ContactRouter& router, BodyHandle body,
        std::function<void(PreSolveContact&, const ContactSide& self, const ContactSide& other)>
            rule);
    Registration onPostSolve(ContactRouter& router, BodyHandle body,
                             std::function<void(const PostSolveContact&, const ContactSide& self,
                                                const ContactSide& other)>
                                 rule);
    /// The router's rule for every resolved contact (it has one).
    Registration onAnyPostSolve(ContactRouter& router,
                                std::function<void(const PostSolveContact&)> fn);

    /// Removes the object (and what it holds) from its group when the scope closes.
    Registration own(DisplayObject& obj);
    /// Destroys the body (with its joints) or the joint when the scope closes; inside a physics
    /// step the world queues it. A world that has gone is passed over.
    Registration own(PhysicsWorld& world, BodyHandle body);
    Registration own(PhysicsWorld& world, JointHandle joint);
    /// Any other piece: `release` runs once, when the scope closes or the registration is
    /// cancelled. It must not call back into game code.
    Registration onClose(std::function<void()> release);

    /// A reference to `obj` that fails once the scope has closed, for a late answer (HTTP, ads)
    /// to find out whether its owner is still there.
    template <class T> Ref<T> ref(T* obj) const { return Ref<T>(obj, m_life.token()); }
    /// `fn` wrapped so that it runs only while the scope is open; a closed scope's call returns a
    /// default value. For callbacks handed to services that know no scope (HTTP, ads).
    template <class F> auto guard(F fn) const {
        return [alive = m_life.token(), fn = std::move(fn)](auto&&... args) mutable {
            using R = decltype(fn(std::forward<decltype(args)>(args)...));
            const auto live = alive.lock();
            if (!live || !*live) {
                if constexpr (std::is_void_v<R>)
                    return;
                else
                    return R{};
            }
            return fn(std::forward<decltype(args)>(args)...);
        };
    }

private:
    Registration add(std::function<void()> cancel, std::function<bool()> live);
    ScopedTween hold(TweenHandle h);
    Registration hold(ContactRouter& router, std::uint64_t rule);

    Runtime& m_runtime;
    Ref<Runtime> m_runtimeRef;
    Lifetime m_life;
    std::shared_ptr<scope_detail::State> m_state;
};

}  // namespace platform
