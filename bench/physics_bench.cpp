// One physics step of a busy match moment: the striker, the goal, the grass and six balls in
// flight, with the match's kind of contact callbacks. The bare Box2D step of the same scene is
// the yardstick for the wrapper's cost.
#include "platform/physics.h"

#include <array>
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <vector>

namespace {

using platform::BodyDef;
using platform::BodyHandle;
using platform::BodyType;
using platform::PhysicsVec;
using platform::PhysicsWorld;
using platform::ShapeDef;

// Outlines of the goal in pixels around the body's origin, one convex polygon per entry. Both
// scenes build the goal from this list. Keep the order, because the pre-solve handler of
// MatchScene picks a goal shape by its element number, and keep each outline to at most 8 points,
// the size of the buffer BareScene copies it into.
const std::vector<std::vector<PhysicsVec>> kGoalElements = {
    {{-59, -186}, {-51, -188}, {-43, -186}, {-33, -180}, {-42, -172}, {-59, -172}},
    {{-33, -180}, {-7, -174}, {-7, -169}, {-42, -172}},
    {{29, -168}, {29, -163}, {-7, -169}, {-7, -174}},
    {{29, -168}, {82, -165}, {74, -161}, {29, -163}},
    {{82, 187}, {74, 188}, {74, -161}, {82, -165}},
};
const std::vector<PhysicsVec> kLegUpper = {{14, -76}, {14, -6}, {-19, -6}, {-19, -76}};
const std::vector<PhysicsVec> kLegLower = {{-14, 109}, {-14, -6}, {14, -6}, {14, 109}};
// World positions in pixels, unlike the leg outlines above, which are relative to the leg's body.
const std::array<PhysicsVec, 3> kStops = {{{70, 40}, {260, 185}, {20, 430}}};
constexpr int kBalls = 6;
constexpr int kFlightSteps = 60;  // balls are thrown again after this many steps

// Takes the definition by value, so a shape fresh from a ShapeDef factory can be given its
// material inside a createBody call.
ShapeDef shape(ShapeDef s, double density, double friction, double bounce) {
    s.density = density;
    s.friction = friction;
    s.bounce = bounce;
    return s;
}

// Start of ball i in pixels, shared by both scenes so that they run the same throw. Ball 0 starts
// at (300, 60) and ball 5 at (700, 210). Neighbours are about 85 pixels apart, more than the 38
// pixel diameter, so no two balls overlap at the start.
PhysicsVec ballStart(int i) {
    return {300.0 + 80 * i, 60.0 + 30 * i};
}
// The horizontal speed runs from -200 for ball 0 to 400 for ball 5, which spreads the balls out.
// Negative y is up, as gravity points towards positive y.
PhysicsVec ballVelocity(int i) {
    return {-200.0 + 120 * i, -300.0};
}

// The scene through the wrapper. Its contact handlers capture this, so the object must stay where
// it was constructed.
struct MatchScene {
    MatchScene() {
        // The box is given by its full width and height, whereas SetAsBox in BareScene takes half
        // of each: 60 by 70 here is 30 by 35 there.
        BodyHandle head =
            w.createBody({.type = BodyType::Static, .x = 60, .y = 235, .myName = "head"},
                         {shape(ShapeDef::box(60, 70), 1, 0.3, 0)});
        leg = w.createBody({.x = 60, .y = 344, .myName = "leg"},
                           {shape(ShapeDef::polygon(kLegUpper), 20, 0.3, 0.1),
                            shape(ShapeDef::polygon(kLegLower), 20, 0.3, 0.1)});
        // The pivot is the centre of the head, 109 pixels above the leg's origin (344 - 235), so
        // the leg swings from there.
        w.createPivotJoint({.bodyA = leg, .bodyB = head, .x = 60, .y = 235});
        for (PhysicsVec p : kStops)
            w.createBody({.type = BodyType::Static, .x = p.x, .y = p.y, .myName = "legStop"},
                         {shape(ShapeDef::circle(10), 1, 0.3, 0)});
        std::vector<ShapeDef> goal;
        for (const auto& v : kGoalElements) goal.push_back(shape(ShapeDef::polygon(v), 1, 0.3, 0));
        w.createBody({.type = BodyType::Static, .x = 952, .y = 267, .myName = "goal"}, goal);
        // The grass is centred at y 549 and 182 high, so its surface lies at 549 - 91 = 458.
        ShapeDef grass = shape(ShapeDef::box(1060, 182), 1, 0.3, 0);
        grass.categoryBits = 2;
        grass.maskBits = 1;
        w.createBody({.type = BodyType::Static, .x = 430, .y = 549, .myName = "grass"}, {grass});
        for (int i = 0; i < kBalls; ++i)
            balls[i] = w.createBody(
                {.x = ballStart(i).x, .y = ballStart(i).y, .bullet = true, .myName = "ball"},
                {shape(ShapeDef::circle(19), 1, 0.3, 0.3)});
        // Balls pass through the stops, which are there to halt the leg. Box2D enables a contact
        // again at each step, so it has to be disabled on every call. BareScene has no such
        // handler, and its balls can bounce off the stops.
        w.setPreSolve([this](platform::PreSolveContact& c) {
            if (c.involves("legStop") && c.involves("ball")) c.setEnabled(false);
            if (const auto* g = c.side("goal"); g && g->element == 5) ++netTouches;
        });
        // The sum gives the handler real work; BM_PhysicsStep hands it to DoNotOptimize after the
        // loop.
        w.setPostSolve([this](const platform::PostSolveContact& c) {
            if (c.involves("leg") && c.involves("ball")) impulse += c.normalImpulse;
        });
        w.start();
        throwBalls();
    }

