// Contact rules only record inside the physics step: joints, bodies, sounds and lives change
// after it, in the order the rules met their contacts.
#include "match/level_features.h"
#include "match_play_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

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
