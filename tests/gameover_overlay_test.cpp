// The game-over overlay over a match: recording, medals, coins, the upload and its retry, the
// rank cycle, the ways out and the level grid.
#include "core/languages.h"
#include "core/level_grid.h"
#include "match_fixture.h"
#include "online/gameover_overlay.h"
#include "online/score_requests.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gameover_overlay_test {

namespace {

using online::GameOverOverlay;
using platform::Image;
using platform::Params;
using platform::TouchEvent;

constexpr double kRetryX = 328, kRankX = 480, kMenuX = 632, kButtonsY = 452;

// A null pointer counts as not shown, so the result of image() or text() can be passed straight in
// and a missing object reads like a hidden one.
bool shown(const platform::DisplayObject* o) {
    return o && o->isEffectivelyVisible();
}

/// A match at play with the overlay shown over it at `t0`.
struct GameOver : match_test::MatchFixture {
    // Writes the record before the match starts and lets `change` run last, so a test can override
    // the defaults set here. Sounds and requests from entering the match are dropped, so later
    // counts start from zero. The overlay itself appears in show(); HTTP answers have to be
    // scripted before that call, as the upload may start within it.
    explicit GameOver(const std::function<void(core::OptionsRecord&)>& change = {}) {
        writeOptions([&](core::OptionsRecord& r) {
            r.set("username", "Ann");
            r.set("lastSavedWorldRank", 12);
            r.set("uploads", 3);
            r.set("coins", 40);
            r.set("maxLevel", 5);
            if (change) change(r);
        });
        enterMatch();
        runFor(1100);
        takeSounds();
        http.takeRequests();
    }

    // Parameters of a finished match, with the given entries laid over the defaults. The defaults
    // earn one medal (12 goals) and no coins, and their score gives the line "Score 500" that
    // several tests look up.
    static Params
    params(std::initializer_list<std::pair<const std::string, platform::Value>> p = {}) {
        Params out = {{"paramScore", 500},         {"paramBalls", 20},   {"paramLevel", 5},
                      {"paramGoals", 12},          {"paramCoins", 0},    {"paramBoosts", 2},
                      {"paramLevelsCompleted", 4}, {"paramFinal", false}};
        for (const auto& [k, v] : p) out[k] = v;
        return out;
    }

    // Shows the overlay without a transition and runs one frame. t0 is read after that frame, so
    // checks through until() need a small margin on either side of an event.
    void show(Params p = params()) {
        runtime->scenes().showOverlay("gameover", platform::Transition::none(), std::move(p));
        frames(1);
        t0 = runtime->now();
    }
    /// Runs until `ms` after the overlay was created.
    void until(double ms) { runFor(t0 + ms - runtime->now()); }

    // Null when no overlay is up or the current one is of another type. The helpers below use the
    // result unchecked, so they need the game-over overlay to be showing.
    GameOverOverlay* overlay() const {
        return dynamic_cast<GameOverOverlay*>(runtime->scenes().overlay());
    }
    platform::Json state() const { return overlay()->state(); }
    // Gives "" for a missing key and for a value that is not a string. The state is kept in a
    // local because find() returns a pointer into it, which would dangle with a temporary.
    std::string stateText(const char* key) const {
        const platform::Json all = state();
        const platform::Json* j = all.find(key);
        return j && j->type() == platform::Json::Type::String ? j->asString() : "";
    }

    /// The overlay's live images of a file, in drawing order.
    std::vector<Image*> images(const std::string& file) const {
        std::vector<Image*> out;
        collect(overlay()->view(), [&](platform::DisplayObject& o) {
            auto* img = dynamic_cast<Image*>(&o);
            if (img && img->file() == file) out.push_back(img);
        });
        return out;
    }
    Image* image(const std::string& file) const {
        auto all = images(file);
        return all.empty() ? nullptr : all.front();
    }
    // Matches the content as it is now and keeps the last match, or returns null. To follow a text
    // whose content changes, fetch the pointer once and hold on to it.
    platform::Text* text(const std::string& content) const {
        platform::Text* found = nullptr;
        collect(overlay()->view(), [&](platform::DisplayObject& o) {
            auto* t = dynamic_cast<platform::Text*>(&o);
            if (t && t->text() == content) found = t;
        });
        return found;
    }
    /// The face of the world-rank button that shows, by its base name.
    std::string face() const {
        // Joins the names of all faces that show with "+", so a comparison with one name also
        // fails when two faces show together. Empty when none shows.
        std::string out;
        for (const char* base : {"button-worldrank-1", "button-worldrank-ttr", "button-worldrank-2",
                                 "button-worldrank-3u", "button-worldrank-3d"})
            if (shown(image(core::langImage(base, "en"))))
                out += out.empty() ? base : std::string("+") + base;
        return out;
    }
    void tapAt(double x, double y) { tap(x, y); }