    // Puts the balls and the leg back to the same positions and speeds, spin included, so nothing
    // carries over from the previous flight, then kicks the leg again.
    void throwBalls() {
        for (int i = 0; i < kBalls; ++i) {
            w.setTransform(balls[i], ballStart(i).x, ballStart(i).y, 0);
            w.setLinearVelocity(balls[i], ballVelocity(i).x, ballVelocity(i).y);
            w.setAngularVelocity(balls[i], 0);
        }
        w.setTransform(leg, 60, 344, 0);
        w.setLinearVelocity(leg, 0, 0);
        w.setAngularVelocity(leg, 0);
        w.applyForce(leg, -6500, 120, 0, 0);
    }

    PhysicsWorld w;
    BodyHandle leg;
    std::array<BodyHandle, kBalls> balls;
    int netTouches = 0;
    double impulse = 0;
};

void BM_PhysicsStep(benchmark::State& state) {
    MatchScene scene;
    int n = 0;
    for (auto _ : state) {
        // The constructor has already thrown the balls, so the first new throw comes just before
        // step 60. Timing is paused around it to keep the reset out of the measured step.
        if (++n % kFlightSteps == 0) {
            state.PauseTiming();
            scene.throwBalls();
            state.ResumeTiming();
        }
        scene.w.step();
    }
    benchmark::DoNotOptimize(scene.impulse);
    // The scene creates 13 bodies: head, leg, three stops, goal, grass and six balls.
    state.counters["bodies"] = double(scene.w.bodyCount());
}
BENCHMARK(BM_PhysicsStep)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The same scene straight on Box2D, in metres, without callbacks.
struct BareScene {
    // Lengths are divided by 90 throughout, as 90 pixels make one metre. Gravity is positive
    // because y grows downwards.
    BareScene() : world(b2Vec2(0, 9.8f)) {
        auto poly = [](const std::vector<PhysicsVec>& v) {
            b2Vec2 p[8];
            for (std::size_t i = 0; i < v.size(); ++i)
                p[i] = {float(v[i].x / 90), float(v[i].y / 90)};
            b2PolygonShape s;
            s.Set(p, int32(v.size()));
            return s;
        };
        // CreateFixture clones the shape, so callers may pass a temporary such as the result of
        // poly.
        auto fixture = [](b2Body* b, const b2Shape& s, float density, float friction,
                          float bounce) {
            b2FixtureDef fd;
            fd.shape = &s;
            fd.density = density;
            fd.friction = friction;
            fd.restitution = bounce;
            b->CreateFixture(&fd);
        };
        // One definition is reused for every body, so each setting holds until it is changed: the
        // type switches between static and dynamic along the way, and bullet is set last, just for
        // the balls.
        b2BodyDef bd;
        bd.position = {60 / 90.f, 235 / 90.f};
        b2Body* head = world.CreateBody(&bd);
        b2PolygonShape box;
        box.SetAsBox(30 / 90.f, 35 / 90.f);
        fixture(head, box, 1, 0.3f, 0);
        bd.type = b2_dynamicBody;
        bd.position = {60 / 90.f, 344 / 90.f};
        leg = world.CreateBody(&bd);
        fixture(leg, poly(kLegUpper), 20, 0.3f, 0.1f);
        fixture(leg, poly(kLegLower), 20, 0.3f, 0.1f);
        b2RevoluteJointDef jd;
        // Initialize works out the local anchors from where the bodies stand now, so both must be
        // in place before this call.
        jd.Initialize(leg, head, {60 / 90.f, 235 / 90.f});
        world.CreateJoint(&jd);
        bd.type = b2_staticBody;
        for (PhysicsVec p : kStops) {
            bd.position = {float(p.x / 90), float(p.y / 90)};
            b2CircleShape c;
            c.m_radius = 10 / 90.f;
            fixture(world.CreateBody(&bd), c, 1, 0.3f, 0);
        }
        bd.position = {952 / 90.f, 267 / 90.f};
        b2Body* goal = world.CreateBody(&bd);
        for (const auto& v : kGoalElements) fixture(goal, poly(v), 1, 0.3f, 0);
        bd.position = {430 / 90.f, 549 / 90.f};
        b2PolygonShape grass;
        grass.SetAsBox(530 / 90.f, 91 / 90.f);
        fixture(world.CreateBody(&bd), grass, 1, 0.3f, 0);
        bd.type = b2_dynamicBody;
        bd.bullet = true;
        for (int i = 0; i < kBalls; ++i) {
            b2CircleShape c;
            c.m_radius = 19 / 90.f;
            balls[i] = world.CreateBody(&bd);
            fixture(balls[i], c, 1, 0.3f, 0.3f);
        }
        throwBalls();
    }

