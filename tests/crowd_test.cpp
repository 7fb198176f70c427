/*
 * Checks where crowd members stand and how the crowd fills and moves during a match. The first
 * test calls the placing functions directly; the others enter a match and let its time run, since
 * members arrive one by one and walk to their places. Positions from crowdPlace then serve as the
 * expected values for the images on the stand. Members are numbered from 1 and fill three rows of
 * twenty.
 */
#include "match/crowd.h"

#include "match_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace crowd_test {

namespace {

using match_test::MatchFixture;

// In row 1, members 1 to 11 go from the middle (488) to the left edge (5), and 12 to 20 go on from
// 536 to the right edge (927). Member 21 starts row 2 in the middle again. A column of 0 means
// that the x belongs to no column, as with 20.
TEST(CrowdPlaces, FillFromTheMiddleOutLeftFirstEveryoneInAColumn) {
    struct Case {
        int n, row;
        double x;
        bool fromLeft;
    };
    const Case cases[] = {{1, 1, 488, true},   {7, 1, 200, true},   {8, 1, 149, true},
                          {11, 1, 5, true},    {12, 1, 536, false}, {17, 1, 783, false},
                          {20, 1, 927, false}, {21, 2, 488, true},  {31, 2, 4, true},
                          {40, 2, 927, false}, {48, 3, 147, true},  {60, 3, 927, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("member " + std::to_string(c.n));
        const auto p = match::crowdPlace(c.n);
        EXPECT_EQ(p.row, c.row);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.fromLeft, c.fromLeft);
    }
    // With the rows' shift of up to 3 each way, every member still finds its column.
    for (int n = 1; n <= 60; ++n) {
        const auto p = match::crowdPlace(n);
        // Row 1 is tested without a shift; the rows behind it are tried at both extremes.
        for (int j : {-3, 0, 3}) EXPECT_NE(match::crowdColumn(p.x + (p.row == 1 ? 0 : j)), 0) << n;
    }
    EXPECT_EQ(match::crowdColumn(5), 1);
    EXPECT_EQ(match::crowdColumn(927), 20);
    EXPECT_EQ(match::crowdColumn(20), 0);
}

struct CrowdTest : ::testing::Test, MatchFixture {
    void enterWinter(const std::string& skin) {
        writeOptions([&](core::OptionsRecord& r) {
            r.set("playerSkin", skin);
            r.set(skin, "true");
        });
        enterMatch({{"mode", "arcade"}, {"santa", true}, {"fadeDuration", 1000}, {"lang", "en"}});
    }
    // Takes the number from 1 up and throws if there is no such member, so a wrong number fails
    // the test with a message instead of dereferencing null.
    platform::Image& member(int n) {
        platform::Image* img = m().parts->crowd.member(static_cast<std::size_t>(n)).get();
        if (!img) throw std::out_of_range("no crowd member " + std::to_string(n));
        return *img;
    }
};

TEST_F(CrowdTest, TheWinterCrowdIsSixtyDeerWithOneSantaStandingHigher) {
    enterWinter("reindeer");
    // The last of the sixty sets out at 500 + 100 * 60 = 6500 ms, which leaves 1500 ms for the
    // walk to its place.
    runFor(8000);
    ASSERT_EQ(m().state.noOfGuys, 60);
    ASSERT_EQ(m().parts->crowd.size(), 60u);
    EXPECT_EQ(m().backLayer.crowd.size(), 60u) << "each one stays behind the play";
    int santas = 0;
    for (int n = 1; n <= 60; ++n) {
        const platform::Image& img = member(n);
        if (img.file().rfind("guy-santa", 0) == 0) {
            ++santas;
            EXPECT_EQ(n, 43);
        } else {
            EXPECT_EQ(img.file().rfind("guy-deer_", 0), 0u) << img.file();
        }
        EXPECT_NEAR(img.x, match::crowdPlace(n).x, 3.01);  // walked in to its place
    }
    EXPECT_EQ(santas, 1);
    // Row 3 stands at 260 + r + 32 - 80, r from 0 to 10 (half of a 64-high image, 10 less in
    // the winter); the Santa 20 higher still.
    EXPECT_LE(member(43).y, 260 + 10 + 22 - 80 - 20);
    // A smaller y is higher up. At the extremes of r the Santa is at 192 or less and this
    // neighbour at 202 or more, so the checks hold whatever r each one drew.
    EXPECT_GE(member(42).y, 260 + 0 + 22 - 80);

    m().parts->crowd.addMember();  // a goal with a full crowd adds nobody
    EXPECT_EQ(m().state.noOfGuys, 60);
    EXPECT_EQ(m().parts->crowd.size(), 60u);
}

// Outside the winter look one member stands there from the start, and only screenshot mode adds
// more by itself. In the winter look the stand starts empty and fills to 60 in either mode, so
// there the mode changes the score but not the crowd.
TEST_F(CrowdTest, ScreenShotModeStartsTheScoreHighAndFillsTheStandOutsideTheWinterLook) {
    struct Case {
        const char* what;
        bool santa;
        bool screenShotMode;
        int score;
        int before, at1000, atEnd;  // members at creation, after 1000 ms and in the end
    };
    const Case cases[] = {
        {"play", false, false, 0, 1, 1, 1},
        {"screenshots", false, true, match::screenShotModeScore, 1, 6,
         1 + match::screenShotModeGuys},
        {"winter play", true, false, 0, 0, 5, 60},
        {"winter screenshots", true, true, match::screenShotModeScore, 0, 5, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeOptions([&](core::OptionsRecord& r) {
            r.set("playerSkin", c.santa ? "santa" : "brazil");
            r.set("santa", "true");
        });
        enterMatch({{"mode", "arcade"},
                    {"santa", c.santa},
                    {"fadeDuration", 1000},
                    {"lang", "en"},
                    {"screenShotMode", c.screenShotMode}});
        EXPECT_EQ(m().flags.screenShotMode, c.screenShotMode);
        EXPECT_EQ(m().score, c.score);
        EXPECT_NE(m().parts->hud.scoreText->text().find(std::to_string(c.score)),
                  std::string::npos);
        EXPECT_EQ(m().state.noOfGuys, c.before);
        // Member i comes 500 + 100 i ms after creation, the winter crowd's times.
        runFor(1000);
        // By 1000 ms members 1 to 5 have come (600, 700, 800, 900 and 1000 ms), which gives 5 in
        // the winter and 1 + 5 = 6 for screenshots.
        EXPECT_EQ(m().state.noOfGuys, c.at1000);
        runFor(6000);
        EXPECT_EQ(m().state.noOfGuys, c.atEnd);
        EXPECT_EQ(m().score, c.score);
    }
}

TEST_F(CrowdTest, TheWaveRunsLeftToRightAndEveryReactionEndsInPlace) {
    enterWinter("santa");
    runFor(8000);
    // Read only after everyone has walked in, because these heights are the resting places that
    // the later checks compare against.
    const double placeLeft = member(11).y, placeRight = member(20).y;  // columns 1 and 20
    m().parts->crowd.wave();
    runFor(400);  // column 1 is up by now, column 20 still waits for ~2 s
    EXPECT_LT(member(11).y, placeLeft - 5);
    EXPECT_EQ(member(20).y, placeRight);
    runFor(1800);
    EXPECT_LT(member(20).y, placeRight - 5);
    // Reactions on top of each other never leave anyone off their place.
    m().parts->crowd.wiggle();
    // Each pause is short, so the next reaction starts on top of the last. The final 3000 ms let
    // them all finish, and the exact comparison then catches even a small drift from the resting
    // place.
    runFor(300);
    m().parts->crowd.hop();
    runFor(100);
    m().parts->crowd.mixed();
    runFor(3000);
    for (int n : {11, 20}) {
        EXPECT_EQ(member(n).rotation, 0) << n;
    }
    EXPECT_EQ(member(11).y, placeLeft);
    EXPECT_EQ(member(20).y, placeRight);
}

}  // namespace

}  // namespace crowd_test
