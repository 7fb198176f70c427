#pragma once
// One ball on the field: the design's ball record and the owner of all its pieces.
#include "match/match_timers.h"
#include "match/pieces.h"
#include "platform/display.h"
#include "platform/physics.h"

#include <optional>

namespace match {

/// A ball: its record and its pieces (image, shadow, body, pin and pin body, contact rules, force
/// timer, jump signs, burning overlay), each made through the owner's own() and scope() so
/// that erasing the ball from Match::balls, or remove(), takes every one of them. Made by the
/// ball module; owned by Match::balls from its throw until its removal.
struct Ball : PieceOwner {
    explicit Ball(Match& m) : PieceOwner(m) {}

    platform::Ref<platform::Image> image;
    platform::BodyHandle body;

    bool onFire = false;
    bool bigBall = false;
    int countdown = -1;
    bool doNotCountdown = false;
    bool doCheckOOB = true;
    bool counted = false, countedAsGoal = false, countedAsMiss = false;
    bool wasHitByLeg = false;
    bool hasHitNet = false;
    bool toBeRemoved = false;
    std::optional<bool> restartLevel;
    std::optional<bool> hitLeg;

    platform::Ref<platform::Image> referenceToShadow;
    platform::Ref<platform::Text> crateText;
    platform::Ref<platform::Image> referenceToPin;
    platform::BodyHandle pinBody;
    /// The push the contact handler leaves for the pin, applied in the next frame.
    std::optional<platform::PhysicsVec> pinPush;
    platform::Ref<platform::Image> referenceToRedBall;
    platform::Ref<platform::Image> arrowUp, arrowUpRed;

    /// Its timer is started through scope(), so it stops with the ball whatever the flags say.
    ForceTimer forceTimer;
    bool hadForceTimer = false;  // the ball has ever hovered
};

}  // namespace match
