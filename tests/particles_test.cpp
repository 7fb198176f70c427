/*
 * Drives a particle kit from definition to drawn images. Particle types are defined first,
 * emitters are built from them by type name and then started, and the kit is advanced in fixed
 * frames while its images gather in a display group. The checks read that group's children or the
 * emitter's own live count, after a sweep has taken out removed images. Expected counts come from
 * rate times duration, so a rate of 1000 a second for 1 ms yields a single particle whose path can
 * be followed. The last test runs the match's own effects through the same steps.
 */
#include "platform/particles.h"

#include "match/match_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace particles_test {

using namespace platform;

namespace {

// Fixed sizes stand in for real image and font measurements, so the stage needs no asset files.
struct SquareMeasurer : Measurer {
    Size imageSize(const std::string&) override { return {64, 64}; }
    Size textSize(const std::string&, const std::string&, double size, double) override {
        return {size, size};
    }
};

// The members depend on each other in declaration order: the stage takes the measurer, the layer
// belongs to the stage and the kit draws into the layer. The kit's second argument is its random
// seed, fixed so that runs repeat.
struct ParticlesTest : ::testing::Test {
    SquareMeasurer measurer;
    Stage stage{measurer};
    Group& layer = stage.root().newGroup();
    ParticleKit kit{layer, 7};

