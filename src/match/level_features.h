#pragma once
// The level's target (the whole goal mouth or the band of the green arrows), the stone, the
// extra-life ball and the multiball banner.
#include "platform/display.h"
#include "platform/physics.h"
#include "platform/scope.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace match {

struct Match;

/// The nine arrow heights below the goal's top, arrow 1 first.
inline constexpr std::array<double, 9> arrowOffsets = {35, 75, 115, 155, 195, 235, 275, 315, 355};

using ArrowFlags = std::array<bool, 9>;

/// A pattern such as "GRRRRRRRR", arrow 1 first; nullopt unless it is nine G or R with a G.
std::optional<ArrowFlags> arrowPattern(const std::string& text);

/// The target band of the arrows: from 30 above the first green arrow to 30 below the last.
struct TargetBand {
    double top = 0, bottom = 0;
};
/// nullopt when no flag is true.
std::optional<TargetBand> arrowBand(const ArrowFlags& flags, double goalY);

/// One target arrow beside the goal; the body exists once the booster has knocked it off.
struct TargetArrow {
    platform::Ref<platform::Image> image;
    bool green = false;
    platform::BodyHandle body;
};

/// The target area of the level: a ball crossing `targetAreaLeft` strictly between top and
/// bottom scores.
struct TargetArea {
    bool targetAreaActive = false;
    double targetAreaLeft = 0, targetAreaTop = 0, targetAreaBottom = 0;
};

/// The level features on the field (arrows, target area, stone and the extra-life ball) and the
/// scope of their tweens and contact rules. Owned by the match's parts; the functions below act
/// on the match's.
struct LevelFeatures {
    explicit LevelFeatures(Match& m);
    ~LevelFeatures();
    LevelFeatures(const LevelFeatures&) = delete;
    LevelFeatures& operator=(const LevelFeatures&) = delete;

    TargetArea target;
    platform::Ref<platform::Rect> targetArea;
    /// `targetAreaArrowsImgs`, arrow 1 first.
    std::vector<TargetArrow> targetAreaArrowsImgs;
    bool arrowsShown = false;
    platform::Ref<platform::Image> stone;
    platform::BodyHandle stoneBody;
    platform::Ref<platform::Image> lifeBall;
    platform::BodyHandle lifeBallBody;
    platform::Registration lifeBallRule;
    bool lifeBallShown = false;

    platform::Scope scope;
};

/// The whole goal mouth counts.
void setFullGoalTarget(Match& m, platform::Group& group);
/// Flies the nine arrows in, top first, and makes the band of the green ones the target. Does
/// nothing when no flag is true.
void setTargetArrows(Match& m, platform::Group& group, const ArrowFlags& flags);
/// Flies the arrows out; nothing when none are shown.
void removeTargetArrows(Match& m);
/// The booster knocks the arrows off: each falls as a body that meets only the grass, fades and
/// goes.
void knockArrowsAway(Match& m);
/// The stone on the grass at x, 10 or 5 high; a second call only moves it.
void placeStone(Match& m, platform::Group& group, double x, double height);
/// The extra-life ball at (x, y) while the player has fewer than 5 lives. The first ball that
/// touches it takes it, passing through, and gives one life (`addLife`).
void offerExtraLife(Match& m, platform::Group& group, double x, double y);
/// The multiball banner in place of the level read-out for a moment (the HUD's).
void announceMultiball(Match& m);
/// Removes the target area, the stone and an uncollected extra-life ball (a new level).
void removeTargetArea(Match& m);
void removeStone(Match& m);
void removeExtraLife(Match& m);

}  // namespace match
