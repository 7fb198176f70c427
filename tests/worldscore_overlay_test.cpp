// The world ranking overlay: the choice of the list, the page arrows, the rows it shows, the
// retry rule, the lock, the world master, and what it hands back.
#include <gtest/gtest.h>

#include "hub_fixture.h"
#include "online/score_requests.h"
#include "online/worldscore_overlay.h"
#include "online/worldscore_pages.h"

#include <sstream>

namespace worldscore_overlay_test {

using hub_test::CallRecorder;
using hub_test::HubFixture;

using namespace platform;
using online::ListChoice;
using online::PageArrows;
using online::RankRange;

namespace {

// Stage positions the taps aim at, measured from the panel's resting centre (480, 270): the close
// button at (885, 55), the top-list button at (90, 55), the arrows at (875, 230) and (875, 400).
constexpr double kCx = 480, kCy = 270;
constexpr double kCloseX = kCx + 405, kTopX = kCx - 390, kButtonY = kCy - 215;
constexpr double kArrowX = kCx + 395, kUpY = kCy - 40, kDownY = kCy + 130;

// An own rank r above 10 opens the page r - 5 to r + 4, so 150 gives 145 to 154 and the own row
// comes sixth. A range starting below 1 is moved to 1 to 10, not cut short: -4 to 5 would
// otherwise leave five places.
TEST(RankingChoice, TheFirstPageAndTheButtonsChooseTheirList) {
    struct Case {
        const char* what;
        bool topButton;
        std::optional<RankRange> range;
        // Once a page was asked for, a low or missing rank no longer leads to the top list.
        // Without a range the page is then worked out from the rank as it stands, so -1 gives -6
        // to 3.
        bool pageRequested;
        // -1 stands for a player whose rank is not known.
        int ownRank;
        ListChoice choice;
    };
    const Case cases[] = {
        {"nameless", false, {}, false, -1, {true, {1, 10}}},
        {"rank 1", false, {}, false, 1, {true, {1, 10}}},
        {"rank 10", false, {}, false, 10, {true, {1, 10}}},
        {"rank 11", false, {}, false, 11, {false, {6, 15}}},
        {"rank 150", false, {}, false, 150, {false, {145, 154}}},
        {"top button", true, {}, true, 150, {true, {1, 10}}},
        {"page up from 1 to 10", false, RankRange{-9, 0}, true, 3, {false, {1, 10}}},
        {"page up from 6 to 15", false, RankRange{-4, 5}, true, 11, {false, {1, 10}}},
        {"page down", false, RankRange{11, 20}, true, 3, {false, {11, 20}}},
        // After a failed own rank the top-list button is the only way; a later list request
        // without a range (none is made) would still not pick a page around rank -1.
        {"nameless, after a page", false, {}, true, -1, {false, {-6, 3}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(online::chooseList(c.topButton, c.range, c.pageRequested, c.ownRank), c.choice)
            << c.what;
}

// The first page and the top list cover the same ranks but are different requests, so the flag
// decides and not the range. The signature takes the bare values in the order of the query.
TEST(RankingChoice, RequestsOfTheChoices) {
    EXPECT_EQ(online::listRequest({true, {1, 10}}), online::topList());
    const online::ScoreRequest page = online::listRequest({false, {1, 10}});
    EXPECT_EQ(page.path, "sourroundingranks.php");
    EXPECT_EQ(page.query, "from=1&to=10&hash=" + online::signature({"1", "10"}));
}

TEST(RankingArrows, TheRowCountAndTheFirstRankDecide) {
    struct Case {
        // Counts the neighbours too: a page is ten rows, and 12 means one more at either end. With
        // 11 the first rank tells which end has the extra row: 144 before a page from 145 is the
        // upper one. Ten rows or fewer from rank 1 still light the up arrow.
        std::size_t rows;
        int firstRank, pageFrom;
        PageArrows arrows;
    };
    const Case cases[] = {
        {12, 144, 145, {true, true}},   // a page with both neighbours
        {11, 144, 145, {true, false}},  // the last page: the upper neighbour only
        {11, 145, 145, {false, true}},  // the first page: the lower neighbour only
        {11, 1, 1, {false, true}},      // the top list with an 11th row
        {10, 1, 1, {true, false}},      // the top list, all there is
        {3, 1, 1, {true, false}},      {0, 0, 1, {true, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(online::pageArrows(c.rows, c.firstRank, c.pageFrom), c.arrows)
            << c.rows << " rows from " << c.firstRank;
}

/// Rows of an answer with these ranks in order, named "P" + their place from `firstPlace`.
std::vector<online::RankingRow> placed(int firstPlace, const std::vector<int>& ranks) {
    // Names carry the place, not the rank, so tied rows can be told apart. The size is read before
    // the row is added, so placed(144, ...) starts with P144.
    std::vector<online::RankingRow> out;
    for (int rank : ranks)
        out.push_back(
            {rank, "P" + std::to_string(firstPlace + static_cast<int>(out.size())), "100", "1"});
    return out;
}

// Rows have to be picked by position, because ranks mislead under ties. For the page 245 to 254,
// places 244 to 246 share rank 240; a filter on ranks would drop all three and let in P255 with
// its rank 250, leaving nine rows. Expected is one row off the front, then ten: P245 to P254.
TEST(RankingRows, APageShowsItsTenPlacesWithoutTheNeighbours) {
    // The service counts pages in places and gives tied scores one rank, the better one.
    struct Case {
        const char* what;
        int pageFrom, pageTo, firstPlace;
        std::vector<int> ranks;
        int firstShown;  // the place of the first row shown
        std::size_t shown;
        PageArrows arrows;
    };
    const Case cases[] = {
        {"a middle page",
         145,
         154,
         144,
         {144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155},
         145,
         10,
         {true, true}},
        {"the top list", 1, 10, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 1, 10, {false, true}},
        {"the last page", 498, 507, 497, {497, 498, 499, 500}, 498, 3, {true, false}},
        {"ties across the page",
         245,
         254,
         244,
         {240, 240, 240, 247, 248, 249, 250, 250, 250, 250, 250, 250},
         245,
         10,
         {true, true}},
        {"ties into the next page",
         255,
         264,
         254,
         {250, 250, 250, 250, 258, 259, 260, 261, 262, 263, 264, 265},
         255,
         10,
         {true, true}},
        {"the last page behind a tie",
         255,
         264,
         254,
         {250, 250, 250, 250, 258, 258, 258, 261, 262, 263, 264},
         255,
         10,
         {true, false}},
        {"a tie at the top", 1, 10, 1, {1, 1, 1, 4, 5, 6, 7, 8, 9, 10, 10}, 1, 10, {false, true}},
    };
    for (const Case& c : cases) {
        const auto answer = placed(c.firstPlace, c.ranks);
        const auto shown = online::pageRows(answer, c.pageFrom, c.pageTo);
        // Ends the test on a wrong count, since front() and back() are undefined on an empty
        // vector.
        ASSERT_EQ(shown.size(), c.shown) << c.what;
        EXPECT_EQ(shown.front().name, "P" + std::to_string(c.firstShown)) << c.what;
        EXPECT_EQ(shown.back().name, "P" + std::to_string(c.firstShown + int(c.shown) - 1))
            << c.what;
        // The arrows are judged from the whole answer: the shown rows no longer hold the
        // neighbours that prove there is another page.
        EXPECT_EQ(online::pageArrows(answer.size(), answer.front().rank, c.pageFrom), c.arrows)
            << c.what;
    }
}

/// Ranking rows `from` to `to`, the player `own` at rank `ownRank`.
std::string rows(int from, int to, const std::string& own = "", int ownRank = 0) {
    // Writes one line per rank with tabs between the fields: rank 40 gives 40, P40, 99960 and 10.
    // The default ownRank of 0 matches no row, as the tests start at rank 1 or later.
    std::ostringstream out;
    for (int r = from; r <= to; ++r)
        out << r << '\t' << (r == ownRank ? own : "P" + std::to_string(r)) << '\t' << 100000 - r
            << '\t' << r % 30 << '\n';
    return out.str();
}

using Host = CallRecorder;

// Runs the overlay above a host scene that records what is called back. A test calls open(),
// scripts the answers before time moves on, lets runFor() play them, and then reads the overlay
// object, its Json state and the drawn texts.
struct RankingTest : ::testing::Test, HubFixture {
    // The host scenes write here through a pointer, so entries pile up over several open() calls
    // until a test clears them.
    std::vector<std::pair<std::string, Params>> calls;
    RankingTest() {
        rt.scenes().registerScene("host", [this] { return std::make_unique<Host>(&calls); });
    }
    // The stored rank is 40 by default and the parameter is 33, two different numbers, so the
    // closing test can tell which one comes back. The name "*none" stands for a nameless player.
    void open(const std::string& username, const char* caller = "menu", int lastSaved = 40) {
        writeOptions([&](core::OptionsRecord& r) {
            r.set("username", username);
            r.set("lastSavedWorldRank", lastSaved);
        });
        go("host");
        env.http().takeRequests();
        rt.scenes().showOverlay("worldscore", Transition::none(),
                                {{"callingFunction", caller}, {"paramLastSavedWorldRank", 33}});
    }
    // Null when another overlay or none is open, so dereference it only while the ranking is up.
    online::WorldScoreOverlay* ranking() {
        return dynamic_cast<online::WorldScoreOverlay*>(rt.scenes().overlay());
    }
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        // Taking the requests empties the log, so a call reports what was sent since the last one.
        // The base address is cut off by its length alone.
        for (const std::string& url : env.http().takeRequests())
            out.push_back(url.substr(std::string(settings::scoreServiceBase).size()));
        return out;
    }
    std::vector<int> ranks() {
        std::vector<int> out;
        for (const auto& r : ranking()->list) out.push_back(r.rank);
        return out;
    }
    std::string status() {
        // For moments when a message is up; without one the entry is Json null, which the tests
        // check by its type.
        const Json s = state("worldscore");
        return s.find("status")->asString();
    }
    /// The drawn texts of the list's rows, with their colours.
    std::vector<const Text*> rowTexts(const std::string& content) {
        std::vector<const Text*> out;
        // A std::function, because the lambda has to call itself by name to go down into nested
        // groups.
        std::function<void(const DisplayObject&)> walk = [&](const DisplayObject& o) {
            if (o.isRemoved()) return;
            if (o.kind() == DisplayKind::Group)
                for (DisplayObject* c : static_cast<const Group&>(o).liveChildren()) walk(*c);
            // The whole text must match, so looking for P1 does not find P10.
            if (o.kind() == DisplayKind::Text && static_cast<const Text&>(o).text() == content)
                out.push_back(static_cast<const Text*>(&o));
        };
        walk(ranking()->view());
        return out;
    }
};

TEST_F(RankingTest, OpensAroundTheOwnRankWithTheOwnRowSixthAndGold) {
    struct Case {
        int rank, from, to;
    };
    for (const Case c : {Case{11, 6, 15}, Case{150, 145, 154}}) {
        open("Ann");
        env.http().answer("grabrank.php", std::to_string(c.rank));
        // One neighbour on either side: for rank 11 the answer runs from 5 to 16, and 6 to 15 are
        // shown, with rank 11 at index 5.
        env.http().answer("sourroundingranks.php", rows(c.from - 1, c.to + 1, "Ann", c.rank));
        runFor(200);
        const std::string page = "from=" + std::to_string(c.from) + "&to=" + std::to_string(c.to);
        EXPECT_EQ(paths(),
                  (std::vector<std::string>{
                      "grabrank.php?name=Ann&hash=" + online::signature({"Ann"}),
                      "sourroundingranks.php?" + page + "&hash=" +
                          online::signature({std::to_string(c.from), std::to_string(c.to)})}));
        std::vector<int> expected;
        for (int r = c.from; r <= c.to; ++r) expected.push_back(r);
        EXPECT_EQ(ranks(), expected) << "the neighbours are not shown";
        ASSERT_EQ(ranking()->list[5].name, "Ann");
        const auto own = rowTexts("Ann");
        ASSERT_EQ(own.size(), 1u);
        EXPECT_EQ(own[0]->def().color, Color::hex("#fabe3b"));
        EXPECT_EQ(rowTexts("P" + std::to_string(c.from))[0]->def().color, Color::hex("#3a3a3a"));
        EXPECT_TRUE(flag("worldscore", "pageUp") && flag("worldscore", "pageDown"));
        // The own row pulses without end from 30 x 6 + 510 ms on.
        runFor(700 + 400);
        // By now 1300 ms have passed since opening, beyond the 690 ms at which the pulse starts.
        // The strict bound needs a moment when the row is dimmed, so mind it when changing the
        // times.
        EXPECT_LT(own[0]->alpha, 1.0);
        EXPECT_GE(own[0]->alpha, 0.9);
    }
}

TEST_F(RankingTest, NamelessAndTopTenPlayersOpenOnTheTopList) {
    open("*none");
    // One frame is enough to send the request, and with no name there is no own rank to ask for
    // first.
    rt.frame();
    EXPECT_EQ(paths(), std::vector<std::string>{"topscores.php"});
    open("Ann");
    env.http().answer("grabrank.php", "7");
    // The eleventh row is not shown, but it proves that there is a next page and lights the down
    // arrow.
    env.http().answer("topscores.php", rows(1, 11, "Ann", 7));
    runFor(200);
    EXPECT_EQ(paths(),
              (std::vector<std::string>{"grabrank.php?name=Ann&hash=" + online::signature({"Ann"}),
                                        "topscores.php"}));
    EXPECT_EQ(ranks(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_FALSE(flag("worldscore", "pageUp"));
    EXPECT_TRUE(flag("worldscore", "pageDown"));
}

TEST_F(RankingTest, PageUpFromTheTopAsksForTheFirstPage) {
    open("*none");
    env.http().answer("topscores.php", rows(1, 10));
    runFor(200);
    EXPECT_TRUE(flag("worldscore", "pageUp"));
    EXPECT_FALSE(flag("worldscore", "pageDown"));
    paths();
    runFor(1000);  // grown in
    // A step up from 1 to 10 gives -9 to 0, which is moved back to 1 to 10. It goes out as a page
    // request, not as the top list.
    tap(kArrowX, kUpY);
    EXPECT_TRUE(flag("worldscore", "listLocked"));
    EXPECT_TRUE(ranking()->list.empty());
    EXPECT_EQ(status(), "wsLoading");
    runFor(150);
    EXPECT_EQ(paths(), std::vector<std::string>{"sourroundingranks.php?from=1&to=10&hash=" +
                                                online::signature({"1", "10"})});
}

TEST_F(RankingTest, TheListStaysLockedUntil330MsAfterItsAnswer) {
    open("*none");
    env.http().answer("topscores.php", rows(1, 11));
    runFor(1000);
    // Scripted before the tap so that it is ready when the request goes out. Of the twelve rows,
    // 10 and 21 are neighbours.
    env.http().answer("sourroundingranks.php", rows(10, 21));
    tap(kArrowX, kDownY);
    tap(kArrowX, kDownY);  // locked: no second request
    tap(kTopX, kButtonY);
    runFor(150);
    EXPECT_EQ(paths().size(), 2u);  // the top list at opening and the page
    EXPECT_EQ(ranks(), (std::vector<int>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    EXPECT_TRUE(flag("worldscore", "listLocked"));
    // The answer came within the last 150 ms, so another 330 ms covers the rest of the lock.
    runFor(330);
    EXPECT_FALSE(flag("worldscore", "listLocked"));
    tap(kTopX, kButtonY);
    runFor(150);
    EXPECT_EQ(paths(), std::vector<std::string>{"topscores.php"});
}

TEST_F(RankingTest, FailuresRetryOnceInASeriesAndThenShowTheirError) {
    {
        open("Ann");  // the own rank fails twice: no list, until the top-list button
        env.http().answerError("grabrank.php");
        env.http().answerError("grabrank.php");
        runFor(100);
        EXPECT_EQ(paths().size(), 1u);
        // The retry follows about 2000 ms after the failure, so it falls into this stretch and not
        // into the first 100 ms.
        runFor(2000);
        EXPECT_EQ(paths().size(), 1u);  // the retry
        runFor(100);
        EXPECT_EQ(status(), "wsENoConnection");
        EXPECT_FALSE(shows("ball-loading.png"));
        runFor(3000);
        EXPECT_TRUE(paths().empty());
        // The button needs no own rank, so the list can still be reached after the failure, and
        // its success clears the message.
        env.http().answer("topscores.php", rows(1, 5));
        tap(kTopX, kButtonY);
        runFor(200);
        EXPECT_EQ(paths(), std::vector<std::string>{"topscores.php"});
        EXPECT_EQ(ranks().size(), 5u);
        EXPECT_EQ(state("worldscore").find("status")->type(), Json::Type::Null);
    }
    {
        // A completed own rank starts the count afresh: the list gets its own retry, and a
        // second failure shows the error and unlocks.
        open("Ann");
        env.http().answerError("grabrank.php");
        env.http().answer("grabrank.php", "50");
        env.http().answerError("sourroundingranks.php");
        env.http().answerError("sourroundingranks.php");
        // Covers the failure, the wait and the answered retry, after which the page 45 to 54 is
        // requested.
        runFor(2200);
        EXPECT_EQ(ranking()->ownRank, 50);
        runFor(2200);
        const auto sent = paths();
        // Two requests for the own rank, then two for the page; fewer would make the indexes below
        // invalid.
        ASSERT_EQ(sent.size(), 4u);
        EXPECT_EQ(sent[2], sent[3]) << "the retry sends exactly the request that failed";
        EXPECT_EQ(status(), "wsENoConnection");
        EXPECT_EQ(ranking()->rankAttempts, 2);
        runFor(330);
        EXPECT_FALSE(flag("worldscore", "listLocked"));
    }
}

TEST_F(RankingTest, TheTopListButtonOutlivesTheRequestsOfTheOpening) {
    // The player asks for the top list while the opening's own rank (here its retry) or its
    // page is still on the way: only the top list shows, once, and no late error covers it.
    struct Case {
        const char* what;
        std::function<void(ScriptedHttp&)> script;
    };
    const Case cases[] = {
        {"the own rank's retry answers after the top list",
         [](ScriptedHttp& h) {
             // The retry answers about two seconds in, after the tap at 1000 ms. The page is
             // scripted as well, so it would show up if it were wrongly requested and drawn.
             h.answerError("grabrank.php");
             h.answer("grabrank.php", "150");
             h.answer("sourroundingranks.php", rows(144, 155, "Ann", 150));
         }},
        {"the page around the own rank never answers",
         [](ScriptedHttp& h) { h.answer("grabrank.php", "150"); }},
    };
    for (const Case& c : cases) {
        open("Ann");
        c.script(env.http());
        env.http().answer("topscores.php", rows(1, 11));
        runFor(1000);
        tap(kTopX, kButtonY);
        runFor(200);
        // Lets the own rank's retry and the time-out of the unanswered page go by while the top
        // list is up.
        runFor(10000);
        EXPECT_EQ(ranks(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << c.what;
        EXPECT_EQ(rowTexts("P1").size(), 1u) << c.what;
        EXPECT_EQ(state("worldscore").find("status")->type(), Json::Type::Null) << c.what;
        EXPECT_EQ(ranking()->ownRank, 150) << c.what << ": still handed back to the match";
        EXPECT_FALSE(flag("worldscore", "pageUp")) << c.what;
        EXPECT_TRUE(flag("worldscore", "pageDown")) << c.what;
    }
}

TEST_F(RankingTest, TiedScoresNeitherOverfillAPageNorFallBetweenPages) {
    // Eight players share rank 250 at places 250 to 257; the player is the first of them.
    auto answer = [](int firstPlace, const std::vector<int>& ranks) {
        std::ostringstream out;
        int place = firstPlace;
        for (int rank : ranks)
            out << rank << '\t' << (place == 250 ? "Ann" : "P" + std::to_string(place)) << '\t'
                << 100000 - rank << "\t3\n",
                ++place;
        return out.str();
    };
    open("Ann");
    env.http().answer("grabrank.php", "250");
    // Places 244 to 255. The page 245 to 254 ends inside the tie and shows five of its eight rows;
    // the other three, 255 to 257, must open the next page.
    env.http().answer("sourroundingranks.php",
                      answer(244, {244, 245, 246, 247, 248, 249, 250, 250, 250, 250, 250, 250}));
    runFor(1200);
    ASSERT_EQ(ranking()->list.size(), 10u);
    EXPECT_EQ(ranking()->list.front().name, "P245");
    EXPECT_EQ(ranking()->list.back().name, "P254");
    EXPECT_EQ(ranking()->list[5].name, "Ann");
    // Starts with P254, already seen, which has to go as the neighbour although it shares its rank
    // with the three rows after it.
    env.http().answer("sourroundingranks.php",
                      answer(254, {250, 250, 250, 250, 258, 259, 260, 261, 262, 263, 264, 265}));
    tap(kArrowX, kDownY);
    runFor(200);
    ASSERT_EQ(ranking()->list.size(), 10u);
    EXPECT_EQ(ranking()->list.front().name, "P255") << "the tied places after the first page";
    EXPECT_EQ(ranking()->list.back().name, "P264");
}

// Unlike a lost connection these cases end at once: the status is up within 200 ms, long before a
// retry would be due.
TEST_F(RankingTest, MissingOrUnreadableAnswersShowTheirStatus) {
    struct Case {
        const char* what;
        std::function<void(ScriptedHttp&)> script;
        const char* status;
    };
    const Case cases[] = {
        {"own rank missing", [](ScriptedHttp& h) { h.answerNoFile("grabrank.php"); }, "wsENoLoad2"},
        {"own rank not a number", [](ScriptedHttp& h) { h.answer("grabrank.php", "unknown"); },
         "wsENoLoad2"},
        {"list missing",
         [](ScriptedHttp& h) {
             h.answer("grabrank.php", "3");
             h.answerNoFile("topscores.php");
         },
         "wsENoLoad"},
        {"list of damaged lines only",
         [](ScriptedHttp& h) {
             h.answer("grabrank.php", "3");
             // No line gives a valid row, which counts as a list that failed to load, not as an
             // empty ranking.
             h.answer("topscores.php", "<html>\nbusy\n");
         },
         "wsENoLoad"},
    };
    for (const Case& c : cases) {
        open("Ann");
        c.script(env.http());
        runFor(200);
        EXPECT_EQ(status(), c.status) << c.what;
        EXPECT_FALSE(shows("ball-loading.png")) << c.what;
        EXPECT_TRUE(ranking()->list.empty()) << c.what;
    }
}

TEST_F(RankingTest, DamagedRowsAreSkippedAndNamesStayText) {
    open("007");
    env.http().answer("grabrank.php", "3");
    // Three of the six lines survive: x is not a rank, the empty line has no fields, and the line
    // of rank 2 lacks its fourth. The rows kept do not move up but stay 1, 3 and 4.
    env.http().answer("topscores.php", "1\tAnn\t900\t12\n"
                                       "x\tBad\t800\t11\n"
                                       "\n"
                                       "2\tShort\t700\n"
                                       "3\t007\t600\t9\n"
                                       "4\t%s<b>\\n\t500\t8\n");
    runFor(200);
    EXPECT_EQ(ranks(), (std::vector<int>{1, 3, 4}));
    const auto own = rowTexts("007");
    ASSERT_EQ(own.size(), 1u) << "a name of digits still finds the own row";
    EXPECT_EQ(own[0]->def().color, Color::hex("#fabe3b"));
    EXPECT_EQ(rowTexts("%s<b>\\n").size(), 1u);
}

TEST_F(RankingTest, TheWorldMasterGetsMedalsAndAShakeEndingInPlace) {
    open("Ann");
    env.http().answer("grabrank.php", "1");
    env.http().answer("topscores.php", rows(1, 11, "Ann", 1));
    runFor(100);
    // Drops the sounds of the opening, so that the later call reports the medal alone.
    sounds();
    runFor(860);
    const auto images = visibleImages();
    EXPECT_EQ(std::count(images.begin(), images.end(), "medal-worldmaster.png"), 2);
    EXPECT_EQ(sounds(), std::vector<std::string>{"medal"});
    // The offsets are not compared by value: the panel must leave the centre at least once and
    // stand exactly on it whenever the counter is below 0.
    bool moved = false;
    for (int i = 0; i < 12; ++i) {
        rt.frame();
        const DisplayObject* p = nullptr;
        for (DisplayObject* c : ranking()->view().liveChildren())
            if (c->kind() == DisplayKind::Group) p = c;
        ASSERT_NE(p, nullptr);
        moved |= p->x != kCx || p->y != kCy;
        if (ranking()->shakeCounter < 0) {
            EXPECT_EQ(p->x, kCx);
            EXPECT_EQ(p->y, kCy);
        }
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(ranking()->shakeCounter, -1);
}

TEST_F(RankingTest, ClosingHandsBackTheRankAndDropsLateAnswers) {
    struct Case {
        const char* what;
        const char* ownRankAnswer;  // nullptr: it fails twice
        double rank;
    };
    // An answered rank is handed back as it is; after two failures the stored 40 takes its place.
    const Case cases[] = {{"rank answered", "12", 12}, {"own rank failed", nullptr, 40}};
    for (const Case& c : cases) {
        calls.clear();
        open("Ann", "level1");
        if (c.ownRankAnswer) {
            env.http().answer("grabrank.php", c.ownRankAnswer);
        } else {
            env.http().answerError("grabrank.php");
            env.http().answerError("grabrank.php");
        }
        // Time for a failure, the wait and the retry. With rank 12 the page 7 to 16 stays
        // unanswered, so the overlay closes with a list still on its way.
        runFor(2200);
        tap(kCloseX, kButtonY);
        runFor(50);
        EXPECT_EQ(rt.scenes().overlayName(), "") << c.what;
        ASSERT_EQ(calls.size(), 1u) << c.what;
        // The caller chooses the function: a level gets this one, the menu toTitleScreen.
        EXPECT_EQ(calls[0].first, "goFromWorldScoreToGameOver");
        EXPECT_EQ(get(calls[0].second, "rank").number(), c.rank) << c.what;
        EXPECT_EQ(get(calls[0].second, "lastSavedWorldRank").number(), 33);
    }
    // From the menu, a list still on its way when the overlay closes is never shown.
    calls.clear();
    open("Ann");
    // Nothing is scripted, so the request for the own rank is still open when the overlay closes.
    runFor(1000);
    tap(kCloseX, kButtonY);
    runFor(500);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, "toTitleScreen");
    runFor(9000);  // the own rank's time-out would have come and gone
    EXPECT_EQ(rt.scenes().overlayName(), "");
    EXPECT_TRUE(paths().size() <= 1u) << "no retry after closing";
}

}  // namespace

}  // namespace worldscore_overlay_test
