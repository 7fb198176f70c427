// Where the online overlays' texts land, as drawn with the shipped font and art: the game-over
// answer of 0 in the rank face's slot, and the ranking's columns apart whatever they hold.
#include <gtest/gtest.h>

#include "core/languages.h"
#include "hub_fixture.h"
#include "online/gameover_overlay.h"

#include <optional>
#include <string>
#include <vector>

namespace online_layout_test {

using hub_test::CallRecorder;
using hub_test::HubFixture;

using namespace platform;

namespace {

// Edges in the stage's units, with y growing downward, so top is the smaller number.
struct Box {
    double left, top, right, bottom;
};

/// The drawn box of the first visible object with this text or image, as the driver's
/// `objects` shows it.
std::optional<Box> drawn(Runtime& rt, const std::string& key, const std::string& value) {
    const Json objects = visibleObjects(rt.stage());
    for (const Json& o : objects.items()) {
        const Json* v = o.find(key);
        // The match is exact and the first one wins, so a text looked up here should appear only
        // once among the visible objects.
        if (!v || v->asString() != value) continue;
        // x and y are taken as the object's centre: x 480 with w 100 gives a box from 430 to 530.
        const double x = o.find("x")->asNumber(), y = o.find("y")->asNumber();
        const double w = o.find("w")->asNumber(), h = o.find("h")->asNumber();
        return Box{x - w / 2, y - h / 2, x + w / 2, y + h / 2};
    }
    return std::nullopt;
}

// Gives both tests a "host" scene for the overlay to open over. The recorder needs a list to write
// to, but neither test reads calls.
struct OnlineLayout : ::testing::Test, HubFixture {
    std::vector<std::pair<std::string, Params>> calls;
    OnlineLayout() {
        rt.scenes().registerScene("host",
                                  [this] { return std::make_unique<CallRecorder>(&calls); });
    }
    void open(const std::string& lang) {
        // The options are written before the scene is entered, so that it starts with them. The
        // name and the rank 7 replace a new install's "*none" and -1.
        writeOptions([&](core::OptionsRecord& r) {
            r.set("language", lang);
            r.set("username", "Ann");
            r.set("lastSavedWorldRank", 7);
        });
        go("host");
    }
};

TEST_F(OnlineLayout, AnAnswerOf0StandsInTheRankFacesSlotInEveryLanguage) {
    for (std::string_view code : core::languages::codes) {
        const std::string lang(code);
        SCOPED_TRACE(lang);
        open(lang);
        // The answer is set before the overlay opens, so it is ready whenever the request goes
        // out.
        env.http().answer("addscore.php", "0");
        rt.scenes().showOverlay("gameover", Transition::none(),
                                {{"paramScore", 500},
                                 {"paramBalls", 20},
                                 {"paramLevel", 5},
                                 {"paramGoals", 3},
                                 {"paramCoins", 0},
                                 {"paramBoosts", 0},
                                 {"paramLevelsCompleted", 4},
                                 {"paramFinal", false}});
        runFor(3000);
        const auto face = drawn(rt, "image", core::langImage("button-worldrank-2", lang));
        const auto text = drawn(rt, "text", core::languages::text("tryHarder", lang));
        // Both boxes must exist before they are dereferenced below; a missing one ends the test,
        // leaving the remaining languages unchecked.
        ASSERT_TRUE(face && text);
        // Over the face, right of its globe (the face's left 70 units) and under its words.
        EXPECT_GE(text->left, face->left + 70);
        EXPECT_LE(text->right, face->right);
        EXPECT_GE(text->top, face->top + 20);
        EXPECT_LE(text->bottom, face->bottom);
        // Half a unit of slack is allowed over the slot's width.
        EXPECT_LE(text->right - text->left, online::rankSlotWidth + 0.5);
    }
}

TEST_F(OnlineLayout, RankingColumnsNeverTouchWhateverTheirWidth) {
    struct Case {
        const char* what;
        const char* rank;
        const char* name;
        const char* score;
        const char* levels;
    };
    // The cells of a row all differ, because drawn() finds them by text alone and two equal cells
    // would yield the same box.
    const Case cases[] = {
        {"a 9-digit score and a 4-digit level", "1", "Bob", "999999999", "1000"},
        {"12 wide letters and a 10-digit score", "2", "WWWWWWWWWWWW", "8888888888", "9999"},
        {"wider than any column", "10", "WWWWWWWWWWWW", "888888888888888", "99999999"},
    };
    for (const std::string lang : {"en", "de"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + lang);
            open(lang);
            env.http().answer("grabrank.php", "5");
            // The reply is one tab-separated line with the score before the levels; on screen the
            // levels stand left of the score, so the expected row below swaps them.
            env.http().answer("topscores.php", std::string(c.rank) + "\t" + c.name + "\t" +
                                                   c.score + "\t" + c.levels + "\n");
            rt.scenes().showOverlay("worldscore", Transition::none(),
                                    {{"callingFunction", "menu"}});
            runFor(2500);
            // The row, then the heads over it: left to right, each clear of the next.
            const std::vector<std::vector<std::string>> lines = {
                {c.rank, c.name, c.levels, c.score},
                {core::languages::text("wsRank", lang), core::languages::text("wsName", lang),
                 core::languages::text("wsLevels", lang), core::languages::text("wsScore", lang)}};
            for (const auto& line : lines) {
                // Holds the previous cell's box and is empty for the first cell, which has no left
                // neighbour. If the rank ends at 200, the name must start at 210 or later.
                std::optional<Box> before;
                for (const std::string& cell : line) {
                    const auto box = drawn(rt, "text", cell);
                    ASSERT_TRUE(box) << cell;
                    if (before) {
                        EXPECT_GE(box->left - before->right, 10) << cell;
                    }
                    before = box;
                }
                // After the loop this is the last cell, the score or its head, which must end by
                // 840.
                EXPECT_LE(before->right, 480 + 360) << "the score stays on the line";
            }
            // One runtime serves all six cases, and drawn() takes the first match, so a ranking
            // left open could be measured in place of the next one.
            rt.scenes().hideOverlay(Transition::none());
            rt.frame();
        }
    }
}

}  // namespace

}  // namespace online_layout_test
