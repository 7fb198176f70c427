#include "match/level_table.h"

#include "match/balls.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

namespace level_table_test {

namespace {

using match::levelScript;
using match::ScriptAct;
using match::ScriptVec;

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

std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}
std::string vec(const std::optional<ScriptVec>& v) {
    return v ? "(" + number(v->x) + " " + number(v->y) + ")" : "-";
}
std::string maybe(const std::optional<double>& v) {
    return v ? number(*v) : "-";
}

// Every field of a row, the defaults too, so a value dropped or moved while a row is rewritten
// shows; doubles in full.
std::string describe(const match::LevelScript& row) {
    const auto& g = row.goalie;
    std::string out = number(row.level) + " balls " + number(row.balls) + " goalie " +
                      (g.present ? "in" : "out") + " " + number(g.fromX) + " " + number(g.toX) +
                      " " + maybe(g.y) + (g.evil ? " evil" : "") + (g.stays ? " stays" : "") +
                      " target " + std::string(row.target) + " life " + vec(row.extraLife) + ":";
    for (const auto& a : row.script) {
        out += " [" + number(static_cast<int>(a.when.base)) + "+" + number(a.when.ms) + " act " +
               number(static_cast<int>(a.act)) + " '" + std::string(a.throwType) + "'" +
               (a.delayed ? " delayed" : "") + " at " + vec(a.at) + " force " + vec(a.force) +
               " jump " + number(a.jumpY) + " from " + maybe(a.fromX) + " to " + maybe(a.toX) +
               (a.noReturn ? " noReturn" : "") + (a.onDashTimer ? " onDashTimer" : "") + " stone " +
               number(a.stoneHeight) + "]";
    }
    return out;
}

// The levels are tuned by hand and proven winnable as they stand: a row may change only on
// purpose, and then the digest below moves with it in the same commit.
TEST(LevelTable, RowsKeepTheirTunedValues) {
    std::uint64_t digest = 14695981039346656037ull;  // FNV-1a over every row's description
    std::string all;
    for (int level = 1; level <= match::kScriptedLevels; ++level) {
        const std::string row = describe(levelScript(level)) + "\n";
        for (unsigned char c : row) digest = (digest ^ c) * 1099511628211ull;
        all += row;
    }
    EXPECT_EQ(digest, 13487261250518398814ull)
        << "digest moved: " << digest << "; the rows now read:\n"
        << all;
}

}  // namespace

}  // namespace level_table_test
