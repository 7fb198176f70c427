/*
 * Brings a level to life from its row in the level table. beginLevel resets the per-level state,
 * lets mapEndless turn numbers above 65 into a drawn row, brings the goalie in and passes the
 * delay it gets back to runScript. runScript then either runs an action at once or hangs it on a
 * level timer, and both ways end in runAction, which calls the ball, goalie and stone functions.
 * Old timers must be cancelled before the new script is scheduled, and the goalie must enter first
 * because script times can count from that delay.
 */
#include "match/level_start.h"

#include "match/balls.h"
#include "match/goalie_moves.h"
#include "match/goalie_play.h"
#include "match/kick.h"
#include "match/level_features.h"
#include "match/level_table.h"
#include "match/match_parts.h"
#include "match/match_state.h"
#include "platform/runtime.h"

#include <string>

namespace match {
namespace {

constexpr const char* kStandard = "standard";
constexpr const char* kEvil = "evilGoalie";

// An absent force or point becomes (0, 0) here, except for Throw, which passes on just the values
// that were set so that throwBall can tell "not given" from 0.
void runAction(Match& m, const ScriptAction& a) {
    platform::Group& group = m.group;
    const ScriptVec f = a.force.value_or(ScriptVec{});
    const ScriptVec at = a.at.value_or(ScriptVec{});
    switch (a.act) {
    case ScriptAct::Throw: {
        ThrowArgs args{.delayed = a.delayed};
        if (a.at) {
            args.x = a.at->x;
            args.y = a.at->y;
        }
        if (a.force) {
            args.fx = a.force->x;
            args.fy = a.force->y;
        }
        throwBall(m, group, std::string(a.throwType), args);
        break;
    }
    case ScriptAct::GoalieThrow:
        goalieThrow(m, group, f.x, f.y, at.x, at.y);
        break;
    case ScriptAct::Jump:
        goalieJump(m, a.jumpY);
        break;
    case ScriptAct::Push:
        goaliePush(m, f.x, f.y);
        break;
    case ScriptAct::Flip:
        // Without a return x the flip goes back to 790, the same x a row's goalie walks to by
        // default. Shuffle instead hands its optionals on unresolved.
        goalieFlip(m, f.x, f.y, a.toX.value_or(790), at.x, at.y, a.noReturn);
        break;
    case ScriptAct::Shuffle:
        goalieShuffle(m, f.x, f.y, a.fromX, a.toX);
        break;
    case ScriptAct::Dash:
        goalieDash(m, a.toX.value_or(0), f.x, f.y, a.onDashTimer);
        break;
    case ScriptAct::Leave:
        goalieLeave(m, group, m.state.goalieKind);
        break;
    case ScriptAct::ArmResponse:
        m.flags.enableResponseAction = true;
        break;
    case ScriptAct::Stone:
        placeStone(m, group, at.x, a.stoneHeight);
        break;
    }
}

// Looks up with find so that asking about a level without an entry gives "standard" and adds
// nothing to the map.
std::string kindOf(const Match& m, int level) {
    auto it = m.levelGoalieKind.find(level);
    return it == m.levelGoalieKind.end() ? std::string(kStandard) : it->second;
}

bool usedIn(const Match& m, int level) {
    auto it = m.levelGoalieUsed.find(level);
    return it != m.levelGoalieUsed.end() && it->second;
}

// Step 7: above 65 a script is drawn; a draw equal to the one just played counts as a retry.
void mapEndless(Match& m, int& previous, int& next) {
    MatchStateTable& st = m.state;
    if (next <= kScriptedLevels) return;
    // Going from 65 to 66 keeps previous at 65, a real row. Later steps take previous from the
    // last draw: with row 12 drawn for 66, the call (66, 67) becomes (12, new draw), and a retry
    // (67, 67) becomes that draw twice.
    if (previous == kScriptedLevels && next == kScriptedLevels + 1) {
        st.levelNoReal = m.runtime.random(1, kScriptedLevels);
        next = st.levelNoReal;
    } else if (previous != next) {
        previous = st.levelNoReal;
        st.levelNoReal = m.runtime.random(1, kScriptedLevels);
        next = st.levelNoReal;
    } else {
        previous = next = st.levelNoReal;
    }
    if (auto* small = m.parts->hud.levelNoTextSmall.get())
        small->setText(std::to_string(st.levelNoReal));
}

void clearOldLevel(Match& m) {
    removeTargetArrows(m);
    removeTargetArea(m);
    removeExtraLife(m);
    removeStone(m);
}

}  // namespace

// The timers hold references to the row's actions, so the row must outlive them. With a goalie
// delay of 1200, a Goalie action at 300 fires after 1500 ms.
void runScript(Match& m, const LevelScript& row, double goalieReadyDelay) {
    for (const ScriptAction& a : row.script) {
        switch (a.when.base) {
        case ScriptTime::Base::Now:
            runAction(m, a);
            break;
        case ScriptTime::Base::Level:
            m.timers.addLevelTimer(a.when.ms, [&m, &a] { runAction(m, a); });
            break;
        case ScriptTime::Base::Goalie:
            m.timers.addLevelTimer(goalieReadyDelay + a.when.ms, [&m, &a] { runAction(m, a); });
            break;
        }
    }
}

void beginLevel(Match& m, int previousLevel, int newLevel) {
    MatchStateTable& st = m.state;
    MatchFlags& fl = m.flags;
    m.levelGoalieUsed[m.levelNo] = false;
    // A retry schedules the same script again, so actions still waiting from the last attempt have
    // to go first.
    m.timers.cancelGoalieTimers();
    m.timers.cancelLevelTimers();

    fl.goalieStaysAtHitMiss = fl.enableResponseAction = fl.useEvilGoalie = false;
    st.goalieKind = kStandard;
    if (auto* evil = m.sprites.evilheadOn.get()) evil->alpha = 0;
    st.numOfBallsInLevel = 1;
    st.numOfBallsThrownIn = st.numOfBallsSuccessful = st.numOfBallsFailed = 0;

    m.parts->kick.refreshBooster();
    // mapEndless overwrites both parameters. The goalie maps below are keyed by the running level
    // numbers, so these are kept aside.
    const int seenPrevious = previousLevel, seenNew = newLevel;
    // With no lives left the resets above still happen, but no goalie, script or target follows.
    if (m.lives <= 0) return;

    mapEndless(m, previousLevel, newLevel);
    const bool isNewLevel = previousLevel != newLevel;
    if (isNewLevel) clearOldLevel(m);

    if (auto* sorry = m.sprites.sorryImg.get(); sorry && sorry->alpha > 0) {
        m.runtime.tweens().cancelObject(*sorry);
        m.scope.to(*sorry, {.xScale = 0.01, .yScale = 0.01, .alpha = 0, .timeMs = 200});
    }
    m.stopBody(m.bodies.leg);
    if (m.world) m.world->setAngle(m.bodies.leg, 0);
    if (auto* leg = m.sprites.playerLeg.get()) leg->rotation = 0;

    // The later test wins: the start of a match waits 1000 even though no goalie exists yet. A
    // goalie already on the field enters with 0.
    double goalieEntryTime = 0;
    if (!fl.goalie1Exists) goalieEntryTime = 500;
    if (previousLevel == 0) goalieEntryTime = 1000;

    const LevelScript& row = levelScript(newLevel);
    st.numOfBallsInLevel = row.balls;
    double ready = 0;
    if (row.goalie.present) {
        if (row.goalie.evil) {
            fl.useEvilGoalie = true;
            st.goalieKind = kEvil;
        }
        if (row.goalie.stays) fl.goalieStaysAtHitMiss = true;
        ready = goalieEnter(m, m.group, goalieEntryTime, row.goalie.fromX, row.goalie.toX,
                            st.goalieKind, seenPrevious, seenNew, row.goalie.y);
    }
    // Without a goalie `ready` is still 0, so Goalie times then count from the level start.
    runScript(m, row, ready);
    if (isNewLevel) {
        if (row.target == "goal") {
            setFullGoalTarget(m, m.group);
        } else if (const auto flags = arrowPattern(std::string(row.target))) {
            setTargetArrows(m, m.group, *flags);
        }
        // With an interval of 5 the ball is offered after 4, 9 or 14 completed levels. The test
        // for done > 0 keeps it out of the first level even with an interval of 1.
        const int done = st.levelsCompleted;
        if (done > 0 && (done + 1) % st.showLifeEveryXLevels == 0)
            offerExtraLife(m, m.group, row.extraLife.x, row.extraLife.y);
    }

    // Level 0 stands for "before the match" and counts as standard. The new kind must be stored
    // before the comparison, and the leaving goalie is named by the previous level's kind because
    // st.goalieKind already holds the new one. In a retry both sides are the same level, so nobody
    // leaves.
    m.levelGoalieKind[0] = kStandard;
    m.levelGoalieKind[seenNew] = st.goalieKind;
    if ((usedIn(m, seenPrevious) && !usedIn(m, seenNew)) ||
        kindOf(m, seenPrevious) != kindOf(m, seenNew))
        goalieLeave(m, m.group, kindOf(m, seenPrevious));
    if (st.numOfBallsInLevel > 1) announceMultiball(m);
}

}  // namespace match
