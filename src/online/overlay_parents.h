#pragma once
// What the game-over, name and world-ranking overlays hand back to the screen beneath them once
// they have hidden. The screen implements the interfaces; an overlay finds them on its parent.
#include <optional>
#include <string>

namespace online {

/// The match beneath the game-over overlay.
class GameOverParent {
public:
    virtual ~GameOverParent() = default;
    /// A new match from `startLevel` (the level grid's choice).
    virtual void restartFromGameOver(std::optional<int> restarts,
                                     std::optional<int> startLevel) = 0;
    virtual void backToMainMenu() = 0;
    virtual void goToWorldScore(double lastSavedWorldRank) = 0;
    /// Holds the match's physics still while the overlay leaves.
    virtual void pauseMatchPhysics() = 0;
};

/// The match beneath the name or world-ranking overlay, which brings the game-over overlay back.
class GameOverReturn {
public:
    virtual ~GameOverReturn() = default;
    virtual bool nameToGameOverScreen() = 0;
    virtual void goFromWorldScoreToGameOver(double rank, double lastSavedWorldRank) = 0;
};

/// The title menu beneath the name or world-ranking overlay.
class TitleParent {
public:
    virtual ~TitleParent() = default;
    /// The menu takes touches again.
    virtual bool toTitleScreen() = 0;
};

}  // namespace online
