/*
 * Walks the table of scripted levels row by row and checks that its columns agree with each other,
 * then that level numbers outside the table are refused.
 */
#include "match/level_table.h"

#include "match/balls.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

namespace {

using match::levelScript;
using match::ScriptAct;

// A row copied wrongly tends to break one of these: a ball without its throw, a goalie move in a
// level without a goalie, a target string one arrow short.
TEST(LevelTable, EveryRowIsConsistent) {
    const std::set<std::string> throwTypes(std::begin(match::kThrowTypes),
                                           std::end(match::kThrowTypes));
    for (int level = 1; level <= match::kScriptedLevels; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const auto& row = levelScript(level);
        EXPECT_EQ(row.level, level);
        int thrown = 0;
        for (const auto& a : row.script) {
            if (a.act == ScriptAct::Throw) {
                ++thrown;
                EXPECT_TRUE(throwTypes.count(std::string(a.throwType))) << a.throwType;
            } else if (a.act == ScriptAct::GoalieThrow) {
                // A throw by the goalie uses up a ball too, so it counts towards the row's balls.
                ++thrown;
            }
            // Whatever is neither a plain throw nor a stone needs a goalie on the pitch,
            // GoalieThrow included.
            const bool goalieMove = a.act != ScriptAct::Throw && a.act != ScriptAct::Stone;
            if (goalieMove) {
                EXPECT_TRUE(row.goalie.present);
            }
            if (a.act == ScriptAct::Stone) {
                EXPECT_TRUE(a.stoneHeight == 10 || a.stoneHeight == 5);
            }
        }
        EXPECT_EQ(thrown, row.balls);
        // Either the whole goal or nine arrows of G and R with at least one G, such as RRGGGGGRR.
        if (row.target != "goal") {
            ASSERT_EQ(row.target.size(), 9u);
            EXPECT_EQ(row.target.find_first_not_of("GR"), std::string::npos);
            EXPECT_NE(row.target.find('G'), std::string::npos);
        }
        EXPECT_GT(row.extraLife.x, 60);
        EXPECT_LT(row.extraLife.x, 870);
    }
    // Levels 0 and 66 throw; they are not clamped to a neighbouring row.
    EXPECT_THROW(levelScript(0), std::out_of_range);
    EXPECT_THROW(levelScript(66), std::out_of_range);
}

}  // namespace
