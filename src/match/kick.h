#pragma once
// The player's one control in play: a touch on the pitch charges the strength bar, its release
// strikes the leg. Also the booster button.
#include "platform/display.h"
#include "platform/scope.h"

namespace match {

struct Match;
class Effects;

inline constexpr double kBarLength = 300;
inline constexpr double kMinStrength = 150;
inline constexpr double kMaxStrength = 650;
/// The bar fills in this many ms and empties in as many again.
inline constexpr double kSweepMs = kMaxStrength - kMinStrength;

/// The kick's strength for a bar of width w at the release: 150 for a bar narrower than 0.6,
/// up to 650 for a full bar.
double kickStrength(double barWidth);

/// Kick and booster of one match: their state, the strength bar and the booster buttons, and the
/// scope of their tweens. Owned by the match's parts.
class KickControl {
public:
    KickControl(Match& m, Effects& effects);
    ~KickControl();
    KickControl(const KickControl&) = delete;
    KickControl& operator=(const KickControl&) = delete;

    /// A touch on `background`, passed on by the scene only while the match is shown and not
    /// paused. Only beginnings and ends count.
    void onPitchTouch(const platform::TouchEvent& e);
    /// A touch on the booster button; returns whether it was consumed.
    bool onBoosterTouch(const platform::TouchEvent& e);
    /// At every level start, before the level's script runs.
    void refreshBooster();

    void touchBegan();
    void touchEnded();

    /// Clock time at which the current charge began; 0 when none is in progress.
    double touchStartTime() const { return m_touchStartTime; }
    bool boosterBusy() const { return m_boosterBusy; }

    platform::Ref<platform::Rect> barStrengthBorder, barStrength;
    platform::Ref<platform::Image> booster, boosterGrey;

private:
    void sweep(double toWidth);
    void pressBooster();

    Match& m;
    Effects& m_effects;
    platform::Scope m_scope;
    double m_touchStartTime = 0;
    bool m_boosterBusy = false;
};

}  // namespace match
