/*
 * Ties timers to a screen's life: after and every both go through start, which guards the callback
 * and keeps the handle for the destructor to cancel.
 */
#include "core/screen.h"

#include <algorithm>

#include "platform/runtime.h"

namespace core {

Screen::~Screen() {
    // The token dies before the timers are cancelled, so guarded callbacks held elsewhere, such as
    // a tween's completion, do nothing when they arrive.
    m_life.kill();
    for (auto h : m_timers) runtime().timers().cancel(h);
}

platform::TimerHandle Screen::after(double ms, std::function<void()> fn) {
    return start({.delayMs = ms, .iterations = 1, .action = std::move(fn)});
}

platform::TimerHandle Screen::every(double ms, std::function<void()> fn) {
    return start({.delayMs = ms, .iterations = 0, .action = std::move(fn)});
}

platform::TimerHandle Screen::start(platform::TimerDef def) {
    auto& timers = runtime().timers();
    // Handles of timers that have run out go, so a long-lived screen keeps a short list.
    std::erase_if(m_timers, [&](platform::TimerHandle h) { return !timers.isPending(h); });
    def.action = guard(std::move(def.action));
    m_timers.push_back(timers.start(std::move(def)));
    return m_timers.back();
}

void Screen::cancel(platform::TimerHandle& h) {
    runtime().timers().cancel(h);
    // Only the caller's handle is emptied; the copy in m_timers stays until a later start finds it
    // no longer pending.
    h = {};
}

}  // namespace core