    // Advances in frames of 1/60 s, as the match does.
    void run(double ms) {
        // The sum of 1000/60 steps can end a hair below ms; the 1e-9 margin keeps that from adding
        // a frame. For 200 ms it runs 12 frames.
        for (double t = 0; t < ms - 1e-9; t += 1000.0 / 60) {
            kit.update(1000.0 / 60);
            stage.sweep();
        }
    }
    // Sweeps first because a removed image may still be counted as a child until then.
    std::size_t drawn() {
        stage.sweep();
        return layer.numChildren();
    }
};

TEST_F(ParticlesTest, EmitsAtItsRateForItsDurationAfterItsDelay) {
    // A life of 10 s outlasts the 1100 ms of the test, so the count can only show emission, not
    // deaths.
    kit.defineType("dot", {.images = {"a.png"}, .lifeMs = 10000});
    auto& e = kit.newEmitter(
        {.name = "E",
         .emissions = {{.type = "dot", .rate = 50, .durationMs = 400, .delayMs = 200}}});
    e.start();
    run(200);
    EXPECT_EQ(drawn(), 0u);
    run(400);
    // 50 a second for 0.4 s makes 20; one more or less is allowed for where the frames fall.
    EXPECT_NEAR(static_cast<double>(drawn()), 20, 1);
    EXPECT_FALSE(e.isEmitting());
    run(500);
    EXPECT_NEAR(static_cast<double>(drawn()), 20, 1);  // no more after the duration
}

TEST_F(ParticlesTest, UntilStoppedGoesOnAndStoppedParticlesLiveOut) {
    kit.defineType("dot", {.images = {"a.png"}, .lifeMs = 300});
    auto& e = kit.newEmitter({.name = "F",
                              .untilStopped = true,
                              .emissions = {{.type = "dot", .rate = 100, .durationMs = 200}}});
    e.start();
    // Five times the emission's duration. With 100 a second and a life of 300 ms, about 30
    // particles are alive at a time, hence the bound of 20.
    run(1000);
    EXPECT_TRUE(e.isEmitting());
    EXPECT_GT(drawn(), 20u);
    e.stop();
    // 350 ms is longer than the 300 ms life, so even a particle emitted just before the stop has
    // died.
    run(350);
    EXPECT_EQ(drawn(), 0u);
    EXPECT_EQ(e.liveParticles(), 0u);
}

TEST_F(ParticlesTest, MotionFollowsDirectionWeightAndFreeze) {
    // Pointing down (180°) at 100 units per second, no spread: straight down from (100, 0).
    kit.defineType("flake", {.images = {"s.png"}, .startSpeed = 100, .lifeMs = 5000});
    kit.defineType("stone", {.images = {"s.png"}, .weight = 1, .lifeMs = 5000});
    auto& down = kit.newEmitter({.name = "down",
                                 .x = 100,
                                 .rotation = 180,
                                 .emissions = {{.type = "flake", .rate = 1000, .durationMs = 1}}});
    auto& drop = kit.newEmitter({.name = "drop",
                                 .x = 300,
                                 .emissions = {{.type = "stone", .rate = 1000, .durationMs = 1}}});
    down.start();
    drop.start();
    run(1000);
    ASSERT_EQ(drawn(), 2u);
    // The emitters were started in this order, and the images lie in the layer in the order they
    // were emitted.
    const auto& flake = layer.child(0);
    const auto& stone = layer.child(1);
    EXPECT_NEAR(flake.x, 100, 1e-6);
    EXPECT_NEAR(flake.y, 100, 3);
    EXPECT_NEAR(stone.y, 0.5 * 9.8 * 90, 20);  // fell from rest for a second

    // The kit is still updated while frozen, so the exact comparison shows that updates move
    // nothing until wake.
    const double y = flake.y;
    kit.freeze();
    run(1000);
    EXPECT_EQ(flake.y, y);
    kit.wake();
    run(100);
    EXPECT_GT(flake.y, y);
}

TEST_F(ParticlesTest, FadesGrowsAndDiesAtTheEndOfItsFadeOrLife) {
    kit.defineType("puff", {.images = {"p.png"},
                            .alphaStart = 0,
                            .fadeIn = 2,
                            .fadeOut = -4,
                            .fadeOutDelay = 600,
                            .scale = 1,
                            .growth = 1,
                            .lifeMs = 5000});
    auto& e = kit.newEmitter(
        {.name = "P", .emissions = {{.type = "puff", .rate = 1000, .durationMs = 1}}});
    e.start();
    run(500);
    ASSERT_EQ(drawn(), 1u);
    // From 0 at 2 a second, alpha reaches 1 after 500 ms; the scale has by then grown from 1 by
    // half of its growth of 1 a second.
    EXPECT_NEAR(layer.child(0).alpha, 1, 0.05);  // faded in at 2 a second
    EXPECT_NEAR(layer.child(0).xScale, 1.5, 0.05);
    run(200);
    ASSERT_EQ(drawn(), 1u);
    EXPECT_LT(layer.child(0).alpha, 0.9);  // fading out at 4 a second since 600 ms
    // Alpha falls from 1 at 600 ms by 4 a second, to about 0.6 at 700 ms and 0 at 850 ms, so
    // nothing is left at 900 ms.
    run(200);
    EXPECT_EQ(drawn(), 0u);  // gone once faded out, long before its life ends
}

TEST_F(ParticlesTest, LeavingTheScreenRemovesOnlyParticlesThatAskForIt) {
    kit.defineType(
        "spark",
        {.images = {"s.png"}, .startSpeed = 3000, .lifeMs = 5000, .removeOutsideScreen = true});
    // The same as the spark but for the removal flag. In 500 ms both fly about 1500 units, far off
    // the screen, so the one image left is the ember.
    kit.defineType("ember", {.images = {"s.png"}, .startSpeed = 3000, .lifeMs = 5000});
    auto& e = kit.newEmitter({.name = "S",
                              .x = 480,
                              .y = 270,
                              .rotation = 90,
                              .emissions = {{.type = "spark", .rate = 1000, .durationMs = 1},
                                            {.type = "ember", .rate = 1000, .durationMs = 1}}});
    e.start();
    run(500);
    EXPECT_EQ(drawn(), 1u);
}

TEST_F(ParticlesTest, SameSeedSameParticlesAndClearTakesEveryImage) {
    const ParticleTypeDef wild{.images = {"a.png", "b.png"},
                               .startSpeed = 50,
                               .speedVariation = 100,
                               .directionSpread = 360,
                               .rotationVariation = 360,
                               .shape = EmissionShape::Circle,
                               .radius = 30,
                               .lifeMs = 9000};
    // Each call has its own group and kit, so nothing carries over between seeds. The 500 ms of
    // emission end within the 60 frames, and the 9 s life keeps every particle for the comparison.
    auto positions = [&](std::uint32_t seed) {
        Group& g = stage.root().newGroup();
        ParticleKit k{g, seed};
        k.defineType("w", wild);
        k.newEmitter({.name = "W", .emissions = {{.type = "w", .rate = 100, .durationMs = 500}}})
            .start();
        for (int i = 0; i < 60; ++i) k.update(1000.0 / 60);
        std::vector<double> out;
        // Folds place and rotation into one number per particle; the vectors must then match
        // exactly, in order and in length.
        for (auto* c : g.liveChildren()) out.push_back(c->x * 1000 + c->y + c->rotation);
        k.clear();
        stage.sweep();
        EXPECT_EQ(g.numChildren(), 0u);
        return out;
    };
    EXPECT_EQ(positions(3), positions(3));
    EXPECT_NE(positions(3), positions(4));
}

TEST_F(ParticlesTest, ADrawingGroupRemovedFirstIsNeverTouched) {
    Group& flames = stage.root().newGroup();
    flames.setPosition(200, 100);
    kit.defineType("flame", {.images = {"f.png"},
                             .target = flames.ref<Group>(),
                             .hasTarget = true,
                             .startSpeed = 10,
                             .lifeMs = 5000});
    auto& e = kit.newEmitter({.name = "Fire",
                              .untilStopped = true,
                              .emissions = {{.type = "flame", .rate = 60, .durationMs = 1000}}});
    e.start();
    run(500);
    // About 30 flames are due after half a second, and they are drawn in the target group, not in
    // the kit's own layer.
    EXPECT_GT(flames.numChildren(), 20u);
    EXPECT_EQ(layer.numChildren(), 0u);
    flames.removeSelf();
    // The sweep destroys the group while the emitter is still running, before the kit's next
    // update.
    stage.sweep();
    run(500);  // emits nothing and moves nothing that is gone
    EXPECT_EQ(e.liveParticles(), 0u);
}

TEST_F(ParticlesTest, AnEmitterOfAnUnknownTypeIsRefused) {
    // The type name is checked when the emitter is made, not when it is started, so types must be
    // defined first.
    EXPECT_THROW(kit.newEmitter({.name = "X", .emissions = {{.type = "Nope"}}}),
                 std::invalid_argument);
}

TEST_F(ParticlesTest, TheMatchEffectsAllEmitAndTheFireFollowsItsGroup) {
    Group& flames = stage.root().newGroup();
    Group& snow = stage.root().newGroup();
    match::defineMatchEffects(kit, flames, snow);
    for (const char* name : {"Fire", "Explosion", "Sparks", "Sweat", "SnowEmitter"}) {
        SCOPED_TRACE(name);
        auto* e = kit.emitter(name);
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(e->isEmitting());
        e->start();
    }
    // Sparks and sweat are gone within half a second, the explosion's smoke starts after 750 ms.
    std::map<std::string, std::size_t> most;
    // 80 frames are about 1333 ms, enough to pass the smoke's delay. The highest count of each
    // emitter is kept because the short effects are already over at the end.
    for (int frame = 0; frame < 80; ++frame) {
        run(1000.0 / 60);
        for (const char* name : {"Fire", "Explosion", "Sparks", "Sweat", "SnowEmitter"}) {
            most[name] = std::max(most[name], kit.emitter(name)->liveParticles());
        }
    }
    for (const auto& [name, n] : most) EXPECT_GT(n, 0u) << name;
    EXPECT_GT(flames.numChildren(), 0u);  // flames go with the ball, not the emitter's layer
    EXPECT_GT(snow.numChildren(), 0u);
    EXPECT_TRUE(kit.emitter("Fire")->isEmitting());
    EXPECT_FALSE(kit.emitter("Explosion")->isEmitting());
}

}  // namespace

}  // namespace particles_test
