/*
 * Turns the hand-written level rows into typed data and hands them out by level number. Small
 * builders make each ScriptAction and most goalie entries, filling only the fields that kind
 * needs, and buildTable lists the rows with them. levelScript builds the table at its first call,
 * keeps it for the rest of the program and returns references into it. Rows are found by position,
 * so the row of level n has to stand at index n - 1. Times stay relative here; no action is run
 * and no timer is started.
 */
#include "match/level_table.h"

#include <array>
#include <stdexcept>
#include <string>

namespace match {
namespace {

using V = ScriptVec;

// A constant rather than a function, because an action of this base has no offset to give.
constexpr ScriptTime now{ScriptTime::Base::Now, 0};
// Counts from the level start whatever the goalie does: at(100) means 100 ms in, even if the
// walk-in takes far longer.
constexpr ScriptTime at(double ms) {
    return {ScriptTime::Base::Level, ms};
}
// Shifts with the walk-in: if the goalie needs 1000 ms to get ready, g(300) falls 1300 ms after
// the level start and g() at exactly 1000. Each row without a goalie therefore uses only `at` and
// `now`.
constexpr ScriptTime g(double ms = 0) {
    return {ScriptTime::Base::Goalie, ms};
}

// Optional parts of a throw, kept in a struct so that a row can name just the ones it sets, as in
// {.force = tfg}. Rows write V{330, 0} in full because an optional<V> cannot be built from a bare
// pair of numbers.
struct ThrowArgs {
    bool delayed = false;
    // Empty differs from V{0, 0}: an empty value says that the row gives no position, while zeros
    // are a real one. The same holds for `force`.
    std::optional<V> at;
    std::optional<V> force;
};

// `type` is kept as a view, not copied, so it must outlive the table. The string literals in the
// rows do; a temporary std::string would leave a dangling view.
ScriptAction throwIn(ScriptTime when, std::string_view type, ThrowArgs a = {}) {
    return {.when = when,
            .act = ScriptAct::Throw,
            .throwType = type,
            .delayed = a.delayed,
            .at = a.at,
            .force = a.force};
}
// Takes the force first and the point second, although the fields are declared the other way
// round. Both are V, so swapped arguments compile without a warning: in level 9, {-30, -60} is the
// force and {0, 15} the point from the centre.
ScriptAction goalieThrow(ScriptTime when, V force, V point) {
    return {.when = when, .act = ScriptAct::GoalieThrow, .at = point, .force = force};
}
// The single number goes into `jumpY`; `force` stays empty, so code handling a jump must not look
// there. The jumps in the table all pass a negative value, such as -430.
ScriptAction jump(ScriptTime when, double fy) {
    return {.when = when, .act = ScriptAct::Jump, .jumpY = fy};
}
// Needs both components, unlike a jump, and stores them in `force`. Level 49 uses this for a
// mostly sideways push of {-800, -200}.
ScriptAction push(ScriptTime when, V force) {
    return {.when = when, .act = ScriptAct::Push, .force = force};
}
// `returnX` is stored in `toX`, the field that a shuffle and a dash also use for their targets.
// Level 55 shows all arguments: force {-250, -620}, return to 790, point {0, -130} and noReturn
// true. The return x is still stored when noReturn is set.
ScriptAction flip(ScriptTime when, V force, double returnX, V point, bool noReturn = false) {
    return {.when = when,
            .act = ScriptAct::Flip,
            .at = point,
            .force = force,
            .toX = returnX,
            .noReturn = noReturn};
}
// Leaving out `toX` keeps the field empty, which is not the same as a target of 0. Level 16 gives
// only the start, 790, while level 26 gives both ends, 790 and 290.
ScriptAction shuffle(ScriptTime when, V force, double fromX, std::optional<double> toX = {}) {
    return {.when = when, .act = ScriptAct::Shuffle, .force = force, .fromX = fromX, .toX = toX};
}
// The target comes before the force here, the reverse of the shuffle. Level 10 dashes to 630 with
// {-15, -100} and sets onDashTimer; level 46 dashes to 330 and leaves it false.
ScriptAction dash(ScriptTime when, double toX, V force, bool onDashTimer = false) {
    return {.when = when,
            .act = ScriptAct::Dash,
            .force = force,
            .toX = toX,
            .onDashTimer = onDashTimer};
}
// Carries nothing but its time. Levels 38, 59 and 61 use it at g(1200), 900 ms after the goalie's
// throw at g(300), so moving that throw later also shortens the gap before he leaves.
ScriptAction leave(ScriptTime when) {
    return {.when = when, .act = ScriptAct::Leave};
}
// Has no force or position of its own. Levels 23 and 29 use it at g(150), after their pin throw at
// 100 ms from the level start.
ScriptAction armResponse(ScriptTime when) {
    return {.when = when, .act = ScriptAct::ArmResponse};
}
// Fixes the time to `now`, so a stone belongs to the level start wherever it is listed. In level
// 13 it comes after a throw at 1100 ms and still has no timer. Position in the list orders only
// actions with equal times.
ScriptAction stone(V pos, double height) {
    return {.when = now, .act = ScriptAct::Stone, .at = pos, .stoneHeight = height};
}

// `present` is false, and that is what marks the row as having no goalie. The default fromX and
// toX of 1090 and 790 are still in the struct, so they say nothing about whether one appears.
constexpr ScriptGoalie none{};
// Leaves `y` empty, so the walk-in uses the usual height. Level 20 needs a y of -350 and therefore
// writes out its ScriptGoalie instead of calling this.
ScriptGoalie enter(double fromX, double toX) {
    return {.present = true, .fromX = fromX, .toX = toX};
}
// Works on a copy and returns it, so it can wrap `enter` and keep the walk-in coordinates. `stays`
// is a separate choice: levels 43, 54 and 64 pass true, level 49 passes false.
ScriptGoalie evil(ScriptGoalie e, bool stays) {
    e.evil = true;
    e.stays = stays;
    return e;
}

// Shared by the rows that count the whole goal mouth. `target` is a view as well, so it must point
// at text with static lifetime, as this literal and the arrow patterns do.
constexpr const char* kGoal = "goal";

// Each row as the level designer wrote it: times in ms after the level start, g(t) after the
// goalie stands ready, `now` during the start itself.
std::array<LevelScript, kScriptedLevels> buildTable() {
    // Changing this alters levels 7, 30 and 43. Levels 8 and 36 also throw with "throwFromGoal"
    // but give no force, so they do not follow it.
    const V tfg{-45, -30};  // the usual throw out of the goal
    // Used by levels 13, 20, 46, 58 and 64. It has the same y as `tfg` and a stronger x, so the
    // ball gets more sideways force for the same vertical one.
    const V lob{-65, -30};
    // Columns are level, balls, goalie, script, target and extra-life position. Level 2 reads: one
    // ball, goalie from 1090 to 260, a pin throw after 100 ms, a jump of -430 at 300 ms after he
    // is ready, the whole goal, extra life at (810, 139). In each row the ball count equals the
    // number of throwIn and goalieThrow entries, so change them together. Too many rows fail to
    // compile, but too few compile and leave default rows with level 0 and an empty script at the
    // end.
    return {{
        {1, 1, none, {throwIn(at(100), "pin")}, "GGGGGGGGG", {510, 379}},
        {2, 1, enter(1090, 260), {throwIn(at(100), "pin"), jump(g(300), -430)}, kGoal, {810, 139}},
        {3,
         1,
         none,
         {throwIn(now, "hoverPhysics", {.at = V{330, 0}, .force = V{-5, 0}})},
         "GGGGGGGGG",
         {810, 249}},
        {4, 1, none, {throwIn(at(100), "pin")}, "GGGGRRRRR", {510, 269}},
        {5, 1, none, {throwIn(at(100), "pin")}, "RRGGGGGRR", {470, 249}},
        {6, 1, enter(1090, 340), {throwIn(at(100), "pin"), jump(g(300), -430)}, kGoal, {810, 229}},
        {7, 1, none, {throwIn(at(500), "throwFromGoal", {.force = tfg})}, "RRRRRRGGG", {810, 359}},
        {8,
         6,
         enter(1090, 640),
         {throwIn(g(1000), "throwFromGoal"), jump(g(2000), -450), throwIn(g(2500), "throwFromGoal"),
          throwIn(g(4000), "throwFromGoal"), throwIn(g(5500), "throwFromGoal"),
          throwIn(g(7000), "throwFromGoal"), throwIn(g(8500), "throwFromGoal")},
         kGoal,
         {410, 279}},
        {9,
         1,
         enter(1090, 740),
         {goalieThrow(g(300), {-30, -60}, {0, 15}), jump(g(1100), -430)},
         kGoal,
         {410, 429}},
        {10,
         1,
         enter(1090, 790),
         {goalieThrow(g(300), {-25, -60}, {0, -15}), dash(g(1100), 630, {-15, -100}, true)},
         kGoal,
         {410, 429}},
        {11,
         1,
         enter(1090, 790),
         {throwIn(at(100), "pin"), flip(g(300), {-150, -502}, 790, {0, 0})},
         kGoal,
         {620, 429}},
        {12, 1, enter(1090, 340), {throwIn(g(100), "hoverPhysics")}, "RRRRRRGGG", {710, 429}},
        {13,
         1,
         none,
         {throwIn(at(1100), "throwFromGoal", {.force = lob}), stone({730, 453}, 10)},
         "RRRRRRRGG",
         {700, 429}},
        {14,
         5,
         enter(1090, 640),
         {jump(g(300), -250),
          throwIn(g(1000), "throwleft", {.delayed = true, .at = V{510, 50}, .force = V{-25, -50}}),
          throwIn(g(1500), "throwleft", {.delayed = true, .at = V{560, 50}, .force = V{-25, -50}}),
          throwIn(g(2000), "throwleft", {.delayed = true, .at = V{610, 50}, .force = V{-30, -50}}),
          throwIn(g(2500), "throwleft", {.delayed = true, .at = V{660, 50}, .force = V{-30, -50}}),
          throwIn(g(3000), "throwleft", {.delayed = true, .at = V{710, 50}, .force = V{-30, -50}})},
         kGoal,
         {810, 159}},
        {15,
         1,
         enter(1090, 790),
         {goalieThrow(g(300), {-40, -60}, {0, -17}), jump(g(1100), -410)},
         kGoal,
         {610, 429}},
        {16,
         1,
         enter(1090, 640),
         {throwIn(now, "hoverPhysics"), shuffle(g(1100), {-15, -100}, 790)},
         kGoal,
         {780, 429}},
        {17,
         2,
         none,
         {throwIn(at(200), "throwleft", {.delayed = true, .at = V{410, 420}, .force = V{-15, -70}}),
          throwIn(at(1200), "throwleft",
                  {.delayed = true, .at = V{460, 420}, .force = V{-14, -77}})},
         "GGGGGGRRR",
         {510, 279}},
        {18, 1, enter(1090, 790), {throwIn(g(), "bigBall")}, kGoal, {510, 254}},
        {19,
         1,
         none,
         {throwIn(at(100), "throwleft", {.delayed = true, .at = V{690, 430}, .force = V{-75, 0}}),
          stone({230, 453}, 5)},
         "RGGGGGGGR",
         {710, 329}},
        {20,
         1,
         ScriptGoalie{.present = true, .fromX = 1090, .toX = 510, .y = -350},
         {throwIn(g(1100), "throwFromGoal", {.force = lob}), jump(g(2500), -500)},
         kGoal,
         {700, 429}},
        {21, 1, enter(1090, 460), {goalieThrow(g(300), {-9, -70}, {0, 3})}, kGoal, {790, 159}},
        {22,
         1,
         enter(1090, 690),
         {throwIn(g(), "hoverPhysics"), flip(g(300), {-230, -200}, 690, {0, 0})},
         kGoal,
         {760, 159}},
        {23,
         1,
         enter(1090, 290),
         {throwIn(at(100), "pin"), armResponse(g(150))},
         kGoal,
         {790, 179}},
        {24,
         1,
         enter(1090, 810),
         {throwIn(g(), "hoverPhysics", {.at = V{560, 0}, .force = V{-10, 0}}), jump(g(300), -230)},
         kGoal,
         {540, 259}},
        {25, 1, none, {throwIn(at(100), "hoverPhysics")}, "RRRGGGRRR", {790, 276}},
        {26,
         1,
         enter(1090, 790),
         {throwIn(g(), "hoverPhysics", {.at = V{710, 0}, .force = V{-15, 0}}),
          shuffle(g(400), {-15, -100}, 790, 290)},
         kGoal,
         {837, 429}},
        {27,
         1,
         enter(1090, 790),
         {throwIn(g(200), "hoverPhysics", {.delayed = true, .at = V{180, 175}}),
          jump(g(300), -430)},
         kGoal,
         {710, 159}},
        {28,
         1,
         enter(1090, 280),
         {throwIn(g(100), "falldownHighAboveHead", {.delayed = true})},
         kGoal,
         {780, 159}},
        {29,
         1,
         enter(1090, 790),
         {throwIn(at(100), "pin"), armResponse(g(150))},
         kGoal,
         {810, 149}},
        {30,
         2,
         enter(1090, 790),
         {goalieThrow(g(800), {-31, -50}, {0, -15}),
          throwIn(g(1000), "throwFromGoal", {.force = tfg}), jump(g(1600), -430)},
         kGoal,
         {720, 179}},
        {31,
         2,
         enter(1090, 790),
         {goalieThrow(g(100), {-30, -45}, {0, -19}), goalieThrow(g(1000), {-30, -60}, {0, -19})},
         kGoal,
         {510, 229}},
        {32, 1, none, {throwIn(at(100), "pin")}, "GRRRRRRRR", {810, 129}},
        {33,
         1,
         enter(1090, 790),
         {throwIn(g(50), "throwleft", {.delayed = true, .at = V{650, 335}, .force = V{-20, -80}}),
          flip(g(300), {-150, -502}, 790, {0, 0})},
         kGoal,
         {837, 429}},
        {34, 1, enter(1090, 540), {goalieThrow(g(300), {-15, -70}, {0, 5})}, kGoal, {810, 279}},
        {35,
         1,
         enter(1090, 610),
         {goalieThrow(g(300), {-18, -70}, {0, 5}), push(g(1300), {0, -250}),
          shuffle(g(2300), {15, -100}, 610, 790)},
         kGoal,
         {710, 159}},
        {36, 1, enter(1090, 740), {throwIn(g(), "throwFromGoal")}, kGoal, {610, 179}},
        {37,
         1,
         enter(1090, 440),
         {goalieThrow(g(300), {-15, -55}, {0, 3}), shuffle(g(1100), {35, -100}, 440, 840)},
         kGoal,
         {837, 129}},
        {38,
         1,
         enter(1090, 790),
         {goalieThrow(g(300), {-31, -65}, {0, -5}), leave(g(1200))},
         "RRRRRGGGR",
         {660, 329}},
        {39, 1, enter(1090, 840), {goalieThrow(g(300), {-25, -80}, {0, 5})}, kGoal, {810, 159}},
        {40,
         1,
         enter(1090, 320),
         {throwIn(at(100), "hoverPhysics"), jump(g(300), -350), stone({630, 453}, 10)},
         "RRRRRRRRG",
         {760, 429}},
        {41,
         1,
         enter(1090, 690),
         {goalieThrow(g(300), {-70, -35}, {0, 3}), jump(g(3000), -400)},
         kGoal,
         {837, 429}},
        {42,
         6,
         none,
         {throwIn(at(100), "hoverPhysics", {.at = V{810, 235}, .force = V{-6, 0}}),
          throwIn(at(100), "throwleft", {.delayed = true, .at = V{810, 120}, .force = V{-33, -60}}),
          throwIn(at(1400), "hoverPhysics", {.at = V{810, 235}, .force = V{-6, 0}}),
          throwIn(at(2100), "throwleft",
                  {.delayed = true, .at = V{810, 170}, .force = V{-35, -60}}),
          throwIn(at(4100), "throwleft",
                  {.delayed = true, .at = V{810, 120}, .force = V{-33, -60}}),
          throwIn(at(6100), "throwleft",
                  {.delayed = true, .at = V{810, 170}, .force = V{-35, -60}})},
         "RRRGGGGGR",
         {510, 316}},
        {43,
         6,
         evil(enter(1090, 790), true),
         {throwIn(g(1000), "throwFromGoal", {.force = tfg}),
          throwIn(g(1200), "throwFromGoal", {.force = tfg}),
          throwIn(g(1400), "throwFromGoal", {.force = tfg}),
          throwIn(g(1600), "throwFromGoal", {.force = tfg}),
          throwIn(g(2600), "throwFromGoal", {.force = tfg}),
          throwIn(g(3600), "throwFromGoal", {.force = tfg})},
         kGoal,
         {780, 149}},
        {44,
         1,
         enter(1090, 790),
         {throwIn(at(100), "pin"), flip(g(300), {-170, -542}, 790, {0, -100})},
         kGoal,
         {610, 329}},
        {45, 1, enter(1090, 690), {throwIn(g(), "pin")}, kGoal, {830, 149}},
        {46,
         1,
         enter(1090, 790),
         {dash(g(300), 330, {-15, -100}), throwIn(g(1000), "throwFromGoal", {.force = lob})},
         kGoal,
         {510, 429}},
        {47,
         1,
         enter(1090, 490),
         {throwIn(g(100), "hoverPhysics", {.at = V{210, 235}}), jump(g(900), -450)},
         "GGGGGGGGR",
         {780, 229}},
        {48,
         1,
         enter(1090, 840),
         {goalieThrow(g(300), {-22, -90}, {0, 0}), push(g(1700), {0, -650})},
         kGoal,
         {790, 149}},
        {49,
         1,
         evil(enter(1090, 790), false),
         {goalieThrow(g(300), {-35, -60}, {0, -5}), push(g(1700), {-800, -200})},
         "GGGGGGGGR",
         {810, 159}},
        {50, 1, enter(1090, 690), {goalieThrow(g(300), {-70, 200}, {0, 3})}, kGoal, {790, 129}},
        {51, 1, none, {throwIn(at(100), "hoverPhysics")}, "GGRRRRRRR", {510, 224}},
        {52,
         1,
         none,
         {throwIn(at(200), "throwleft",
                  {.delayed = true, .at = V{790, 420}, .force = V{-25, -90}})},
         "RRGGGRRRR",
         {710, 159}},
        {53,
         1,
         enter(1090, 340),
         {throwIn(g(100), "falldownNearHead", {.delayed = true}), jump(g(300), -250)},
         "RRRRRRRRG",
         {780, 429}},
        {54,
         3,
         evil(enter(1090, 790), true),
         {throwIn(at(100), "hoverPhysics", {.at = V{310, 235}, .force = V{-6, 0}}),
          throwIn(at(600), "hoverPhysics", {.at = V{460, 235}, .force = V{-6, 0}}),
          throwIn(at(1100), "hoverPhysics", {.at = V{610, 235}, .force = V{-6, 0}})},
         kGoal,
         {790, 149}},
        {55,
         1,
         enter(1090, 790),
         {throwIn(at(100), "pin"), flip(g(300), {-250, -620}, 790, {0, -130}, true)},
         "RRRRRRGGG",
         {720, 429}},
        {56,
         1,
         enter(1090, 490),
         {goalieThrow(g(300), {-20, -70}, {0, 3}), shuffle(g(1100), {15, -100}, 490, 790)},
         kGoal,
         {837, 139}},
        {57, 1, enter(890, 660), {goalieThrow(g(1000), {92, 450}, {0, 0})}, kGoal, {710, 129}},
        {58,
         1,
         enter(1090, 790),
         {throwIn(g(1600), "throwFromGoal", {.force = lob})},
         "GGGGRRRRR",
         {760, 169}},
        {59,
         1,
         enter(1090, 790),
         {goalieThrow(g(300), {-25, -80}, {0, -15}), leave(g(1200))},
         "RRGGGRRRR",
         {410, 309}},
        {60,
         1,
         enter(1090, 840),
         {goalieThrow(g(300), {-10, 300}, {0, 0}), push(g(1100), {40, 0})},
         kGoal,
         {790, 179}},
        {61,
         1,
         enter(1090, 690),
         {goalieThrow(g(300), {-40, -30}, {0, 3}), leave(g(1200))},
         "RGGRRRRRR",
         {810, 169}},
        {62,
         1,
         enter(1090, 790),
         {goalieThrow(g(300), {-40, -60}, {0, 6}), shuffle(g(1100), {-15, -100}, 790)},
         kGoal,
         {510, 79}},
        {63,
         4,
         enter(1090, 790),
         {throwIn(g(300), "throwleft", {.delayed = true, .at = V{410, 335}, .force = V{-10, 0}}),
          throwIn(g(300), "throwleft", {.delayed = true, .at = V{360, 335}, .force = V{-10, 0}}),
          throwIn(g(300), "throwleft", {.delayed = true, .at = V{310, 335}, .force = V{-10, 0}}),
          goalieThrow(g(2000), {-50, -40}, {0, -20})},
         "RRRRRRRRG",
         {690, 379}},
        {64,
         1,
         evil(enter(1090, 790), true),
         {shuffle(g(300), {-10, -100}, 790, 340),
          throwIn(g(1100), "throwFromGoal", {.force = lob})},
         "RGGGGGGGR",
         {560, 79}},
        {65,
         2,
         enter(1090, 790),
         {throwIn(g(), "hoverPhysics", {.delayed = true}),
          goalieThrow(g(3495), {-150, -10}, {0, 5})},
         "GRRRRRRRR",
         {797, 129}},
    }};
}

}  // namespace

// Throws std::out_of_range for a level outside the table, such as 0 or 66, rather than falling
// back to another row. The returned reference stays valid until the program ends, so callers may
// keep it.
const LevelScript& levelScript(int level) {
    // Built once, on the first call, and constant afterwards. The language makes this
    // initialisation thread-safe, and later calls pay only for the range check and the index.
    static const std::array<LevelScript, kScriptedLevels> table = buildTable();
    // Has to come before the subtraction below: level 0 would give -1, which becomes a huge index
    // once cast to size_t, and operator[] does not check it.
    if (level < 1 || level > kScriptedLevels) {
        throw std::out_of_range("no script for level " + std::to_string(level));
    }
    // Level 1 is at index 0 and level 65 at index 64. The row's own `level` field is not
    // consulted, so inserting or reordering rows shifts what each level plays.
    return table[static_cast<std::size_t>(level - 1)];
}

}  // namespace match
