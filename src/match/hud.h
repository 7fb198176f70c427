#pragma once
// The heads-up band of the match: lives, score, level number, the level's tick, the multiball
// banner, the pause sign and the multiplier images, with the veil of the match's end.
#include "platform/display.h"
#include "platform/scope.h"

#include <array>
#include <string>

namespace match {

struct Match;

/// The level read-out for a level number: above 65 only the word and a blank.
std::string levelText(const std::string& lang, int levelNo);

/// The match's heads-up objects (`matchTexts` and their part of `matchSprites`) and the scope of
/// their tweens. Owned by the match's parts; the objects live in the match's view, drawn where
/// make() puts them, and are registered with the match's back layer.
struct Hud {
    explicit Hud(Match& m);
    ~Hud();
    Hud(const Hud&) = delete;
    Hud& operator=(const Hud&) = delete;

    /// The band, the veil and the read-outs, hanging from the screen's top edge; then the
    /// multiplier images by the goal.
    void make();
    /// The score read-out shows `score`.
    void showScore();
    /// Shows the level number in `levelNoText`, with the infinity sign and the small number
    /// above 65.
    void showLevelNumber();
    /// The multiball banner in place of the level read-out for a moment.
    void announceMultiball();

    platform::Ref<platform::Rect> guiBg;
    /// The veil drawn over the match at its end.
    platform::Ref<platform::Rect> overlayImg;
    std::array<platform::Ref<platform::Image>, 6> lifeIcons;  // index 1 to 5
    platform::Ref<platform::Text> scoreText, levelNoText, levelNoTextUnlimited, levelNoTextSmall;
    platform::Ref<platform::Image> levelSuccessful, multiballImg, pauseResumeRect;
    std::array<platform::Ref<platform::Image>, 11> multiplierImgArray;  // index 1 to 10

private:
    Match& m;
    platform::Scope m_scope;
};

}  // namespace match
