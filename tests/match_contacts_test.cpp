// Contact rules only record inside the physics step: joints, bodies, sounds and lives change
// after it, in the order the rules met their contacts.
#include "match/level_features.h"
#include "match_play_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace match_contacts_test {

namespace {

using match_test::PlayFixture;

bool has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(MatchContacts, EffectsOfAContactWaitUntilTheStepIsOver) {
    struct Case {
        const char* name;
        std::function<void(PlayFixture&)> setUp;
        /// What the contact's effects change: false before they are applied, true after.
        std::function<bool(PlayFixture&)> changed;
        const char* sound;
    };
    const Case cases[] = {
        {"a head shot breaks the neck",
         [](PlayFixture& f) {
             f.goalieAt(700);
             f.addBall(640, 235, 3000, 0);
         },
         [](PlayFixture& f) { return !f.m().world->isValid(f.m().bodies.myJoint2); }, "headshot"},
        {"the extra-life ball gives its life and goes",
         [](PlayFixture& f) {
             match::offerExtraLife(f.m(), f.m().group, 400, 300);
             f.addBall(400, 240, 0, 600);
         },
         [](PlayFixture& f) {
             return f.m().lives == 4 && !f.m().world->isValid(f.m().parts->features.lifeBallBody) &&
                    !f.m().parts->features.lifeBall;
         },
         "oneup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayFixture f;
        ASSERT_EQ(f.m().lives, 3);
        c.setUp(f);
        f.takeSounds();
        // Steps alone, without the frame that applies what they record.
        for (int i = 0; i < 60 && f.m().contactEvents.size() == 0; ++i) f.m().world->step();
        ASSERT_GT(f.m().contactEvents.size(), 0u) << "the contact never happened";
        EXPECT_FALSE(c.changed(f));
        EXPECT_FALSE(has(f.takeSounds(), c.sound));

        f.m().contactEvents.apply();
        EXPECT_TRUE(c.changed(f));
        EXPECT_TRUE(has(f.takeSounds(), c.sound));
        EXPECT_EQ(f.m().contactEvents.size(), 0u);
    }
}

TEST(MatchContacts, AHeadShotActsOnceThoughTheHeadIsMetAgain) {
    // The ball stays on the flying head for a few steps: only the contact that breaks the neck
    // plays the shot, and the sorry follows once, 100 ms after it.
    PlayFixture f;
    f.goalieAt(460);
    ASSERT_NE(f.throwBall("hoverPhysics", {.x = 330, .y = 190, .fx = 250, .fy = 0}), nullptr);
    const auto sounds = f.play(1000);
    const auto shots = PlayFixture::timesOf(sounds, "headshot");
    const auto sorries = PlayFixture::timesOf(sounds, "sorry");
    ASSERT_EQ(shots.size(), 1u);
    ASSERT_EQ(sorries.size(), 1u);
    EXPECT_NEAR(sorries[0] - shots[0], 100, 17);
    EXPECT_FALSE(f.m().world->isValid(f.m().bodies.myJoint2));
}

TEST(MatchContacts, EffectsRecordedWhileApplyingRunInTheSamePassInOrder) {
    match::ContactEvents events;
    std::vector<int> order;
    events.record([&] {
        order.push_back(1);
        events.record([&] { order.push_back(3); });
    });
    events.record([&] { order.push_back(2); });
    events.apply();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(events.size(), 0u);
}

}  // namespace

}  // namespace match_contacts_test
