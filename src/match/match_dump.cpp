// The match's state for the driver's dump.
#include "match/kick.h"
#include "match/match_parts.h"
#include "match/match_scene.h"
#include "match/match_state.h"

namespace match {

using platform::Json;

namespace {

// An empty optional becomes null instead of dropping its key, so a reader finds the same keys in
// each dump.
Json optional(const std::optional<double>& v) {
    return v ? Json(*v) : Json();
}
// Keeps three states apart: null for undecided, and true or false once a value was set.
Json optional(const std::optional<bool>& v) {
    return v ? Json(*v) : Json();
}

// The keys repeat the field names, and code that reads the dump looks values up by them, so
// renaming a key here changes the dump's format. The two crate positions may be null.
Json stateTable(const MatchStateTable& s) {
    Json j = Json::object();
    j.set("lang", s.lang);
    j.set("playerX", s.playerX);
    j.set("playerY", s.playerY);
    j.set("obstacleArmPoint", s.obstacleArmPoint);
    j.set("numberOfRestarts", s.numberOfRestarts);
    j.set("shakeamount", s.shakeamount);
    j.set("coins", s.coins);
    j.set("multiplier", s.multiplier);
    j.set("realMultiplier", s.realMultiplier);
    j.set("numOfBallsInLevel", s.numOfBallsInLevel);
    j.set("numOfBallsThrownIn", s.numOfBallsThrownIn);
    j.set("numOfBallsSuccessful", s.numOfBallsSuccessful);
    j.set("numOfBallsFailed", s.numOfBallsFailed);
    j.set("maxLifes", s.maxLifes);
    j.set("showLifeEveryXLevels", s.showLifeEveryXLevels);
    j.set("firstLevel", s.firstLevel);
    j.set("levelsCompleted", s.levelsCompleted);
    j.set("levelNoReal", s.levelNoReal);
    j.set("noOfGuys", s.noOfGuys);
    j.set("crateTempX", optional(s.crateTempX));
    j.set("crateTempY", optional(s.crateTempY));
    j.set("lastPlayedSoundFile", s.lastPlayedSoundFile);
    return j;
}

// Plain copies of the flags under their own names. goalie1Exists appears a second time as `exists`
// in the goalie's record.
Json flagTable(const MatchFlags& f) {
    Json j = Json::object();
    j.set("flagNextBallBoosts", f.flagNextBallBoosts);
    j.set("aBoosterWasUsed", f.aBoosterWasUsed);
    j.set("boosterSuccessful", f.boosterSuccessful);
    j.set("useSanta", f.useSanta);
    j.set("sweatActive", f.sweatActive);
    j.set("useEvilGoalie", f.useEvilGoalie);
    j.set("goalieStaysAtHitMiss", f.goalieStaysAtHitMiss);
    j.set("enableResponseAction", f.enableResponseAction);
    j.set("goalie1Exists", f.goalie1Exists);
    j.set("legAnimActive", f.legAnimActive);
    j.set("screenShotMode", f.screenShotMode);
    return j;
}

/// Place and look of a piece, or null when it is gone.
Json object(const platform::DisplayObject* o) {
    if (!o) return Json();
    Json j = Json::object();
    j.set("x", o->x);
    j.set("y", o->y);
    j.set("rotation", o->rotation);
    j.set("alpha", o->alpha);
    return j;
}

// The timer handle itself cannot be written out, so myTimer just tells whether one is held. The
// ball's timerExists is a separate field and is reported by ballRecord.
Json forceTimer(const ForceTimer& t) {
    Json j = Json::object();
    j.set("forceTime", t.forceTime);
    j.set("remainingTime", t.remainingTime);
    j.set("pauseTime", t.pauseTime);
    j.set("elapsedTime", t.elapsedTime);
    j.set("timerPeriod", t.timerPeriod);
    j.set("myTimer", static_cast<bool>(t.myTimer));
    return j;
}

// A part whose image is gone gives null before the physics world is touched. When the image is
// there, m.world must be set too, because it is used without a check.
Json piece(const Match& m, const platform::Image* img, platform::BodyHandle body) {
    if (!img) return Json();
    // Starts from the common place and look and adds the file name, the velocity and whether the
    // body is static.
    Json j = object(img);
    j.set("image", img->file());
    const platform::PhysicsVec v = m.world->linearVelocity(body);
    j.set("vx", v.x);
    j.set("vy", v.y);
    j.set("static", m.world->type(body) == platform::BodyType::Static);
    return j;
}

// Works for a ball that has lost its image and for a match without a physics world: each read of
// either is guarded and has a neutral value to fall back on.
Json ballRecord(const Match& m, const Ball& b) {
    Json j = Json::object();
    j.set("myName", "ball");
    j.set("onFire", b.onFire);
    j.set("bigBall", b.bigBall);
    j.set("countdown", b.countdown);
    j.set("doNotCountdown", b.doNotCountdown);
    j.set("doCheckOOB", b.doCheckOOB);
    j.set("counted", b.counted);
    j.set("countedAsGoal", b.countedAsGoal);
    j.set("countedAsMiss", b.countedAsMiss);
    j.set("wasHitByLeg", b.wasHitByLeg);
    j.set("hasHitNet", b.hasHitNet);
    j.set("toBeRemoved", b.toBeRemoved);
    // restartLevel and hitLeg are null as long as they hold no value, which is not the same as
    // false.
    j.set("restartLevel", optional(b.restartLevel));
    j.set("hitLeg", optional(b.hitLeg));
    j.set("timerExists", b.forceTimer.timerExists);
    j.set("onPin", static_cast<bool>(b.referenceToPin));
    // With no image the file name is empty and `shown` is false; these tell a missing image from
    // one that really sits at (0, 0).
    const platform::Image* img = b.image.get();
    j.set("image", img ? img->file() : std::string());
    j.set("shown", img && img->isVisible);
    j.set("static", m.world && m.world->type(b.body) == platform::BodyType::Static);
    j.set("crateText", b.crateText ? b.crateText->text() : std::string());
    // The attached pieces are looked up one by one, so any of them can be null while the others
    // still have a record.
    j.set("referenceToShadow", object(b.referenceToShadow.get()));
    j.set("referenceToPin", object(b.referenceToPin.get()));
    j.set("referenceToRedBall", object(b.referenceToRedBall.get()));
    j.set("arrowUp", object(b.arrowUp.get()));
    j.set("arrowUpRed", object(b.arrowUpRed.get()));
    j.set("hadForceTimer", b.hadForceTimer);
    j.set("forceTimer", forceTimer(b.forceTimer));
    // Missing images give 0.0 rather than null here, so these four keys stay numbers, unlike the
    // records made by object.
    j.set("x", img ? img->x : 0.0);
    j.set("y", img ? img->y : 0.0);
    j.set("rotation", img ? img->rotation : 0.0);
    j.set("alpha", img ? img->alpha : 0.0);
    // Without a world the velocity is that of a default vector, so vx and vy are still written.
    const platform::PhysicsVec v =
        m.world ? m.world->linearVelocity(b.body) : platform::PhysicsVec{};
    j.set("vx", v.x);
    j.set("vy", v.y);
    return j;
}

// `exists` comes from the match flag and the parts from the goalie object. They are read
// independently, so a dump can show the two disagreeing.
Json goalieState(const Match& m) {
    Json j = Json::object();
    j.set("exists", m.flags.goalie1Exists);
    // The leg stands for the whole goalie: its place and rotation are repeated at the top level,
    // and are null when there is no goalie or no leg image.
    const platform::Image* leg = m.goalie ? m.goalie->leg.get() : nullptr;
    j.set("x", leg ? Json(leg->x) : Json());
    j.set("y", leg ? Json(leg->y) : Json());
    j.set("rotation", leg ? Json(leg->rotation) : Json());
    const Goalie* g = m.goalie ? &*m.goalie : nullptr;
    j.set("leg", g ? piece(m, g->leg.get(), g->legBody) : Json());
    j.set("arm", g ? piece(m, g->arm.get(), g->armBody) : Json());
    j.set("head", g ? piece(m, g->head.get(), g->headBody) : Json());
    j.set("shadow", g ? object(g->shadow.get()) : Json());
    j.set("evil", g && g->evil);
    // A joint counts as present if the world still accepts its handle; without a world both are
    // false.
    j.set("myJoint2", m.world && m.world->isValid(m.bodies.myJoint2));
    j.set("myJoint3", m.world && m.world->isValid(m.bodies.myJoint3));
    j.set("legTimer", g ? forceTimer(g->legTimer) : Json());
    // The held ball belongs to the match's sprites, so it is reported even when there is no goalie
    // object.
    j.set("heldBall", object(m.sprites.heldBall.get()));
    return j;
}

Json features(const Match& m) {
    const LevelFeatures& f = m.parts->features;
    Json j = Json::object();
    Json arrows = Json::array();
    // An arrow without an image still adds a null, which keeps the positions meaningful: index 2
    // is arrow 3 even after arrow 1 has gone. `green` is added just to real records, since null
    // has no keys to set.
    for (const TargetArrow& a : f.targetAreaArrowsImgs) {
        const platform::Image* img = a.image.get();
        Json o = object(img);
        if (img) o.set("green", a.green);
        arrows.push(std::move(o));
    }
    j.set("targetAreaArrowsImgs", std::move(arrows));
    j.set("arrowsShown", f.arrowsShown);
    j.set("stone", object(f.stone.get()));
    j.set("lifeBall", object(f.lifeBall.get()));
    j.set("lifeBallShown", f.lifeBallShown);
    return j;
}

}  // namespace

// Puts the whole dump together from the helpers above and changes nothing in the match, so it can
// be called at any moment once the match and its parts exist.
Json MatchScene::state() const {
    const Match& m = *m_match;
    Json j = Json::object();
    j.set("mode", m.params.mode);
    j.set("matchState", stateTable(m.state));
    j.set("matchFlags", flagTable(m.flags));
    j.set("lives", m.lives);
    j.set("score", m.score);
    j.set("ballsPlayed", m.ballsPlayed);
    j.set("goalsScored", m.goalsScored);
    j.set("levelNo", m.levelNo);
    j.set("isPaused", m.isPaused);
    j.set("sceneShown", m.sceneShown);
    j.set("isLeaving", m.isLeaving);
    const TargetArea& area = m.parts->features.target;
    j.set("targetAreaActive", area.targetAreaActive);
    // While the area is inactive its edges are written as null, so numbers left over from an
    // earlier target cannot be taken for a live one.
    const bool target = area.targetAreaActive;
    j.set("targetAreaLeft", target ? Json(area.targetAreaLeft) : Json());
    j.set("targetAreaTop", target ? Json(area.targetAreaTop) : Json());
    j.set("targetAreaBottom", target ? Json(area.targetAreaBottom) : Json());

    Json balls = Json::array();
    // Keeps the order of m.balls. Each entry is dereferenced directly, so the list must not hold
    // null pointers.
    for (const auto& b : m.balls) balls.push(ballRecord(m, *b));
    j.set("balls", std::move(balls));
    j.set("goalie", goalieState(m));
    j.set("features", features(m));

    const platform::Image* leg = m.sprites.playerLeg.get();
    j.set("legRotation", leg ? leg->rotation : 0.0);
    const KickControl& kick = m_parts->kick;
    const platform::Rect* bar = kick.barStrength.get();
    j.set("barWidth", bar ? bar->width : 0.0);
    j.set("barAlpha", bar ? bar->alpha : 0.0);
    j.set("touchStartTime", kick.touchStartTime());
    j.set("boosterBusy", kick.boosterBusy());
    const platform::Image* booster = kick.booster.get();
    const platform::Image* grey = kick.boosterGrey.get();
    // Shown here means an image with some opacity: a booster faded to alpha 0 still exists but
    // reads as false.
    j.set("boosterShown", booster && booster->alpha > 0);
    j.set("boosterGreyShown", grey && grey->alpha > 0);
    j.set("boosts", m.options.getNumber("boosts"));
    j.set("fxOn", m.options.getString("fxOn"));
    j.set("physicsRunning", m.world && m.world->isRunning());

    Json timers = Json::object();
    // The first two are list sizes, while `pending` is the timers' own count and is not added up
    // from them here.
    timers.set("matchTimers", m.timers.matchTimers().size());
    timers.set("levelTimers", m.timers.levelTimers().size());
    timers.set("pending", m.timers.pendingCount());
    timers.set("obstacleLegTimerExists", m.timers.obstacleLegTimerExists());
    timers.set("dashTimer", static_cast<bool>(m.timers.dashTimer));
    j.set("timers", std::move(timers));
    return j;
}

}  // namespace match
