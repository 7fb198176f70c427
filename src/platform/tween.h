#pragma once
// Tweens of display object properties on the loop's clock.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "easing.h"
#include "ref.h"

namespace platform {

class Clock;
class DisplayObject;

struct TweenHandle {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;
    explicit operator bool() const { return generation != 0; }
    bool operator==(const TweenHandle&) const = default;
};

/// The properties to animate; only those set take part.
struct TweenDef {
    std::optional<double> x, y, xScale, yScale, rotation, alpha, width, height;
    double timeMs = 500;
    double delayMs = 0;
    Easing easing = Easing::Linear;
    /// Runs once when the tween has reached its end values; not on cancel.
    std::function<void()> onComplete;
};

/// A tween reads the start values when its delay has run out (to) or sets the given values at
/// once and animates back to the values the object had (from). Its delay counts from
/// Clock::startTime(): a tween started by a timer's action or another tween's completion counts
/// from when that event was due, not from the frame it ran in. A tween whose object is removed
/// ends silently. Tweens of one property do not replace each other: the game cancels the one it
/// no longer wants. Completions run on the event thread after all tweens of the frame have been
/// applied, in the order the tweens were made; a completion may start and cancel tweens, and
/// cancelling a tween whose completion is still to run in that frame drops the completion.
class TweenService {
public:
    explicit TweenService(const Clock& clock);

    TweenHandle to(DisplayObject& obj, TweenDef def);
    TweenHandle from(DisplayObject& obj, TweenDef def);

    /// A paused tween, delay included, goes on later with the time it had left.
    void pause(TweenHandle h);
    void resume(TweenHandle h);
    void cancel(TweenHandle h);
    void pauseObject(const DisplayObject& obj);
    void resumeObject(const DisplayObject& obj);
    void cancelObject(const DisplayObject& obj);
    /// Pauses every running tween; tweens started afterwards run.
    void pauseAll();
    /// Resumes every paused tween.
    void resumeAll();
    void cancelAll();

    /// True while the tween has not ended and is not paused (its delay counts as running).
    bool isRunning(TweenHandle h) const;
    bool isPaused(TweenHandle h) const;
    /// Tweens not yet ended, paused ones included.
    std::size_t activeCount() const;

    /// Applies every tween at the clock's current time. Called by the loop once a frame.
    void advance();

private:
    struct Prop {
        int which;  // index into the property list
        double start, end;
    };
    struct Entry {
        std::uint32_t generation = 0;
        bool active = false;
        bool started = false;
        bool paused = false;
        bool isFrom = false;
        bool finished = false;  // end values set, completion still to run
        std::uint64_t order = 0;
        double startTime = 0;  // when the delay ends
        double pausedAt = 0;
        Ref<DisplayObject> target;
        const DisplayObject* targetKey = nullptr;
        TweenDef def;
        std::vector<Prop> props;
    };
    TweenHandle add(DisplayObject& obj, TweenDef def, bool isFrom);
    Entry* find(TweenHandle h);
    const Entry* find(TweenHandle h) const;
    void begin(Entry& e);
    void release(std::uint32_t slot);
    /// Applies one tween at `now`; true when it has reached its end.
    bool apply(Entry& e, double now);
    template <class Fn> void forObject(const DisplayObject& obj, Fn fn);

    const Clock& m_clock;
    std::vector<Entry> m_entries;
    std::vector<std::uint32_t> m_free;
    std::uint64_t m_nextOrder = 1;
};

}  // namespace platform
