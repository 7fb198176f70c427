/*
 * Drives the main menu through a headless runtime: a test writes an options record, enters the
 * menu, taps at canvas positions, lets virtual time pass and then reads the scene's state, the
 * visible images, the sounds, the HTTP requests and the saved options. The first tests need no
 * scene and check the layout rules alone, with values on each side of their limits. The record has
 * to be written before the menu is entered, because the cases depend on what the menu finds in it
 * at that point. Sounds and requests are taken from their logs when read, so a test reads them
 * once to empty the log before the step it wants to judge. Waits are a little longer than the
 * animation they cover, and some stop short of it to show that a lock still holds.
 */
#include "menus/menu_scene.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/level_grid.h"
#include "hub_fixture.h"
#include "menus/menu_decor.h"
#include "menus/menu_layout.h"
#include "menus/update_check.h"
#include "platform/headless/headless_app.h"
#include "platform/scope.h"

namespace menu_scene_test {

using hub_test::HubFixture;

using namespace platform;
using Phase = TouchEvent::Phase;

namespace {

// These are canvas positions, where the screen's top edge is y 0. On a taller screen the gear and
// the column move up with that edge, and the resize test adds the offset itself.
constexpr double kPlayX = 485, kPlayY = 425, kGearX = 920, kGearY = 40;
constexpr double kColumnY[] = {100, 160, 220, 280};  // name, sound, language, info
const std::string kVersionUrl = "http://127.0.0.1:8642/checkupdate.php?q=currentVersion";

TEST(MenuLayout, EyesFollowTheTouchByTheTable) {
    struct Case {
        double x, y, leftX, rightX, eyeY;
    };
    // Each eye has two places: 442 or 451 for the left, 514 or 523 for the right. A touch at x 454
    // or less turns both left and one at 507 or more turns both right; between them the eyes turn
    // inward, to 451 and 514. Height works alike: y up to 148 gives 164, from 187 on gives 173,
    // and between them 168.
    const Case cases[] = {
        {455, 150, 451, 514, 168},  // inside the middle band, both ways
        {454, 187, 442, 514, 173},  // x on the band's edge counts as left; y on its edge as low
        {507, 148, 451, 523, 164},  // x on the right edge counts as right; y on the top edge high
        {600, 100, 451, 523, 164}, {10, 500, 442, 514, 173}, {480, 168, 451, 514, 168},
    };
    for (const Case& c : cases) {
        const menus::EyeTargets t = menus::eyeTargets(c.x, c.y);
        EXPECT_EQ(t.leftX, c.leftX) << c.x << "," << c.y;
        EXPECT_EQ(t.rightX, c.rightX) << c.x << "," << c.y;
        EXPECT_EQ(t.y, c.eyeY) << c.x << "," << c.y;
    }
}

TEST(MenuLayout, GridCellsLieInElevenColumnsAndSixRows) {
    for (int n = 1; n <= core::kGridLevels; ++n) {
        // Levels fill the rows from the left, eleven to a row. Level 13 gives column 12 % 11 + 1 =
        // 2 and row 12 / 11 + 1 = 2, so its centre is (159, 193). Level 66 gives column 11 and row
        // 6, so (879, 481).
        const int c = (n - 1) % 11 + 1, r = (n - 1) / 11 + 1;
        const core::Point p = core::levelCellCentre(n);
        EXPECT_EQ(p.x, 80 * c - 1) << n;
        EXPECT_EQ(p.y, 72 * r + 49) << n;
    }
    // The outer cells stay inside the 920 by 520 panel.
    EXPECT_GE(core::levelCellCentre(1).x - 31, 20);
    EXPECT_LE(core::levelCellCentre(66).x + 31, 940);
    EXPECT_LE(core::levelCellCentre(66).y + 31, 530);
}

TEST(MenuLayout, ShopHintNeedsAllThreeConditions) {
    struct Case {
        bool visited;
        double games, coins;
        bool due;
    };
    // The first row sits exactly on both limits, one game and 20 coins, with the shop not yet
    // visited. Each of the next three rows breaks one condition and keeps the other two, so a
    // dropped check shows up by itself.
    const Case cases[] = {{false, 1, 20, true},
                          {true, 1, 20, false},
                          {false, 0, 20, false},
                          {false, 1, 19, false},
                          {false, 5, 500, true}};
    for (const Case& c : cases)
        EXPECT_EQ(menus::shopHintDue(c.visited, c.games, c.coins), c.due)
            << c.visited << " " << c.games << " " << c.coins;
}

// Joins the test framework's fixture with the hub's, so the tests call the hub's helpers directly.
// openColumn waits 320 ms because the column unfolds for 300 ms and the menu takes no input until
// it is done.
struct MenuTest : ::testing::Test, HubFixture {
    void openColumn() {
        tap(kGearX, kGearY);
        runFor(320);
    }
};

TEST_F(MenuTest, TouchingTheBackgroundMovesTheEyesOver100ms) {
    writeOptions();
    enterMenu();
    // The touch lies right of and below the middle band, so the eyes go to 451 and 523 at height
    // 173. The 120 ms that follow outlast the 100 ms movement, and the state then holds the end
    // positions exactly.
    touch(Phase::Began, 700, 400);
    runFor(120);
    const Json s = state("menu");
    const auto& eyes = s.find("eyes")->items();
    EXPECT_EQ(eyes[0].find("x")->asNumber(), 451);
    EXPECT_EQ(eyes[1].find("x")->asNumber(), 523);
    EXPECT_EQ(eyes[0].find("y")->asNumber(), 173);
}

TEST_F(MenuTest, PlayStartsLevelOneThroughTheLoadingSceneWithoutTheGrid) {
    // A record with no level reached and one with only level 1 both skip the grid, since there is
    // nothing to choose between.
    for (double maxLevel : {0.0, 1.0}) {
        writeOptions([&](core::OptionsRecord& r) { r.set("maxLevel", maxLevel); });
        enterMenu();
        // Empties the sound log, so that the next reading holds only what the play button caused.
        sounds();
        tap(kPlayX, kPlayY);
        EXPECT_FALSE(flag("menu", "menuInputEnabled"));
        EXPECT_FALSE(flag("menu", "levelGridShown"));
        EXPECT_EQ(sounds(), std::vector<std::string>{"whistleStartLong"});
        EXPECT_EQ(env.audio().musicState(), "fading");
        tap(kPlayX, kPlayY);  // a second tap does nothing
        tap(kGearX, kGearY);
        EXPECT_EQ(sounds(), std::vector<std::string>{});
        // The two waits bracket the scene change: after 950 ms the menu must still stand, and
        // within 100 ms more the loading scene must have replaced it.
        runFor(950);
        EXPECT_EQ(scene(), "menu") << "the exit animation runs 1100 ms";
        runFor(100);
        ASSERT_EQ(scene(), "start_level1");
        const Json s = state("start_level1");
        // Without the grid no level is handed over and startLevel stays null. A choice in the grid
        // passes its number instead, as the grid test shows with 13.
        EXPECT_EQ(s.find("startLevel")->type(), Json::Type::Null);
        EXPECT_EQ(s.find("lang")->asString(), "en");
    }
}

TEST_F(MenuTest, TheShopButtonIsTheLastButtonTakenBeforeTheMenuGoes) {
    // Two fingers in one frame: the shop and then another button that acts on press. The scene
    // changes between frames, so the second would act on a menu already on its way out.
    struct Case {
        double x, y;
        const char* what;
    };
    // The shop button lies at (40, 40). The second row presses that same button with another
    // finger, so a lock that only covered the other buttons would fail here.
    for (const Case& c : {Case{848, 40, "world ranking"}, {40, 40, "shop again"}}) {
        writeOptions();
        enterMenu();
        sounds();
        rt.deliverTouch({Phase::Began, 40, 40, 1});
        // Both presses are delivered before the frame runs, so the scene has had no chance to
        // change between them. The last value tells the two fingers apart, and each is lifted
        // under its own number below.
        rt.deliverTouch({Phase::Began, c.x, c.y, 2});
        rt.frame();
        rt.deliverTouch({Phase::Ended, 40, 40, 1});
        rt.deliverTouch({Phase::Ended, c.x, c.y, 2});
        runFor(100);
        EXPECT_EQ(scene(), "buy") << c.what;
        EXPECT_EQ(overlay(), "") << c.what;
        // A single tipped1 proves that the second press was dropped altogether: it neither opened
        // an overlay nor made a sound.
        EXPECT_EQ(sounds(), std::vector<std::string>{"tipped1"}) << c.what;
    }
}

TEST_F(MenuTest, TheGridShowsTheLevelsReachedAndStartsTheChosenOne) {
    struct Case {
        double maxLevel;
        double active;
    };
    // The third row has a record beyond the grid: a maxLevel of 80 still gives 66 active cells,
    // the number of the last cell.
    for (const Case& c : {Case{2, 2}, Case{66, 66}, Case{80, 66}}) {
        writeOptions([&](core::OptionsRecord& r) { r.set("maxLevel", c.maxLevel); });
        enterMenu();
        tap(kPlayX, kPlayY);
        ASSERT_TRUE(flag("menu", "levelGridShown"));
        EXPECT_EQ(state("menu").find("gridActive")->asNumber(), c.active) << c.maxLevel;
        EXPECT_TRUE(flag("menu", "menuInputEnabled"));
    }
    // The menu of the last row is still open here, with its grid shown and all 66 cells active.
    // The steps below rely on that row being the last.
    runFor(1200);  // every cell has popped in
    sounds();
    // Level 13 is active, because the menu now standing was entered with a maxLevel of 80. Its
    // centre, (159, 193), also checks the second row of the grid.
    const core::Point inactiveOrNot = core::levelCellCentre(13);
    tap(inactiveOrNot.x, inactiveOrNot.y);
    EXPECT_TRUE(flag("menu", "levelGridBusy"));
    EXPECT_EQ(sounds(), std::vector<std::string>{"whistleStartLong"});
    // Level 20 is active too, so only the busy flag can keep this tap from replacing the choice.
    // The startLevel of 13 at the end confirms that it did.
    const core::Point other = core::levelCellCentre(20);
    tap(other.x, other.y);  // absorbed by levelGridBusy
    EXPECT_EQ(sounds(), std::vector<std::string>{});
    runFor(1150);
    ASSERT_EQ(scene(), "start_level1");
    EXPECT_EQ(state("start_level1").find("startLevel")->asNumber(), 13);
}

TEST_F(MenuTest, InactiveCellsDoNothingAndTheCloseButtonLocksTheMenuFor500ms) {
    writeOptions([](core::OptionsRecord& r) { r.set("maxLevel", 2); });
    enterMenu();
    tap(kPlayX, kPlayY);
    runFor(1200);
    // With a maxLevel of 2, level 3 is the first inactive cell, just past the limit. The 1200 ms
    // before it let the cells pop in, so the tap is refused for being inactive and not for coming
    // too early.
    const core::Point locked = core::levelCellCentre(3);
    tap(locked.x, locked.y);
    EXPECT_FALSE(flag("menu", "levelGridBusy"));
    EXPECT_EQ(scene(), "menu");

    tap(480 + 418, 50);  // close
    // The cells vanish at once, but levelGridBusy holds and levelGridShown is cleared only later.
    // For that time the flags and the picture differ on purpose, which keeps play from opening the
    // grid again too early.
    EXPECT_FALSE(shows("button-level-act.png"));
    EXPECT_TRUE(flag("menu", "levelGridBusy"));
    tap(kPlayX, kPlayY);  // too early: the grid still counts as shown
    // The flag may still be true at this point, so the check asks for both together: the grid must
    // not be marked as shown and have its cells back on the screen.
    EXPECT_FALSE(flag("menu", "levelGridShown") && shows("button-level-act.png"));
    runFor(500);
    EXPECT_FALSE(flag("menu", "levelGridShown"));
    EXPECT_FALSE(flag("menu", "levelGridBusy"));
    // Once both flags have cleared, play opens the grid again, so closing it has not used up the
    // button.
    tap(kPlayX, kPlayY);
    EXPECT_TRUE(flag("menu", "levelGridShown"));
}

TEST_F(MenuTest, TheColumnFoldsInAndOutIn300msAndParksItsButtons) {
    writeOptions();
    enterMenu();
    // Finds a column button by its image and returns its height. A missing image gives 0, which
    // matches neither the parked height of -3000 nor a row of kColumnY, so a lost button fails the
    // check instead of passing unseen.
    auto columnY = [&](int i) {
        // The name button's image is what lies at the column's x in its row.
        const Json objects = visibleObjects(rt.stage());
        for (const Json& o : objects.items())
            if (o.find("image") &&
                o.find("image")->asString() ==
                    std::vector<std::string>{"button-name.png", "button-sound.png",
                                             "button-language-empty.png", "button-info.png"}[i])
                return o.find("y")->asNumber();
        return 0.0;
    };
    EXPECT_EQ(columnY(0), -3000) << "parked out of sight";
    tap(kGearX, kGearY);
    // Input is off while the column moves, in both directions. A tap during the 300 ms therefore
    // cannot start a second fold from a half-open column.
    EXPECT_FALSE(flag("menu", "menuInputEnabled"));
    runFor(320);
    EXPECT_TRUE(flag("menu", "settingsOpen"));
    EXPECT_TRUE(flag("menu", "menuInputEnabled"));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(columnY(i), kColumnY[i], 0.5) << i;

    tap(kGearX, kGearY);
    EXPECT_FALSE(flag("menu", "settingsOpen"));
    runFor(320);
    EXPECT_TRUE(flag("menu", "menuInputEnabled"));
    // The buttons are moved far above the canvas and not hidden, so they stay among the visible
    // objects and can still be found by image.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(columnY(i), -3000) << i;
}

TEST_F(MenuTest, TheSoundButtonSavesAndRestartsTheTitleMusic) {
    writeOptions();
    enterMenu();
    openColumn();
    EXPECT_EQ(env.audio().musicState(), "title");
    tap(kGearX, kColumnY[1]);
    EXPECT_EQ(options().getString("fxOn"), "false");
    EXPECT_EQ(env.audio().musicState(), "none");
    EXPECT_TRUE(shows("button-nosound.png"));
    // Drops whatever the first tap left in the log, so the tipped1 expected below belongs to
    // switching the sound back on.
    sounds();
    tap(kGearX, kColumnY[1]);
    EXPECT_EQ(options().getString("fxOn"), "true");
    EXPECT_EQ(env.audio().musicState(), "title");
    EXPECT_EQ(sounds(), std::vector<std::string>{"tipped1"});
    EXPECT_FALSE(shows("button-nosound.png"));
}

TEST_F(MenuTest, PushButtonsActOnReleaseOnlyWhenTheTouchEndsOnThem) {
    writeOptions();
    enterMenu();
    // The press alone only changes the gear's image to its pressed look. The action waits for the
    // release, which lets the player slide off the button to call it off.
    touch(Phase::Began, kGearX, kGearY);
    rt.frame();
    EXPECT_TRUE(shows("button-gear-over.png"));
    touch(Phase::Ended, 300, 300);  // slid off onto the background
    rt.frame();
    EXPECT_FALSE(shows("button-gear-over.png"));
    // Unfolding would take 300 ms, so after 400 ms an unwanted opening would show in settingsOpen.
    runFor(400);
    EXPECT_FALSE(flag("menu", "settingsOpen"));
    // The world ranking acts on press.
    touch(Phase::Began, 960 - 112, 40);
    // No release is delivered before this check, so the overlay can only have come from the press.
    rt.frame();
    EXPECT_EQ(overlay(), "worldscore");
}

TEST_F(MenuTest, AMigratedRecordGetsTheSeasonalSkinOnlyInWinter) {
    struct Case {
        int month;
        bool hadSanta;
        const char* skin;
        bool snow;
    };
    // Only December and January give the skin and the snow; November and February lie just
    // outside. The last row is a December record that already carries the santa entry, and it
    // keeps its own skin, so the gift is not repeated.
    const Case cases[] = {{12, false, "santa", true},
                          {1, false, "santa", true},
                          {2, false, "brazil", false},
                          {11, false, "brazil", false},
                          {12, true, "brazil", false}};
    for (const Case& c : cases) {
        // Each row needs a fixture of its own, because the date is given when the fixture is
        // built.
        HubFixture f(HeadlessOptions{.date = {.year = 2026, .month = c.month, .day = 15}});
        f.writeOptions([&](core::OptionsRecord& r) {
            // Leaving out the santa entry is what makes the record count as not yet treated.
            // ballSkin is erased in each row, and the last row shows that this alone brings no
            // seasonal skin.
            if (!c.hadSanta) r.erase("santa");
            r.erase("ballSkin");
        });
        f.enterMenu();
        const core::OptionsRecord saved = f.options();
        EXPECT_EQ(saved.getString("playerSkin"), c.skin) << c.month;
        // The entry reads true after the visit in each month, even where no skin was given. A
        // record first opened in February is thereby settled and is not changed in the next
        // December.
        EXPECT_EQ(saved.getString("santa"), "true") << c.month;
        EXPECT_EQ(f.flag("menu", "snow"), c.snow) << c.month;
        f.runFor(1000);
        EXPECT_EQ(f.state("menu").find("snowParticles")->asNumber() > 0, c.snow);
    }
}

TEST_F(MenuTest, TheRatePromptComesOnceAfterTheThirdMatch) {
    writeOptions([](core::OptionsRecord& r) { r.set("totalNoOfGames", 2); });
    enterMenu();
    runFor(500);
    EXPECT_EQ(overlay(), "");
    writeOptions([](core::OptionsRecord& r) { r.set("totalNoOfGames", 3); });
    enterMenu();
    // The mark is saved on entering, before the overlay appears 500 ms later at the latest. A
    // player who quits while the prompt is up is therefore not asked again.
    EXPECT_EQ(options().getString("rated"), "true") << "marked before it shows";
    runFor(500);
    EXPECT_EQ(overlay(), "rate");
    EXPECT_FALSE(flag("menu", "menuInputEnabled"));
    runFor(500);
    tap(480 - 91, 270 + 125);  // no thanks
    runFor(450);
    EXPECT_EQ(overlay(), "");
    EXPECT_TRUE(flag("menu", "menuInputEnabled"));
    EXPECT_TRUE(env.takeOpened().empty());
    // The record is not written anew here, so this visit finds the saved rated mark and must show
    // no prompt, although the count of matches is still 3.
    enterMenu();
    runFor(500);
    EXPECT_EQ(overlay(), "");
}

TEST_F(MenuTest, TheShopHintStandsOverTheShopButton) {
    writeOptions([](core::OptionsRecord& r) {
        r.set("totalNoOfGames", 1);
        r.set("coins", 20);
    });
    enterMenu();
    runFor(1000);
    EXPECT_TRUE(flag("menu", "shopHint"));
    EXPECT_TRUE(shows("arrow-buy.png"));
    // The games and coins stay on their limits and only shopVisited is added, so the missing hint
    // can have no other cause.
    writeOptions([](core::OptionsRecord& r) {
        r.set("totalNoOfGames", 1);
        r.set("coins", 20);
        r.set("shopVisited", "true");
    });
    enterMenu();
    EXPECT_FALSE(flag("menu", "shopHint"));
    EXPECT_FALSE(shows("arrow-buy.png"));
}

TEST_F(MenuTest, OnlyANumberAboveTheInstalledVersionShowsTheNotice) {
    struct Case {
        std::optional<std::string> answer;  // none: a connection error
        bool shown;
    };
    // 243 is accepted and 242 is not, which sets the limit for these cases. A line end after the
    // number is allowed, but any other stray character voids the answer, as in 24x3. The oversized
    // answer is 2097152 nines: read as a number it would be higher, yet it must be refused.
    const Case cases[] = {{"243", true},        {"243\n", true},
                          {"242", false},       {"", false},
                          {"abc", false},       {"-5", false},
                          {"24x3", false},      {std::string(2 << 20, '9'), false},  // oversized
                          {std::nullopt, false}};
    for (const Case& c : cases) {
        writeOptions();
        if (c.answer)
            env.http().answer("checkupdate.php", *c.answer);
        else
            env.http().answerError("checkupdate.php");
        enterMenu();
        EXPECT_EQ(env.http().takeRequests(), std::vector<std::string>{kVersionUrl});
        runFor(500);
        // Cuts the label to eight characters, so that a failure with the oversized answer does not
        // print two million digits.
        const std::string label = c.answer ? c.answer->substr(0, 8) : "(error)";
        EXPECT_EQ(overlay() == "update", c.shown) << label;
        // The mark is saved only together with a notice. After any other answer it stays false,
        // and the next menu asks again.
        EXPECT_EQ(options().getString("updateChecked"), c.shown ? "true" : "false") << label;
        EXPECT_FALSE(flag("menu", "updatePending")) << label;
    }
}

TEST_F(MenuTest, TheCheckRepeatsAtEveryMenuUntilANewerVersionWasFound) {
    writeOptions();
    env.http().answer("checkupdate.php", "242");
    enterMenu();
    runFor(200);
    // 242 brought no notice, so the second visit asks again and now finds 250. That sets the mark,
    // and the two visits after it send nothing.
    env.http().answer("checkupdate.php", "250");
    enterMenu();
    runFor(200);
    EXPECT_EQ(overlay(), "update");
    EXPECT_EQ(env.http().takeRequests(), (std::vector<std::string>{kVersionUrl, kVersionUrl}));
    enterMenu();
    enterMenu();
    runFor(200);
    EXPECT_TRUE(env.http().takeRequests().empty());
}

TEST_F(MenuTest, TheVersionAnswerReachesTheCheckOnlyWhileItsScopeIsOpen) {
    for (const bool closed : {false, true}) {
        // The check is built over the scope, so the scope is declared first and outlives it. A
        // fresh pair in each pass keeps the closed scope of one pass out of the other.
        platform::Scope scope(rt);
        menus::UpdateCheck check(scope);
        int found = 0;
        env.http().answer("checkupdate.php", "999");
        check.start([&] { ++found; });
        // The scope closes after the request has started and before time runs, so the answer of
        // 999 is still on its way. The counter staying at 0 shows that closing also stops a
        // callback already registered.
        if (closed) scope.close();
        runFor(100);
        EXPECT_EQ(found, closed ? 0 : 1) << closed;
    }
}

TEST_F(MenuTest, ARequestWithoutAnswerEndsAtItsTimeOutOrWhenTheMenuIsLeft) {
    writeOptions();
    // No answer has been prepared here, so the request stays open until its time-out ends it
    // within the 5050 ms waited below.
    enterMenu();
    EXPECT_TRUE(flag("menu", "updatePending"));
    runFor(5050);
    EXPECT_FALSE(flag("menu", "updatePending"));

    // The play button cancels it; its late answer reaches nothing.
    env.http().answer("checkupdate.php", "999");
    enterMenu();
    tap(kPlayX, kPlayY);
    // The flag drops with the tap itself and not with the scene change, so the answer cannot raise
    // the notice during the exit animation.
    EXPECT_FALSE(flag("menu", "updatePending"));
    runFor(3500);
    EXPECT_EQ(overlay(), "");
    EXPECT_EQ(options().getString("updateChecked"), "false");

    // Leaving the menu cancels it too.
    env.http().answer("checkupdate.php", "999");
    enterMenu();
    // This leaves without the play button, so the cancelling has to come from the menu's own end.
    go("restart", {{"startLevel", 1}});
    runFor(100);
    EXPECT_EQ(options().getString("updateChecked"), "false");
}

TEST_F(MenuTest, TheApplePlatformAsksForItsOwnVersion) {
    // The model is fixed when the fixture is built, so this test uses its own in place of the
    // inherited one. Only the query's value differs from the other platform's request.
    HubFixture f(HeadlessOptions{.model = "iPhone12,1"});
    f.writeOptions();
    f.enterMenu();
    EXPECT_EQ(
        f.env.http().takeRequests(),
        std::vector<std::string>{"http://127.0.0.1:8642/checkupdate.php?q=currentVersionIOS"});
}

TEST_F(MenuTest, ANoticeFoundWhileAnotherOverlayStandsWaitsForItToClose) {
    // The rate prompt comes with the menu; the answer 50 ms later.
    writeOptions([](core::OptionsRecord& r) { r.set("totalNoOfGames", 3); });
    env.http().answer("checkupdate.php", "243");
    enterMenu();
    runFor(1000);
    EXPECT_EQ(overlay(), "rate");
    // The answer has arrived, but two overlays must not stand at once, so it is remembered in
    // updateWaiting. updateChecked stays false until the notice is really shown; leaving the menu
    // before then would lose the notice but not the next check.
    EXPECT_TRUE(flag("menu", "updateWaiting"));
    EXPECT_EQ(options().getString("updateChecked"), "false");
    tap(480 - 91, 270 + 125);  // no thanks
    runFor(450);
    EXPECT_EQ(overlay(), "update");
    EXPECT_FALSE(flag("menu", "updateWaiting"));
    EXPECT_EQ(options().getString("updateChecked"), "true");
    EXPECT_TRUE(flag("menu", "menuInputEnabled")) << "the notice leaves the flag alone";
}

TEST_F(MenuTest, ChangingTheLanguageSwapsTheStrikerOnlyAcrossTheDialect) {
    writeOptions([](core::OptionsRecord& r) { r.set("language", "vie"); });
    enterMenu();
    runFor(1300);
    // For vie the striker and the play button have pictures of their own. The choice of en then
    // swaps both, while the later change from en to de keeps the same two.
    EXPECT_TRUE(shows("title-guy-austria.png"));
    EXPECT_TRUE(shows("button-play-austria.png"));
    EXPECT_TRUE(shows("title-name_vie.png"));
    EXPECT_TRUE(shows("button-language_vie.png") || !flag("menu", "settingsOpen"));

    // Opens the column, picks the flag at the given height and folds the column again, so that it
    // can be called repeatedly. The assertion inside ends only this lambda when it fails, and the
    // test goes on after the call.
    auto chooseLanguage = [&](double flagY) {
        openColumn();
        tap(kGearX, kColumnY[2]);
        runFor(600);
        ASSERT_EQ(overlay(), "languageselector");
        tap(480, flagY);
        tap(480, 270 + 130);  // a second flag during the fade is ignored
        runFor(450);
        EXPECT_EQ(overlay(), "");
        // The overlay is gone, but the menu stays locked while it changes its pictures. Tapping
        // the gear before the flag returns would do nothing.
        EXPECT_FALSE(flag("menu", "menuInputEnabled"));
        runFor(1000);
        EXPECT_TRUE(flag("menu", "menuInputEnabled"));
        tap(kGearX, kGearY);  // fold the column again
        runFor(320);
    };
    chooseLanguage(270 - 130);
    EXPECT_EQ(options().getString("language"), "en");
    EXPECT_TRUE(shows("title-guy.png"));
    EXPECT_FALSE(shows("title-guy-austria.png"));
    EXPECT_TRUE(shows("button-play.png"));
    EXPECT_FALSE(shows("button-play-austria.png"));
    EXPECT_FALSE(shows("title-name_vie.png"));

    chooseLanguage(270);
    EXPECT_EQ(options().getString("language"), "de");
    EXPECT_EQ(state("menu").find("lang")->asString(), "de");
    EXPECT_TRUE(shows("title-guy.png"));
    EXPECT_TRUE(shows("button-play.png"));

    // The swapped play button keeps its handler.
    tap(kPlayX, kPlayY);
    EXPECT_FALSE(flag("menu", "menuInputEnabled"));
}

TEST_F(MenuTest, TheLanguageButtonShowsOneFlagAndEnglishForACodeNoneOfOurs) {
    // A code that no version wrote (a file edited or damaged) reads as English everywhere;
    // the button says so too rather than standing empty.
    const std::pair<const char*, const char*> cases[] = {
        {"en", "en"}, {"de", "de"}, {"vie", "vie"}, {"fr", "en"}};
    for (const auto& [code, shown] : cases) {
        // The code is captured by a copy under the same name, because C++17 does not let a lambda
        // capture a structured binding directly.
        writeOptions([code = code](core::OptionsRecord& r) { r.set("language", code); });
        enterMenu();
        std::vector<std::string> flags;
        // The prefix ends in an underscore, which leaves out button-language-empty.png, the
        // button's blank ground. The column is still folded, but its parked images count as
        // visible. Collecting them all also catches two flags lying on top of each other.
        for (const std::string& image : visibleImages())
            if (image.rfind("button-language_", 0) == 0) flags.push_back(image);
        EXPECT_EQ(flags, std::vector<std::string>{std::string("button-language_") + shown + ".png"})
            << code;
    }
}

TEST_F(MenuTest, ANameChangedInAnOverlayStaysWhenTheMenuSavesAgain) {
    writeOptions();
    enterMenu();
    openColumn();
    tap(kGearX, kColumnY[0]);
    runFor(500);
    ASSERT_EQ(overlay(), "name");
    core::OptionsRecord r = options();
    r.set("username", "Kicker");
    // Saves the new name straight to the file, behind the back of the menu, which has already read
    // its record. If the menu then saved that old copy whole, Kicker would be lost.
    core::saveData(env.files(), r, core::optionsFileName);
    tap(410, 380);  // the name overlay's cancel button
    runFor(450);
    ASSERT_EQ(overlay(), "");
    tap(kGearX, kColumnY[1]);  // sound off: the menu saves its copy
    EXPECT_EQ(options().getString("username"), "Kicker");
}

TEST_F(MenuTest, LeavingTheMenuLeavesNothingBehind) {
    writeOptions([](core::OptionsRecord& r) {
        r.set("playerSkin", "reindeer");
        r.set("totalNoOfGames", 1);
        r.set("coins", 50);
    });
    // The counts are taken in the same scene that each round returns to, so they include that
    // scene's own listeners and objects and can be compared for equality.
    go("restart", {{"startLevel", 1}});
    runFor(100);
    const std::size_t listeners = rt.listenerCount();
    const std::size_t rootChildren = rt.stage().root().liveChildren().size();
    // Three visits make a leftover of one per visit grow visibly. Each lasts 2000 ms, long enough
    // for the shop hint and the other timed parts of the menu to have started.
    for (int i = 0; i < 3; ++i) {
        enterMenu();
        runFor(2000);
        go("restart", {{"startLevel", 1}});
        runFor(100);
        EXPECT_EQ(rt.listenerCount(), listeners);
        EXPECT_EQ(rt.stage().root().liveChildren().size(), rootChildren) << "the snow layer goes";
    }
}

TEST_F(MenuTest, TheCornerButtonsAndTheColumnHangFromAResizedScreen) {
    writeOptions([](core::OptionsRecord& r) {  // with the shop hint
        r.set("totalNoOfGames", 1);
        r.set("coins", 20);
    });
    enterMenu();
    // The canvas is 540 high, so a height of 720 adds 180, half of it above: the top edge lies at
    // -90. A corner button at 40 is then drawn at -50.
    env.app().setScreenSize(960, 720);  // 4:3: the origin moves 90 above the canvas
    const double top = rt.stage().originY();
    ASSERT_DOUBLE_EQ(top, -90);
    auto yOf = [&](const std::string& image) {
        const Json objects = visibleObjects(rt.stage());
        for (const Json& o : objects.items())
            if (o.find("image") && o.find("image")->asString() == image)
                return o.find("y")->asNumber();
        // A missing image gives a height far from any expected one, so it fails the comparison.
        return -1e9;
    };
    for (const char* corner :
         {"button-gear.png", "button-highscore.png", "button-buy.png", "button-buy-highlited.png"})
        EXPECT_NEAR(yOf(corner), top + 40, 0.5) << corner;
    // The gear is tapped where it is now drawn, and the column unfolds below it.
    tap(kGearX, top + 40);
    runFor(320);
    EXPECT_TRUE(flag("menu", "settingsOpen"));
    // The first row lies at 100 - 90 = 10. The column is opened after the change here, while the
    // loop at the end checks one that is already open when the screen changes back.
    EXPECT_NEAR(yOf("button-name.png"), kColumnY[0] + top, 0.5);
    // Open, the column follows the next change too.
    env.app().setScreenSize(960, 540);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(
            yOf(std::vector<std::string>{"button-name.png", "button-sound.png",
                                         "button-language-empty.png", "button-info.png"}[i]),
            kColumnY[i], 0.5)
            << i;
}

}  // namespace

}  // namespace menu_scene_test