    void throwBalls() {
        for (int i = 0; i < kBalls; ++i) {
            balls[i]->SetTransform({float(ballStart(i).x / 90), float(ballStart(i).y / 90)}, 0);
            balls[i]->SetLinearVelocity(
                {float(ballVelocity(i).x / 90), float(ballVelocity(i).y / 90)});
            balls[i]->SetAngularVelocity(0);
        }
        leg->SetTransform({60 / 90.f, 344 / 90.f}, 0);
        leg->SetLinearVelocity({0, 0});
        leg->SetAngularVelocity(0);
        // Box2D takes the point in world coordinates, so the force acts at the world origin, away
        // from the leg's centre, and turns the leg as well as pushing it. It lasts for one step,
        // since Step clears forces afterwards.
        leg->ApplyForce({-6500, 120}, {0, 0}, true);
    }

    b2World world;
    b2Body* leg = nullptr;
    std::array<b2Body*, kBalls> balls{};
};

void BM_Box2DStep(benchmark::State& state) {
    BareScene scene;
    int n = 0;
    for (auto _ : state) {
        if (++n % kFlightSteps == 0) {
            state.PauseTiming();
            scene.throwBalls();
            state.ResumeTiming();
        }
        scene.world.Step(1.0f / 60, 8, 3);
    }
}
BENCHMARK(BM_Box2DStep)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace
