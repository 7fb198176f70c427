/*
 * Advances the game one frame at a time on the event thread, giving posted tasks, input, timers,
 * tweens and listeners their turn in a fixed order. The four listener lists share one id counter
 * and are called through walk(), which tolerates adding and removing during a call: a removed
 * listener leaves a hole with id 0, and compactListeners() closes the holes once no walk is
 * running. Scene changes come near the end of the frame, just before the stage is swept.
 */
#include "runtime.h"

#include "random.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace platform {

// Without a backend clock, the loop's milliseconds are added to midnight of the configured date
// and split again, so days and months carry over. From 2026-01-01, a clock at 90,061,000 ms is one
// day and 3,661 s later: 2026-01-02 01:01:01.
LocalTime Runtime::localTime() const {
    if (m_services.localTime) return m_services.localTime();
    using namespace std::chrono;
    const Date& d = m_services.date;
    const sys_days day{year{d.year} / d.month / d.day};
    const auto t = day + milliseconds(static_cast<long long>(m_clock.now()));
    const year_month_day ymd{floor<days>(t)};
    const hh_mm_ss hms{floor<seconds>(t - floor<days>(t))};
    return {.year = int(ymd.year()),
            .month = int(unsigned(ymd.month())),
            .day = int(unsigned(ymd.day())),
            .hour = int(hms.hours().count()),
            .minute = int(hms.minutes().count()),
            .second = int(hms.seconds().count())};
}

Runtime::Runtime(Services services)
    : m_services(std::move(services)), m_timers(m_clock), m_tweens(m_clock),
      m_stage(*m_services.measurer), m_scenes(std::make_unique<SceneManager>(*this)),
      m_rng(m_services.seed) {}

// The explicit clear matters because members die in reverse order of declaration: the listener
// lists and m_posts would be gone before m_scenes destroyed its scenes.
Runtime::~Runtime() {
    // Scenes are destroyed while the services their destroy handlers use still exist.
    m_scenes->clear();
    // Workers that still hold a poster find the queue closed from here on; what waits in it is
    // dropped while the runtime still stands.
    m_posts->close();
}

void Runtime::openUrl(const std::string& url) {
    if (m_services.openUrl) m_services.openUrl(url);
}

int Runtime::random(int lo, int hi) {
    return uniformInt(m_rng, lo, hi);
}

template <class Call> bool Runtime::walk(std::vector<Listener>& list, bool newestFirst, Call call) {
    const std::size_t n = list.size();  // listeners added during the walk wait for the next
    bool consumed = false;
    ++m_walkDepth;
    for (std::size_t k = 0; k < n && !consumed; ++k) {
        const std::size_t i = newestFirst ? n - 1 - k : k;
        const ListenerId id = list[i].id;
        if (id == 0) continue;
        // Called from a local copy: the listener may remove itself or grow the list.
        Listener local = std::move(list[i]);
        consumed = call(local);
        // Moving left the id in the slot, so a changed id means the listener was removed during
        // its call and must not come back. The index still fits, since additions go to the end and
        // compaction waits.
        if (list[i].id == id) list[i] = std::move(local);
    }
    --m_walkDepth;
    compactListeners();
    return consumed;
}

// Blanks the entry instead of erasing it, so a walk in progress keeps its indexes. An id missing
// from this list has no effect; 0 is turned away because it marks a hole.
void Runtime::removeListener(std::vector<Listener>& list, ListenerId id) {
    if (id == 0) return;
    for (auto& l : list) {
        if (l.id != id) continue;
        l = Listener{};
        break;
    }
    compactListeners();
}

void Runtime::compactListeners() {
    // The depth is shared by all four lists, since a handler of one kind may remove a listener of
    // another.
    if (m_walkDepth > 0) return;
    for (auto* list : {&m_frameListeners, &m_keyListeners, &m_touchListeners, &m_suspendListeners})
        std::erase_if(*list, [](const Listener& l) { return l.id == 0; });
}