    double t0 = 0;

private:
    // Walks the tree depth first, each group before its own children, which gives images() its
    // drawing order. The starting group itself is not passed to fn.
    static void collect(platform::Group& g,
                        const std::function<void(platform::DisplayObject&)>& fn) {
        for (platform::DisplayObject* o : g.liveChildren()) {
            fn(*o);
            if (auto* sub = dynamic_cast<platform::Group*>(o)) collect(*sub, fn);
        }
    }
};

int count(const std::vector<std::string>& list, const std::string& item) {
    return static_cast<int>(std::count(list.begin(), list.end(), item));
}

// Both upload attempts fail, so the recorded values cannot come from an answer. The four best
// values change together and only on a strictly better score: 500 over 100 replaces them all,
// while 500 over 500 keeps level 2, 3 balls and 4 goals. maxLevel goes its own way, as the larger
// of old and new.
TEST(GameOverOverlay, RecordsTheMatchAtCreationWhateverTheUpload) {
    struct Case {
        const char* name;
        int hsScore, maxLevel, score, level, coins;
        bool newBest;
        int maxLevelAfter;
    };
    const Case cases[] = {
        {"a better score and a higher level", 100, 3, 500, 5, 7, true, 5},
        {"an equal score changes no best value", 500, 3, 500, 5, 7, false, 5},
        {"a lower level leaves maxLevel", 100, 30, 500, 5, 0, true, 30},
    };
    for (const Case& c : cases) {
        GameOver f([&](core::OptionsRecord& r) {
            r.set("HSscore", c.hsScore);
            r.set("HSlevel", 2);
            r.set("HSballs", 3);
            r.set("HSGoals", 4);
            r.set("maxLevel", c.maxLevel);
            r.set("totalNoOfGames", 9);
            r.set("boosts", 5);
        });
        // One failure for the first attempt and one for its automatic retry; with a single one the
        // retry would wait for its time-out.
        f.http.answerError("addscore.php");
        f.http.answerError("addscore.php");
        f.show(GameOver::params({{"paramScore", c.score},
                                 {"paramLevel", c.level},
                                 {"paramCoins", c.coins},
                                 {"paramBalls", 20},
                                 {"paramGoals", 12},
                                 {"paramBoosts", 1}}));
        f.until(5000);  // both attempts have failed
        ASSERT_EQ(f.stateText("rankButton"), "retry") << c.name;
        const core::OptionsRecord r = f.readOptions();
        EXPECT_EQ(r.getNumber("HSscore"), c.newBest ? c.score : c.hsScore) << c.name;
        EXPECT_EQ(r.getNumber("HSlevel"), c.newBest ? c.level : 2) << c.name;
        EXPECT_EQ(r.getNumber("HSballs"), c.newBest ? 20 : 3) << c.name;
        EXPECT_EQ(r.getNumber("HSGoals"), c.newBest ? 12 : 4) << c.name;
        EXPECT_EQ(r.getNumber("totalNoOfGames"), 10) << c.name;
        EXPECT_EQ(r.getNumber("coins"), 40 + c.coins) << c.name;
        EXPECT_EQ(r.getNumber("maxLevel"), c.maxLevelAfter) << c.name;
        // Replaced by paramBoosts, not added to: 5 becomes 1. Coins are added, 40 + 7 = 47 in the
        // first case.
        EXPECT_EQ(r.getNumber("boosts"), 1) << c.name;
        EXPECT_EQ(r.getNumber("uploads"), 3) << c.name;  // no rank, nothing for the upload
        EXPECT_EQ(f.audio.musicState(), "gameover") << c.name;
    }
}

// One medal for each full ten goals: 9 give none, 35 give three, 60 give six. Plates and empty
// medals exist as soon as the overlay is up, though they show later, so the counts need no
// waiting.
TEST(GameOverOverlay, MedalsLandOnTimeAndShakeTheView) {
    struct Case {
        int goals, medals;
    };
    for (const Case c : {Case{9, 0}, Case{10, 1}, Case{35, 3}, Case{60, 6}}) {
        GameOver f;
        f.show(GameOver::params({{"paramGoals", c.goals}}));
        EXPECT_EQ(f.images("gameover-addonarea.png").size(), std::size_t(c.medals)) << c.goals;
        EXPECT_EQ(f.images("medal-nomedal.png").size(), std::size_t(c.medals)) << c.goals;
    }

    GameOver f;
    f.show(GameOver::params({{"paramGoals", 60}}));
    const auto plates = f.images("gameover-addonarea.png");
    // The plates appear at about 2400 ms, 120 towards the middle from their place, and have slid
    // out by 3020 ms. Plate 0 goes from 310 to 190 on the left, plate 3 from 650 to 770 on the
    // right.
    f.until(2380);
    EXPECT_FALSE(shown(plates[0]));
    f.until(2420);
    EXPECT_TRUE(shown(plates[0]));
    EXPECT_DOUBLE_EQ(plates[0]->x, 190 + 120);  // tucked towards the panel
    EXPECT_DOUBLE_EQ(plates[3]->x, 770 - 120);
    f.until(3020);
    EXPECT_DOUBLE_EQ(plates[0]->x, 190);
    EXPECT_DOUBLE_EQ(plates[3]->x, 770);

    // Medal k lands 800 ms after its start: 3500 ms for the first, 4800 ms for the sixth.
    f.takeSounds();
    f.until(3480);
    // takeSounds() empties the list it returns, so each count covers just the time since the last
    // call.
    EXPECT_EQ(count(f.takeSounds(), "medal"), 0);
    f.until(3520);
    EXPECT_EQ(count(f.takeSounds(), "medal"), 1);
    EXPECT_GE(f.overlay()->shakeCounter, 5);
    f.until(4780);
    // Medals two to five. Six landings spread evenly from 3500 to 4800 ms are 260 ms apart, which
    // puts these at 3760, 4020, 4280 and 4540 ms.
    EXPECT_EQ(count(f.takeSounds(), "medal"), 4);
    f.until(4820);
    EXPECT_EQ(count(f.takeSounds(), "medal"), 1);
    EXPECT_GE(f.overlay()->shakeCounter, 25);  // 30 for the sixth
    bool moved = false;
    // The counter runs down with the frames, and the view must be at rest once it is negative.
    // `moved` gathers over the whole run, since a single frame may have no offset to show.
    while (f.overlay()->shakeCounter >= 0) {
        f.frames(1);
        moved = moved || f.overlay()->view().x != 0 || f.overlay()->view().y != 0;
        ASSERT_LE(std::abs(f.overlay()->view().x), 31);
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(f.overlay()->view().x, 0);
    EXPECT_EQ(f.overlay()->view().y, 0);
}

TEST(GameOverOverlay, CoinsCountForTheirTime) {
    struct Case {
        int coins;
        double ms;
        const char* sound;
    };
    // The count starts at 2000 ms and its length goes by the amount: up to 5 coins 500 ms, up to
    // 10 coins 800 ms, more 1000 ms. The rows sit on both sides of each limit.
    const Case cases[] = {{5, 500, "spendcoinsShort"},
                          {6, 800, "multiplier5"},
                          {10, 800, "multiplier5"},
                          {11, 1000, "spendcoins"}};
    for (const Case& c : cases) {
        GameOver f;
        f.show(GameOver::params({{"paramCoins", c.coins}}));
        EXPECT_EQ(f.stateText("coinTotal"), "40") << c.coins;
        EXPECT_TRUE(shown(f.text("+" + std::to_string(c.coins)))) << c.coins;
        f.takeSounds();
        f.until(1980);
        EXPECT_EQ(count(f.takeSounds(), c.sound), 0) << c.coins;
        f.until(2010);
        EXPECT_EQ(count(f.takeSounds(), c.sound), 1) << c.coins;
        EXPECT_TRUE(shown(f.image("gameover-coinarea-hl.png"))) << c.coins;
        // Halfway through, the total must lie strictly between its ends; for 5 coins that is 250
        // ms in, with 41 to 44 showing. A total that jumped at either end of the count would fail
        // here.
        f.until(2000 + c.ms / 2);
        const int total = std::stoi(f.stateText("coinTotal"));
        EXPECT_GT(total, 40) << c.coins;
        EXPECT_LT(total, 40 + c.coins) << c.coins;
        f.until(2000 + c.ms - 20);
        EXPECT_TRUE(shown(f.image("gameover-coinarea-hl.png"))) << c.coins;
        f.until(2000 + c.ms + 20);
        EXPECT_FALSE(shown(f.image("gameover-coinarea-hl.png"))) << c.coins;
        EXPECT_EQ(f.stateText("coinTotal"), std::to_string(40 + c.coins)) << c.coins;
        // The "+" line has counted down to "+0" by now. It goes within about a second, and the
        // summary has then moved down by 33 half a second later: for 5 coins, by 3520 and 4020 ms.
        platform::Text* plus = f.text("+0");
        ASSERT_TRUE(plus) << c.coins;
        f.until(2000 + c.ms + 1020);
        EXPECT_FALSE(shown(plus)) << c.coins;
        f.until(2000 + c.ms + 1520);
        EXPECT_DOUBLE_EQ(f.text("Score 500")->y, 135 + 33) << c.coins;
    }

    GameOver f;  // no coins: the "+0" line goes from 500 ms, the summary moves from 1000 ms
    f.show();
    platform::Text* plus = f.text("+0");
    ASSERT_TRUE(plus);
    f.until(480);
    EXPECT_DOUBLE_EQ(plus->alpha, 1);
    f.until(980);
    EXPECT_DOUBLE_EQ(f.text("Score 500")->y, 135);
    EXPECT_LT(plus->alpha, 1);
    f.until(2020);
    EXPECT_FALSE(shown(plus));
    EXPECT_DOUBLE_EQ(f.text("Score 500")->y, 135 + 33);
    EXPECT_EQ(count(f.takeSounds(), "spendcoinsShort"), 0);
}

TEST(GameOverOverlay, UploadAnswersDecideTheButton) {
    struct Case {
        const char* name;
        // -1 stands for a record with no rank yet, so an answer of 17 has nothing to be compared
        // with and no change face follows.
        int previous;
        std::function<void(platform::ScriptedHttp&)> script;
        const char* button;
        const char* sound;
        const char* rankText;   // empty: hidden
        const char* cycleFace;  // the face the cycle shows 2500 ms after the answer, or empty
        int savedRank;          // the record's lastSavedWorldRank afterwards
    };
    auto body = [](const char* b) {
        return [b](platform::ScriptedHttp& h) { h.answer("addscore.php", b); };
    };
    // A smaller number is a better rank, so 12 to 7 is a rise and shows the "3u" face. An answer
    // of 0 is a valid reply without a rank: it is not saved and does not raise uploads. The
    // trailing newline in "7\n" must not keep it from being read as a number.
    const Case cases[] = {
        {"first rank ever", -1, body("17"), "ranked", "crowdCheerVeryFew", "17", "", 17},
        {"moved up", 12, body("7\n"), "ranked", "crowdCheerALot", "7", "button-worldrank-3u", 7},
        {"moved down", 7, body("12"), "ranked", "crowdCheerVeryFew", "12", "button-worldrank-3d",
         12},
        {"the same rank", 7, body("7"), "ranked", "crowdClapMedium2", "7", "", 7},
        {"no rank", 7, body("0"), "notRanked", "crowdCheerALot", "Try harder :)", "", 7},
        {"not a number", 7, body("error: bad hash"), "retry", "denied", "", "", 7},
        {"an empty body", 7, body(""), "retry", "denied", "", "", 7},
        {"no answer file", 7, [](auto& h) { h.answerNoFile("addscore.php"); }, "retry", "denied",
         "", "", 7},
    };
    for (const Case& c : cases) {
        GameOver f([&](core::OptionsRecord& r) { r.set("lastSavedWorldRank", c.previous); });
        c.script(f.http);
        f.show();
        EXPECT_TRUE(f.overlay()->uploadBusy) << c.name;
        // Each of these replies settles the upload within 100 ms, the unusable ones included: they
        // go straight to the retry button, whereas a first request that fails outright is tried
        // again after two seconds.
        f.until(100);
        EXPECT_FALSE(f.overlay()->uploadBusy) << c.name;
        EXPECT_EQ(f.stateText("rankButton"), c.button) << c.name;
        EXPECT_EQ(count(f.takeSounds(), c.sound), 1) << c.name;
        EXPECT_EQ(f.stateText("rankText"), c.rankText) << c.name;
        const bool ranked = std::string(c.button) == "ranked";
        EXPECT_EQ(f.overlay()->rankKnown, ranked) << c.name;
        const core::OptionsRecord r = f.readOptions();
        EXPECT_EQ(r.getNumber("lastSavedWorldRank"), c.savedRank) << c.name;
        EXPECT_EQ(r.getNumber("uploads"), ranked ? 4 : 3) << c.name;
        f.until(2600);
        // Without a named face, a ranked or unranked result rests on "button-worldrank-2" and a
        // failed one on "button-worldrank-ttr".
        const std::string cycled = *c.cycleFace ? c.cycleFace
                                   : ranked || std::string(c.button) == "notRanked"
                                       ? "button-worldrank-2"
                                       : "button-worldrank-ttr";
        EXPECT_EQ(f.face(), cycled) << c.name;
    }
}

TEST(GameOverOverlay, UploadSendsTheMatchAndTheRecord) {
    GameOver f([](core::OptionsRecord& r) {
        r.set("playerSkin", "panda");
        r.set("password", "5f9f0a2d447abbc990430bed095fac62");
    });
    f.show(GameOver::params({{"paramScore", 1234},
                             {"paramLevel", 14},
                             {"paramGoals", 23},
                             {"paramLevelsCompleted", 13}}));
    // The expected request is built with scoreUpload() itself, so this checks which value lands in
    // which field, not the format of the URL. uploads is 3, the count before this upload.
    // Comparing the entire list also proves that exactly one request went out.
    online::UploadFields expected{.username = "Ann",
                                  .deviceId = "device-1",
                                  .password = "5f9f0a2d447abbc990430bed095fac62",
                                  .score = 1234,
                                  .level = 14,
                                  .goalsShot = 23,
                                  .levelsCompleted = 13,
                                  .playerSkin = "panda",
                                  .appVersion = "2.4.3",
                                  .architecture = "x86_64",
                                  .model = "desktop",
                                  .platformName = "Linux",
                                  .uploads = 3};
    EXPECT_EQ(f.http.takeRequests(), std::vector<std::string>{online::scoreUpload(expected).url()});
}

TEST(GameOverOverlay, RankCycleAlternatesRankAndChange) {
    GameOver f;  // from 12 to 7
    f.http.answer("addscore.php", "7");
    f.show();
    f.frames(4);  // answered
    const double ta = f.runtime->now();
    auto at = [&](double ms) { f.runFor(ta + ms - f.runtime->now()); };
    platform::Text* rank = f.text("7");
    platform::Text* change = f.text("+5");
    ASSERT_TRUE(rank && change);
    struct Sample {
        double ms;
        const char* face;
        double rankAlpha;  // -1: not checked
        double changeAlpha;
    };
    // The change from 12 to 7 reads 12 - 7 = +5. An alpha of -1 leaves a text unchecked at that
    // time. 2100 and 8100 ms lie one cycle apart and expect the same face and rank alpha.
    const Sample samples[] = {
        {900, "button-worldrank-2", 1, -1},   {2100, "button-worldrank-3u", 0, -1},
        {3100, "button-worldrank-3u", 0, 1},  {3900, "button-worldrank-3u", 0, 1},
        {5100, "button-worldrank-2", -1, 0},  {6100, "button-worldrank-2", 1, 0},
        {8100, "button-worldrank-3u", 0, -1},  // a cycle takes 6000 ms
    };
    for (const Sample& s : samples) {
        at(s.ms);
        EXPECT_EQ(f.face(), s.face) << s.ms;
        if (s.rankAlpha >= 0) {
            // shown() gives 0 or 1 here, so a hidden text counts as alpha 0 whatever its own
            // value.
            EXPECT_NEAR(rank->alpha * shown(rank), s.rankAlpha, 0.05) << s.ms;
        }
        if (s.changeAlpha >= 0) {
            EXPECT_NEAR(change->alpha * shown(change), s.changeAlpha, 0.05) << s.ms;
        }
    }
}

TEST(GameOverOverlay, OnlyTheFirstUploadRetriesByItself) {
    GameOver f;
    // One failure each for the first attempt, its automatic retry and the upload started by the
    // player's first effective tap.
    for (int i = 0; i < 3; ++i) f.http.answerError("addscore.php");
    f.show();
    f.until(100);
    EXPECT_EQ(f.http.takeRequests().size(), 1u);
    EXPECT_TRUE(f.overlay()->uploadBusy);  // the retry is pending
    EXPECT_EQ(f.stateText("rankButton"), "uploading");
    f.tapAt(kRankX, kButtonsY);  // busy: nothing
    // The retry comes 2000 ms after the failure, and the failure itself shortly after creation:
    // nothing by 2030 ms, one request by 2060 ms.
    f.until(2030);
    EXPECT_EQ(f.http.takeRequests().size(), 0u);
    f.until(2060);
    EXPECT_EQ(f.http.takeRequests().size(), 1u);
    EXPECT_EQ(f.overlay()->uploadAttempts, 2);
    f.until(2150);
    EXPECT_FALSE(f.overlay()->uploadBusy);
    EXPECT_EQ(f.stateText("rankButton"), "retry");
    EXPECT_EQ(f.face(), "button-worldrank-ttr");
    // One sound for two failures: the first stays silent because the retry is still to come.
    EXPECT_EQ(count(f.takeSounds(), "denied"), 1);

    // An upload the player starts is reported at its first failure.
    f.tapAt(kRankX, kButtonsY);
    EXPECT_EQ(f.face(), "button-worldrank-1");
    EXPECT_EQ(f.overlay()->uploadAttempts, 3);
    f.runFor(100);
    EXPECT_EQ(f.stateText("rankButton"), "retry");
    // Longer than the two-second pause, so another automatic retry would show up as a second
    // request.
    f.runFor(3000);
    EXPECT_EQ(f.http.takeRequests().size(), 1u);

    f.http.answer("addscore.php", "5");
    f.tapAt(kRankX, kButtonsY);
    f.runFor(100);
    EXPECT_EQ(f.stateText("rankButton"), "ranked");
    EXPECT_EQ(f.readOptions().getNumber("lastSavedWorldRank"), 5);
}

TEST(GameOverOverlay, PlainFaceTremblesWhileTheUploadIsBusy) {
    GameOver f;  // no answer: the upload waits for its time-out
    f.show();
    Image* plain = f.image("button-worldrank-1_en.png");
    bool moved = false;
    // Limits of the tremble: 4 units either way and 2 degrees, in whole degrees. A single frame
    // may leave the face at rest, so `moved` gathers over 30 of them.
    for (int i = 0; i < 30; ++i) {
        f.frames(1);
        EXPECT_LE(std::abs(plain->x - kRankX), 4);
        EXPECT_LE(std::abs(plain->y - kButtonsY), 4);
        EXPECT_LE(std::abs(plain->rotation), 2);
        EXPECT_EQ(plain->rotation, std::round(plain->rotation));
        moved = moved || plain->x != kRankX || plain->y != kButtonsY || plain->rotation != 0;
    }
    EXPECT_TRUE(moved);
    // 10 s, a 2 s pause and 10 s make 22000 ms; the 50 on top let the last time-out be handled.
    // The end of the upload has to put the face back exactly, as the tremble moves the image
    // itself.
    f.until(10000 + 2000 + 10000 + 50);  // the time-out, the retry's time-out
    EXPECT_FALSE(f.overlay()->uploadBusy);
    EXPECT_EQ(plain->x, kRankX);
    EXPECT_EQ(plain->y, kButtonsY);
    EXPECT_EQ(plain->rotation, 0);
}

TEST(GameOverOverlay, UploadIsSkippedWithoutANameOrAnythingToRank) {
    struct Case {
        const char* name;
        const char* username;
        int score, previous;
        bool sends;
    };
    // An upload is skipped without a name ("*none") or when both the score and the last rank are
    // 0. With a name, either of the two being above 0 is enough to send.
    const Case cases[] = {
        {"no name", "*none", 500, 7, false},
        {"score 0 and rank 0", "Ann", 0, 0, false},
        {"score 0 with a rank", "Ann", 0, 7, true},
        {"a score and rank 0", "Ann", 10, 0, true},
    };
    for (const Case& c : cases) {
        GameOver f([&](core::OptionsRecord& r) {
            r.set("username", c.username);
            r.set("lastSavedWorldRank", c.previous);
        });
        f.show(GameOver::params({{"paramScore", c.score}}));
        EXPECT_EQ(f.http.takeRequests().size(), c.sends ? 1u : 0u) << c.name;
        if (c.sends) continue;
        EXPECT_EQ(f.stateText("rankButton"), "skipped") << c.name;
        EXPECT_FALSE(f.overlay()->uploadBusy) << c.name;
        EXPECT_DOUBLE_EQ(f.image("button-worldrank-1_en.png")->alpha, 0.3) << c.name;
        f.tapAt(kRankX, kButtonsY);  // tries again, and skips again
        // Skipped attempts count as well: one at creation and one from the tap.
        EXPECT_EQ(f.overlay()->uploadAttempts, 2) << c.name;
        EXPECT_EQ(f.stateText("rankButton"), "skipped") << c.name;
        EXPECT_EQ(f.http.takeRequests().size(), 0u) << c.name;
        EXPECT_EQ(f.readOptions().getNumber("totalNoOfGames"), 1) << c.name;  // still recorded
    }
}

// A retry outlives the overlay that started it. Its answer has to be merged into the record as
// stored at that moment: a copy kept from the match would write back the old coins and skin and
// lose the 999 and "sheep" saved in between.
TEST(GameOverOverlay, RankAnsweredAfterClosingIsStillRecorded) {
    struct Case {
        const char* name;
        const char* answer;
        int savedRank, uploads;
    };
    for (const Case c : {Case{"a rank", "9", 9, 4}, Case{"no rank", "0", 12, 3},
                         Case{"not a number", "oops", 12, 3}}) {
        GameOver f;
        // The first reply fails; the second answers the retry, which goes out a little after 2000
        // ms, when the menu is already up.
        f.http.answerError("addscore.php");
        f.http.answer("addscore.php", c.answer);
        f.show();
        f.until(200);  // the first attempt failed; the retry waits
        f.tapAt(kMenuX, kButtonsY);
        f.until(800);
        ASSERT_EQ(f.runtime->scenes().currentName(), "menu") << c.name;
        // Another screen writes the record meanwhile; its change must survive.
        core::OptionsRecord other = f.readOptions();
        other.set("coins", 999);
        other.set("playerSkin", "sheep");
        core::saveData(f.files, other, core::optionsFileName);
        f.until(2200);
        EXPECT_EQ(f.http.takeRequests().size(), 2u) << c.name;  // the retry went out all the same
        const core::OptionsRecord r = f.readOptions();
        // 9 replaces 12 and raises uploads from 3 to 4; "0" and "oops" leave both alone.
        EXPECT_EQ(r.getNumber("lastSavedWorldRank"), c.savedRank) << c.name;
        EXPECT_EQ(r.getNumber("uploads"), c.uploads) << c.name;
        EXPECT_EQ(r.getNumber("coins"), 999) << c.name;
        EXPECT_EQ(r.getString("playerSkin"), "sheep") << c.name;
    }
}

// Each exit has a block and a fixture of its own, because an overlay accepts a single choice.
TEST(GameOverOverlay, WaysOut) {
    {
        GameOver f;  // the ranking, once the rank is known
        f.http.answer("addscore.php", "7");
        f.show();
        f.until(100);
        f.takeSounds();
        f.tapAt(kRankX, kButtonsY);
        EXPECT_EQ(f.overlay()->exitChoice, "toWorldScore");
        EXPECT_EQ(f.takeSounds(), std::vector<std::string>{"tipped1"});
        f.runFor(100);
        EXPECT_EQ(f.runtime->scenes().overlayName(), "worldscore");
        EXPECT_EQ(f.audio.musicState(), "gameover");
    }
    {
        GameOver f;  // the menu, while the upload is still under way
        f.show();
        f.tapAt(kMenuX, kButtonsY);
        EXPECT_EQ(f.overlay()->exitChoice, "toMainMenu");
        EXPECT_EQ(f.audio.musicState(), "none");
        EXPECT_FALSE(f.m().world->isRunning());
        f.tapAt(kRetryX, kButtonsY);  // one choice a showing
        EXPECT_EQ(f.state().find("levelGridOpen")->asBool(), false);
        f.runFor(1000);
        EXPECT_EQ(f.runtime->scenes().currentName(), "menu");
    }
    {
        GameOver f;  // a new match from the level grid
        f.show();
        f.tapAt(kRetryX, kButtonsY);
        ASSERT_TRUE(f.state().find("levelGridOpen")->asBool());
        // The grid has 66 cells, so 5 active ones leave 61 inactive.
        EXPECT_EQ(f.images("button-level-act.png").size(), 5u);  // maxLevel 5
        EXPECT_EQ(f.images("button-level-deact.png").size(), 61u);
        f.tapAt(kMenuX, kButtonsY);  // under the grid: nothing
        f.tapAt(kRankX, kButtonsY);
        f.runFor(600);  // the cells have popped in
        const core::Point six = core::levelCellCentre(6);
        f.tapAt(six.x, six.y);  // inactive
        EXPECT_EQ(f.overlay()->exitChoice, "");

        f.takeSounds();
        f.tapAt(480 + 418, 50);  // the close button
        EXPECT_EQ(f.takeSounds(), std::vector<std::string>{"tipped1"});
        EXPECT_EQ(f.images("button-level-act.png").size(), 0u);
        // The cells go at the tap, but the grid counts as open until its closing has finished,
        // between 450 and 550 ms later. A tap on the retry button in that time must not build a
        // second grid.
        f.runFor(450);
        EXPECT_TRUE(f.state().find("levelGridOpen")->asBool());
        f.tapAt(kRetryX, kButtonsY);  // still counts as open
        EXPECT_EQ(f.images("button-level-act.png").size(), 0u);
        f.runFor(100);
        EXPECT_FALSE(f.state().find("levelGridOpen")->asBool());

        f.tapAt(kRetryX, kButtonsY);
        f.runFor(600);  // the cells have popped in
        const core::Point three = core::levelCellCentre(3);
        f.tapAt(three.x, three.y);
        EXPECT_EQ(f.overlay()->exitChoice, "restartFromGameOver");
        EXPECT_EQ(f.overlay()->chosenStartLevel, 3);
        EXPECT_EQ(count(f.takeSounds(), "whistleStart"), 1);
        EXPECT_EQ(f.audio.musicState(), "none");
        // The choice is fixed at the tap; within 1150 ms the new match is up, and its params carry
        // the chosen level.
        f.runFor(450 + 200 + 400 + 100);
        ASSERT_EQ(f.runtime->scenes().currentName(), "level1");
        EXPECT_EQ(f.m().params.startLevel, 3);
    }
}

TEST(GameOverOverlay, TheEndlessCellOpensAtMaxLevel66) {
    // One below, at and above the limit. The number of active cells stops at 66, and the last cell
    // yields start level 66 from there on; with 65 the tap is ignored and chosenStartLevel stays
    // 1.
    for (int maxLevel : {65, 66, 80}) {
        GameOver f([&](core::OptionsRecord& r) { r.set("maxLevel", maxLevel); });
        f.show();
        f.tapAt(kRetryX, kButtonsY);
        EXPECT_EQ(f.images("button-level-act.png").size(), std::size_t(std::min(maxLevel, 66)));
        const core::Point last = core::levelCellCentre(66);
        f.runFor(1200);  // popped in
        f.tapAt(last.x, last.y);
        EXPECT_EQ(f.overlay()->chosenStartLevel, maxLevel >= 66 ? 66 : 1) << maxLevel;
    }
}

// With paramFinal the overlay shows an already recorded match in its end state. The record holds
// 52 coins, with the 12 already in them, and must come out unchanged; no request goes out and no
// medal sound plays. The earlier rank is taken from paramLastSavedWorldRank, 10, not from the
// record's 12, so rank 7 gives the change "+3".
TEST(GameOverOverlay, FinalModeStandsAtRest) {
    GameOver f([](core::OptionsRecord& r) { r.set("coins", 52); });
    const core::OptionsRecord before = f.readOptions();
    f.show(GameOver::params({{"paramFinal", true},
                             {"paramGoals", 60},
                             {"paramCoins", 12},
                             {"paramRank", 7},
                             {"paramLastSavedWorldRank", 10}}));
    EXPECT_EQ(f.audio.musicState(), "none");
    EXPECT_EQ(f.overlay()->previousWorldRank, 10);
    EXPECT_TRUE(f.overlay()->rankKnown);
    EXPECT_EQ(f.stateText("rankText"), "7");
    EXPECT_EQ(f.face(), "button-worldrank-2");
    for (Image* medal : {f.image("medal-1-not_bad_en.png"), f.image("medal-6-superace_en.png")})
        EXPECT_TRUE(shown(medal));
    EXPECT_FALSE(shown(f.text("+12")));
    EXPECT_DOUBLE_EQ(f.text("Score 500")->y, 135 + 33);
    EXPECT_EQ(f.stateText("coinTotal"), "52");
    // The rank cycle does run in this mode, so the change face takes over as it does after an
    // upload.
    f.until(2500);
    EXPECT_EQ(f.face(), "button-worldrank-3u");
    EXPECT_EQ(f.text("+3")->isVisible, true);
    f.until(6000);
    EXPECT_EQ(count(f.takeSounds(), "medal"), 0);
    EXPECT_LE(f.overlay()->shakeCounter, 0);
    EXPECT_EQ(f.http.takeRequests().size(), 0u);
    EXPECT_EQ(f.readOptions(), before);
    f.tapAt(kRankX, kButtonsY);
    EXPECT_EQ(f.overlay()->exitChoice, "toWorldScore");
}

// Plays a match to its end instead of calling show(), so the overlay arrives through the game's
// own transition. show() has no transition, which is why the uploads in the other tests start at
// once.
TEST(GameOverOverlay, AFinishedMatchUploadsOnceTheOverlayHasAppeared) {
    GameOver f;
    match::Match& m = f.m();
    m.score = 2500;
    m.goalsScored = 10;
    m.state.coins = 3;
    m.lives = 1;
    m.state.numOfBallsInLevel = 1;
    m.parts->features.target = {.targetAreaActive = true,
                                .targetAreaLeft = 870,
                                .targetAreaTop = 84,
                                .targetAreaBottom = 464};
    f.http.answer("addscore.php", "4");
    f.addBall(0, 250, -1500, 0);  // wide: the last life goes
    while (f.m().lives > 0 && f.runtime->now() < 5000) f.frames(1);
    // The loops stop at 5 s and 10 s of runtime, so a match that never ends fails at these checks
    // instead of hanging.
    ASSERT_EQ(f.m().lives, 0);
    while (f.runtime->scenes().overlayName() != "gameover" && f.runtime->now() < 10000) f.frames(1);
    ASSERT_EQ(f.runtime->scenes().overlayName(), "gameover");
    // Recorded at creation; the upload waits for the 500 ms fade.
    EXPECT_EQ(f.readOptions().getNumber("HSscore"), 2500);
    EXPECT_EQ(f.readOptions().getNumber("coins"), 43);
    f.runFor(450);
    EXPECT_EQ(f.http.takeRequests().size(), 0u);
    f.runFor(150);
    const auto sent = f.http.takeRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find("score=2500&level=1&goalsshot=10&"), std::string::npos) << sent[0];
    f.runFor(100);
    EXPECT_EQ(f.stateText("rankText"), "4");
    EXPECT_EQ(f.readOptions().getNumber("lastSavedWorldRank"), 4);
    EXPECT_EQ(count(f.takeSounds(), "medal"), 0);
    f.runFor(4000);
    EXPECT_EQ(count(f.takeSounds(), "medal"), 1);  // ten goals
}

TEST(GameOverOverlay, ClosingEarlyLeavesNothingBehind) {
    GameOver f([](core::OptionsRecord& r) { r.set("username", "*none"); });  // no upload
    // Counted before the overlay opens, as the figures to get back to. An upload under way would
    // leave work pending and spoil the comparison.
    const std::size_t timers = f.runtime->timers().pendingCount();
    const std::size_t listeners = f.runtime->listenerCount();
    f.show(GameOver::params({{"paramGoals", 60}, {"paramCoins", 20}}));
    // At 1000 ms the medals and the coin count still lie ahead, so closing now has to cancel them.
    // The fade is over at about 1400 ms, before the counts are compared.
    f.until(1000);
    f.runtime->scenes().hideOverlay(platform::Transition::fade(400));
    f.until(1500);
    EXPECT_FALSE(f.runtime->scenes().isOverlayShown());
    EXPECT_EQ(f.runtime->timers().pendingCount(), timers);
    EXPECT_EQ(f.runtime->listenerCount(), listeners);
    f.takeSounds();
    // Beyond the coin count at 2000 ms and the last landing at 4800 ms, so a timer left running
    // would be heard. 20 coins would play "spendcoins".
    f.until(6000);
    const auto sounds = f.takeSounds();
    EXPECT_EQ(count(sounds, "medal") + count(sounds, "spendcoins"), 0);
}

}  // namespace

}  // namespace gameover_overlay_test
