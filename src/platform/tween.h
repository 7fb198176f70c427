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
/// once and animates back to the values the object had (from). A tween whose object is removed
/// ends silently. Completions run on the event thread after all tweens of the frame have been
/// applied.
class TweenService {
public:
    explicit TweenService(const Clock& clock);

    TweenHandle to(DisplayObject& obj, TweenDef def);
    TweenHandle from(DisplayObject& obj, TweenDef def);

    void pause(TweenHandle h);
    void resume(TweenHandle h);
    void cancel(TweenHandle h);
    void pauseObject(const DisplayObject& obj);
    void resumeObject(const DisplayObject& obj);
    void cancelObject(const DisplayObject& obj);
    /// Pauses every running tween; tweens started afterwards run.
    void pauseAll();
    void resumeAll();
    void cancelAll();

    bool isRunning(TweenHandle h) const;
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

    const Clock& m_clock;
    std::vector<Entry> m_entries;
    std::vector<std::uint32_t> m_free;
};

}  // namespace platform