ListenerId Runtime::addFrameListener(std::function<void()> fn) {
    m_frameListeners.push_back({.id = m_nextId, .frame = std::move(fn)});
    return m_nextId++;
}

void Runtime::removeFrameListener(ListenerId id) {
    removeListener(m_frameListeners, id);
}

ListenerId Runtime::addKeyListener(KeyHandler fn) {
    m_keyListeners.push_back({.id = m_nextId, .key = std::move(fn)});
    return m_nextId++;
}

void Runtime::removeKeyListener(ListenerId id) {
    removeListener(m_keyListeners, id);
}

ListenerId Runtime::addTouchListener(TouchHandler fn) {
    m_touchListeners.push_back({.id = m_nextId, .touch = std::move(fn)});
    return m_nextId++;
}

void Runtime::removeTouchListener(ListenerId id) {
    removeListener(m_touchListeners, id);
}

std::size_t Runtime::listenerCount() const {
    std::size_t n = 0;
    for (const auto* list :
         {&m_frameListeners, &m_keyListeners, &m_touchListeners, &m_suspendListeners})
        n += static_cast<std::size_t>(
            std::count_if(list->begin(), list->end(), [](const Listener& l) { return l.id != 0; }));
    return n;
}

ListenerId Runtime::addSuspendListener(std::function<void()> fn) {
    m_suspendListeners.push_back({.id = m_nextId, .suspend = std::move(fn)});
    return m_nextId++;
}

void Runtime::removeSuspendListener(ListenerId id) {
    removeListener(m_suspendListeners, id);
}

void Runtime::suspend() {
    walk(m_suspendListeners, false, [](Listener& l) {
        if (l.suspend) l.suspend();
        return false;
    });
}

void Runtime::queueTouch(const TouchEvent& e) {
    m_input.emplace_back(e);
}

void Runtime::queueKey(const KeyEvent& e) {
    m_input.emplace_back(e);
}

void Runtime::post(std::function<void()> task) {
    m_posts->post(std::move(task));
}

void Runtime::deliverTouch(const TouchEvent& e) {
    // An overlay is modal from the moment it is asked for: its fade-in starts from nothing, and
    // a tap meant for it must not land on the button beneath.
    if (Group* modal = m_scenes->modalLayer()) {
        // The touch ends here even when nothing in the overlay layer takes it, so neither the
        // scene beneath nor the touch listeners see it.
        m_stage.dispatchTouch(e, *modal);
        return;
    }
    if (m_stage.dispatchTouch(e)) return;
    walk(m_touchListeners, true, [&](Listener& l) { return l.touch && l.touch(e); });
}

void Runtime::deliverKey(const KeyEvent& e) {
    bool consumed = walk(m_keyListeners, true, [&](Listener& l) { return l.key && l.key(e); });
    if (!consumed && m_defaultKey) m_defaultKey(e);
}

void Runtime::frame() {
    m_clock.advance(kFrameMs);
    ++m_frames;

    // Takes the whole batch at once: a task posted by one of these waits for the next frame, and
    // the queue's lock is not held while they run.
    std::vector<std::function<void()>> tasks = m_posts->take();
    for (auto& task : tasks)
        if (task) task();

    // Input queued while it is delivered waits for the next frame.
    auto input = std::move(m_input);
    m_input.clear();
    for (const auto& ev : input) {
        if (const auto* touch = std::get_if<TouchEvent>(&ev))
            deliverTouch(*touch);
        else
            deliverKey(std::get<KeyEvent>(ev));
    }

    m_timers.advance();
    m_tweens.advance();
    walk(m_frameListeners, false, [](Listener& l) {
        if (l.frame) l.frame();
        return false;
    });
    // Placed late so that a scene request made earlier in the frame can still start in it.
    m_scenes->update();
    m_stage.sweep();
}

}  // namespace platform
