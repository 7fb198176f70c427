/*
 * Tests the physics world and the match's use of it, from unit conversion to a full kick at the
 * goal. A typical test builds its own world, starts it, creates bodies, hooks contact callbacks
 * where needed and steps in sixtieths of a second, then compares positions, speeds or events with
 * values worked out by hand. Positions are in canvas units with y pointing down, angles are in
 * degrees clockwise, and masses and forces are metric, joined by a scale of 90 units per metre.
 * The kick tests share a striker built by the match's own functions. The last groups check that
 * equal runs end in equal states and that display objects and bodies follow each other.
 */
#include "match/match_layout.h"
#include "match/match_physics.h"
#include "match_fixture.h"
#include "platform/contact_router.h"
#include "platform/display.h"
#include "platform/physics.h"
#include "platform/scope.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace physics_test {

using platform::BodyDef;
using platform::BodyHandle;
using platform::BodyType;
using platform::JointHandle;
using platform::PhysicsVec;
using platform::PhysicsWorld;
using platform::PivotJointDef;
using platform::PostSolveContact;
using platform::PreSolveContact;
using platform::ShapeDef;

namespace {

// Canvas units per metre. Many tests make a world without naming a scale and still compute with
// this value, so it has to equal the world's default.
constexpr double kScale = 90;
constexpr double kPi = 3.14159265358979323846;

// The goal's five elements and the striker's leg, relative to the centre of their images.
const std::vector<std::vector<PhysicsVec>> kGoalElements = {
    {{-59, -186}, {-51, -188}, {-43, -186}, {-33, -180}, {-42, -172}, {-59, -172}},
    {{-33, -180}, {-7, -174}, {-7, -169}, {-42, -172}},
    {{29, -168}, {29, -163}, {-7, -169}, {-7, -174}},
    {{29, -168}, {82, -165}, {74, -161}, {29, -163}},
    {{82, 187}, {74, 188}, {74, -161}, {82, -165}},
};
// Matched to kGoalElements by index, so both lists must keep the same length and order.
const std::vector<double> kGoalBounce = {0.2, 0, 0, 0, 0};
const std::vector<PhysicsVec> kLegUpper = {{14, -76}, {14, -6}, {-19, -6}, {-19, -76}};
const std::vector<PhysicsVec> kLegLower = {{-14, 109}, {-14, -6}, {14, -6}, {14, 109}};

ShapeDef polygon(std::vector<PhysicsVec> vertices, double density, double friction, double bounce) {
    ShapeDef s = ShapeDef::polygon(std::move(vertices));
    s.density = density;
    s.friction = friction;
    s.bounce = bounce;
    return s;
}

// The optional values come in another order than in polygon: friction, bounce, density here, but
// density, friction, bounce there.
ShapeDef circle(double radius, double friction = 0.3, double bounce = 0, double density = 1) {
    ShapeDef s = ShapeDef::circle(radius);
    s.friction = friction;
    s.bounce = bounce;
    s.density = density;
    return s;
}

// Sums the cross products of neighbouring corners, which gives twice the signed area; the modulo
// closes the outline and fabs drops the sign that depends on the winding. For (-5, 0), (5, 0), (5,
// 5), (-5, 5) the terms are 0, 25, 50 and 25, so the area is 50.
double shoelaceArea(const std::vector<PhysicsVec>& v) {
    double a = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const PhysicsVec& p = v[i];
        const PhysicsVec& q = v[(i + 1) % v.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return std::fabs(a) / 2;
}

// Radius 19 at density 1 gives pi * 361 / 8100, about 0.14 kg, which the impulse and force checks
// depend on.
BodyHandle makeBall(PhysicsWorld& w, double x, double y, double vx = 0, double vy = 0) {
    return w.createBody({.x = x, .y = y, .vx = vx, .vy = vy, .bullet = true, .myName = "ball"},
                        {circle(19, 0.3, 0.3)});
}

// Contacts number a body's shapes from 1 in the order given here, so the upright at the back, last
// in the list, is reported as element 5.
BodyHandle makeGoal(PhysicsWorld& w) {
    std::vector<ShapeDef> shapes;
    for (std::size_t i = 0; i < kGoalElements.size(); ++i)
        shapes.push_back(polygon(kGoalElements[i], 1, 0.3, kGoalBounce[i]));
    return w.createBody({.type = BodyType::Static, .x = 952, .y = 267, .myName = "goal"}, shapes);
}

// The box is centred on y 549 and 182 high, so its surface lies at 549 - 91 = 458.
BodyHandle makeGrass(PhysicsWorld& w) {
    ShapeDef s = ShapeDef::box(1060, 182);
    s.friction = 0.3;
    s.categoryBits = 2;
    s.maskBits = 1;
    return w.createBody({.type = BodyType::Static, .x = 430, .y = 549, .myName = "grass"}, {s});
}

/// The striker as the match makes him (head, leg on the hip joint, the three leg stops and their
/// rule for balls), in a match of his own that nothing but the test steps. With `field`, the
/// match's goal and grass too.
struct Striker {
    // The world is created and stored in the match while w is being initialised, so w refers to an
    // object that the match owns. This works only because m is declared, and so initialised,
    // before w.
    explicit Striker(bool field = false)
        : group(fixture.runtime->stage().root().newGroup()), scope(*fixture.runtime),
          m(*fixture.runtime, group, scope),
          w(*(m.world =
                  std::make_unique<PhysicsWorld>(platform::PhysicsWorldDef{.scale = kScale}))) {
        m.contacts = std::make_unique<platform::ContactRouter>(w);
        if (field) {
            match::makeGoalAndGrass(m);
            match::makeGoalBody(m);
            match::makeGrassBody(m);
        }
        match::makeStriker(m);
        match::makeStrikerBodies(m);
        match::makeStopsAndOverlays(m);
        match::makeHipAndLegStops(m);
        // Copied only now, because the builder calls above are what fill m.bodies.
        head = m.bodies.head;
        leg = m.bodies.leg;
        hip = m.bodies.myJoint;
        // The callback captures this, so a Striker has to stay where it was built for as long as
        // its world steps.
        m.contacts->setGenericPostSolve([this](const PostSolveContact& c) {
            for (std::size_t i = 0; i < m.bodies.legStops.size(); ++i) {
                const BodyHandle stop = m.bodies.legStops[i];
                // The two bodies of a contact can come in either order, so both are tried. A stop
                // touched over several steps is recorded once for each resolved contact.
                if ((c.a.body == stop && c.b.body == leg) || (c.b.body == stop && c.a.body == leg))
                    stopHits.push_back(static_cast<int>(i) + 1);
            }
        });
    }

    /// The foot: the middle of the leg's bottom edge, 218 below the hip.
    PhysicsVec foot() const {
        // Turns the point (0, 218) by the leg's angle and adds the leg's position. At 0 degrees
        // the foot is straight below; at -90 degrees sin is -1 and the foot is 218 to the right.
        PhysicsVec p = w.position(leg);
        double a = w.angle(leg) * kPi / 180;
        return {p.x - 218 * std::sin(a), p.y + 218 * std::cos(a)};
    }

    // Comes first because the group, the scope and the match are all built from its runtime, and
    // members are initialised in declaration order.
    match_test::MatchFixture fixture;
    platform::Group& group;
    platform::Scope scope;
    match::Match m;
    PhysicsWorld& w;
    BodyHandle head, leg;
    JointHandle hip;
    std::vector<int> stopHits;  // the stop (1 to 3) of every resolved leg contact, in order
};

// One step is 1/60 s, so 60 steps make a second. The result of step is ignored: on a world that is
// not running this does nothing.
void steps(PhysicsWorld& w, int n) {
    for (int i = 0; i < n; ++i) w.step();
}

// ---- Units and lifecycle

TEST(PhysicsUnits, DroppedBallFallsAboutHalfGTimesScaleInOneSecond) {
    PhysicsWorld w;
    w.start();
    BodyHandle ball = makeBall(w, 100, 0);
    // Speed grows by 882 / 60 = 14.7 units a second per step and each step moves at the new speed,
    // so the fall is 14.7 * (1 + ... + 60) / 60 = 448.35, inside the tolerance around 441.
    steps(w, 60);
    // 4.9 m at 90 units per metre; the engine's step-wise integration adds one step's worth.
    EXPECT_NEAR(w.position(ball).y, 441, 9);
    EXPECT_NEAR(w.linearVelocity(ball).y, 9.8 * kScale, 0.5);
    EXPECT_NEAR(w.position(ball).x, 100, 1e-3);
}

TEST(PhysicsUnits, VelocitiesAreCanvasUnitsAndDegreesPerSecond) {
    PhysicsWorld w;
    w.start();
    // Without gravity the speeds set below stay constant, so one second moves the body by exactly
    // those amounts.
    BodyHandle b = w.createBody({.gravityScale = 0}, {circle(10)});
    w.setLinearVelocity(b, 300, -120);
    w.setAngularVelocity(b, 90);
    EXPECT_NEAR(w.linearVelocity(b).x, 300, 1e-3);
    EXPECT_NEAR(w.angularVelocity(b), 90, 1e-3);
    steps(w, 60);
    EXPECT_NEAR(w.position(b).x, 300, 0.05);
    EXPECT_NEAR(w.position(b).y, -120, 0.05);
    EXPECT_NEAR(w.angle(b), 90, 0.01);  // clockwise on screen
}

TEST(PhysicsUnits, ForceIsNewtonsOnKilogramsForOneStep) {
    PhysicsWorld w;
    w.start();
    BodyHandle ball = w.createBody({.gravityScale = 0, .myName = "ball"}, {circle(19)});
    double m = w.mass(ball);
    EXPECT_NEAR(m, kPi * 19 * 19 / (kScale * kScale), 1e-4);  // density 1 per square metre

    w.applyForceAtCenter(ball, 0, -60);
    w.step();
    // 60 N for 1/60 s is an impulse of 1; divided by 0.14 kg that is about 7.1 m/s, or 643 canvas
    // units a second upwards.
    double vy = -60.0 / 60.0 / m * kScale;
    EXPECT_NEAR(w.linearVelocity(ball).y, vy, std::fabs(vy) * 1e-4);
    w.step();  // the force acted for one step only
    EXPECT_NEAR(w.linearVelocity(ball).y, vy, std::fabs(vy) * 1e-4);

    // Off the centre, the same force also turns the body: pushing right under the centre turns
    // it anticlockwise on screen, as the kick pushing left far above the leg does.
    w.applyForce(ball, 30, 0, w.position(ball).x, w.position(ball).y + 19);
    w.step();
    EXPECT_LT(w.angularVelocity(ball), 0);
}

TEST(PhysicsLifecycle, StepsOnlyWhileStartedAndNotPaused) {
    PhysicsWorld w;
    BodyHandle ball = makeBall(w, 0, 0);
    EXPECT_FALSE(w.step());  // idle
    w.start();
    w.pause();
    EXPECT_FALSE(w.step());
    EXPECT_EQ(w.position(ball).y, 0);
    w.start();  // resumes
    EXPECT_TRUE(w.step());
    EXPECT_GT(w.position(ball).y, 0);
    w.stop();
    w.start();  // stop is final
    EXPECT_FALSE(w.step());
    // Only the step after resuming counted; the idle, paused and stopped calls returned false and
    // left the count alone.
    EXPECT_EQ(w.stepCount(), 1u);
    w.destroyBody(ball);  // bodies can still go after stop
    EXPECT_EQ(w.bodyCount(), 0u);
}

TEST(PhysicsLifecycle, StaleAndEmptyHandlesAreHarmless) {
    PhysicsWorld w;
    w.start();
    BodyHandle ball = makeBall(w, 10, 20);
    w.destroyBody(ball);
    EXPECT_FALSE(w.isValid(ball));
    BodyHandle reused = makeBall(w, 30, 40);
    EXPECT_EQ(reused.slot, ball.slot);  // the slot is reused, the generation tells them apart
    EXPECT_FALSE(w.isValid(ball));
    EXPECT_TRUE(w.isValid(reused));

    // Three kinds of bad handle: one whose body was destroyed, an empty one and one whose slot was
    // never used. Setters must do nothing with them and getters must return default values.
    for (BodyHandle h : {ball, BodyHandle{}, BodyHandle{99, 1}}) {
        w.setLinearVelocity(h, 5, 5);
        w.applyForce(h, 1, 1, 0, 0);
        w.setTransform(h, 1, 1, 1);
        w.destroyBody(h);
        EXPECT_EQ(w.position(h), PhysicsVec{});
        EXPECT_EQ(w.myName(h), "");
    }
    // The stale handle names the same slot as this body, so without the generation check
    // setTransform would have moved it to (1, 1) and destroyBody would have removed it.
    EXPECT_NEAR(w.position(reused).x, 30, 1e-4);
    EXPECT_NEAR(w.position(reused).y, 40, 1e-4);
    EXPECT_EQ(w.bodyCount(), 1u);
    // A joint needs two live and different bodies; otherwise an empty handle comes back.
    EXPECT_FALSE(w.createPivotJoint({.bodyA = reused, .bodyB = ball}));
    EXPECT_FALSE(w.createPivotJoint({.bodyA = reused, .bodyB = reused}));
}

// ---- Shapes

struct PolygonCase {
    const char* name;
    std::vector<PhysicsVec> vertices;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of raw bytes.
void PrintTo(const PolygonCase& c, std::ostream* os) {
    *os << c.name;
}

class PolygonAsGiven : public ::testing::TestWithParam<PolygonCase> {};

// The design's vertex lists work as given, in either winding: the mass is the outline's area.
TEST_P(PolygonAsGiven, MassIsTheOutlinesArea) {
    for (bool reversed : {false, true}) {
        std::vector<PhysicsVec> v = GetParam().vertices;
        if (reversed) std::reverse(v.begin(), v.end());
        PhysicsWorld w;
        BodyHandle b = w.createBody({}, {polygon(v, 20, 0.3, 0)});
        // Density is per square metre, so the area in canvas units is divided by 90 * 90. For
        // legUpper, 33 by 70 is 2310, which gives 20 * 2310 / 8100, about 5.7 kg.
        double expected = 20 * shoelaceArea(v) / (kScale * kScale);
        EXPECT_NEAR(w.mass(b), expected, expected * 1e-4) << (reversed ? "reversed" : "as given");
    }
}

// The lambda turns each case's name into part of the test name, so names have to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    GoalAndLeg, PolygonAsGiven,
    ::testing::Values(
        PolygonCase{"goal1", kGoalElements[0]}, PolygonCase{"goal2", kGoalElements[1]},
        PolygonCase{"goal3", kGoalElements[2]}, PolygonCase{"goal4", kGoalElements[3]},
        PolygonCase{"goal5", kGoalElements[4]}, PolygonCase{"legUpper", kLegUpper},
        PolygonCase{"legLower", kLegLower},
        PolygonCase{"pinCup", {{5.5, -13.5}, {3.5, -8.5}, {-3.5, -8.5}, {-5.5, -13.5}}},
        PolygonCase{"stoneHalf", {{-5, 0}, {5, 0}, {5, 5}, {-5, 5}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicsShapes, DegenerateOrOversizedPolygonsAreSkipped) {
    PhysicsWorld w;
    // A regular outline with sound corners and area, refused only for having nine of them. Had it
    // been accepted, it would have added about 0.89 kg to the box's 1 kg.
    std::vector<PhysicsVec> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back({50 * std::cos(i * 2 * kPi / 9), 50 * std::sin(i * 2 * kPi / 9)});
    BodyHandle b = w.createBody({}, {polygon({{0, 0}, {10, 10}, {20, 20}}, 1, 0, 0),  // a line
                                     polygon({{0, 0}, {0.1, 0}, {0, 0.1}}, 1, 0, 0),  // a speck
                                     polygon(nine, 1, 0, 0), ShapeDef::box(90, 90)});
    EXPECT_NEAR(w.mass(b), 1.0, 1e-4);  // only the 1 m box
}

TEST(PhysicsShapes, BoxAndCircleOffsetsMoveTheCentreOfMass) {
    PhysicsWorld w;
    // Both shapes have the same offset, so their common centre of mass lies at that offset
    // whatever their masses are.
    BodyHandle b = w.createBody({.x = 100, .y = 100, .angle = 90},
                                {ShapeDef::box(20, 20, 30, 0), ShapeDef::circle(10, 30, 0)});
    // Offsets turn with the body: (30, 0) turned 90 degrees clockwise points down the screen.
    EXPECT_NEAR(w.worldCenter(b).x, 100, 1e-3);
    EXPECT_NEAR(w.worldCenter(b).y, 130, 1e-3);
}

// ---- Joints

TEST(PhysicsJoints, PivotKeepsBodiesTogetherAndLimitsTheAngle) {
    PhysicsWorld w;
    w.start();
    BodyHandle anchor =
        w.createBody({.type = BodyType::Static, .x = 300, .y = 200}, {ShapeDef::box(40, 40)});
    // The rod is 100 long and centred on y 260, so its upper end is at y 210, exactly where the
    // pivot is placed.
    BodyHandle rod =
        w.createBody({.x = 300, .y = 260, .gravityScale = 0}, {ShapeDef::box(10, 100)});
    JointHandle neck = w.createPivotJoint({.bodyA = anchor,
                                           .bodyB = rod,
                                           .x = 300,
                                           .y = 210,
                                           .enableLimit = true,
                                           .lowerAngle = -30,
                                           .upperAngle = 30});
    ASSERT_TRUE(w.isValid(neck));

    // 720 degrees a second is 12 degrees a step, so the limit of 30 is reached within a few steps,
    // first one way and then the other.
    for (double spin : {720.0, -720.0}) {
        w.setAngularVelocity(rod, spin);
        double extreme = 0;
        for (int i = 0; i < 60; ++i) {
            w.step();
            extreme = spin > 0 ? std::max(extreme, w.jointAngle(neck))
                               : std::min(extreme, w.jointAngle(neck));
            // The rod's point at the pivot stays on the pivot.
            double a = w.angle(rod) * kPi / 180;
            PhysicsVec p = w.position(rod);
            // Turns the rod's upper end, (0, -50) from its centre, by the rod's angle; the result
            // must stay at the pivot (300, 210).
            EXPECT_NEAR(p.x + 50 * std::sin(a), 300, 1.0);
            EXPECT_NEAR(p.y - 50 * std::cos(a), 210, 1.0);
        }
        EXPECT_NEAR(std::fabs(extreme), 30, 1.5) << spin;
        // The anchor never turns and the joint was made with both bodies at 0 degrees, so the
        // joint's angle is the rod's own.
        EXPECT_NEAR(w.jointAngle(neck), w.angle(rod), 1e-3);
    }

    w.destroyJoint(neck);
    EXPECT_FALSE(w.isValid(neck));
    EXPECT_EQ(w.jointCount(), 0u);
    w.setAngularVelocity(rod, 720);
    // Half a second at 12 degrees a step carries the rod far past the old limit.
    steps(w, 30);
    EXPECT_GT(w.angle(rod), 60);  // free now
}

TEST(PhysicsJoints, JointDiesWithItsBody) {
    PhysicsWorld w;
    BodyHandle a = w.createBody({}, {circle(5)});
    BodyHandle b = w.createBody({.x = 20}, {circle(5)});
    JointHandle j = w.createPivotJoint({.bodyA = a, .bodyB = b, .x = 10});
    w.destroyBody(b);
    EXPECT_FALSE(w.isValid(j));
    EXPECT_EQ(w.jointCount(), 0u);
    w.destroyJoint(j);  // already gone: nothing happens
    BodyHandle c = w.createBody({.x = 40}, {circle(5)});
    JointHandle j2 = w.createPivotJoint({.bodyA = a, .bodyB = c, .x = 30});
    // The new joint takes over the freed slot, and the old handle must not come to life with it.
    EXPECT_EQ(j2.slot, j.slot);
    EXPECT_TRUE(w.isValid(j2));
    EXPECT_FALSE(w.isValid(j));
}

// ---- Contacts

/// A static body of two circles 200 apart, a ball dropped onto the right one.
struct TwoPosts : ::testing::Test {
    void SetUp() override {
        w.start();
        // The offsets put the circles at x 200 and 400. The ball falls onto the second one,
        // element 2, and touches it when its centre is 20 + 19 above, at y 261.
        posts = w.createBody({.type = BodyType::Static, .x = 300, .y = 300, .myName = "posts"},
                             {ShapeDef::circle(20, -100), ShapeDef::circle(20, 100)});
        ball = makeBall(w, 400, 200);
    }
    PhysicsWorld w;
    BodyHandle posts, ball;
};

TEST_F(TwoPosts, PreSolveNamesBodiesAndElements) {
    std::vector<std::pair<int, int>> seen;  // (element of posts, element of ball)
    w.setPreSolve([&](PreSolveContact& c) {
        const auto* p = c.side("posts");
        // A failed ASSERT here leaves only the callback, not the test; it still keeps the lines
        // below from using a null pointer.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->body, posts);
        EXPECT_EQ(c.other(*p).body, ball);
        EXPECT_EQ(c.other(*p).myName, "ball");
        seen.push_back({p->element, c.other(*p).element});
    });
    steps(w, 60);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), (std::pair<int, int>{2, 1}));
    EXPECT_LT(w.position(ball).y, 300);  // stopped on top of the post
}

TEST_F(TwoPosts, DisabledContactLetsTheBallPassThrough) {
    int calls = 0;
    w.setPreSolve([&](PreSolveContact& c) {
        ++calls;
        // Disabling the contact holds back both the push and the post-solve report, so resolved
        // stays at 0.
        c.setEnabled(false);
    });
    int resolved = 0;
    w.setPostSolve([&](const PostSolveContact&) { ++resolved; });
    steps(w, 90);
    EXPECT_GT(calls, 1);  // asked again on every step it touches
    EXPECT_EQ(resolved, 0);
    EXPECT_GT(w.position(ball).y, 400);
    EXPECT_NEAR(w.position(ball).x, 400, 1e-3);  // not deflected
}

TEST(PhysicsContacts, ExplicitElementNumbersAreReported) {
    PhysicsWorld w2;
    w2.start();
    ShapeDef left = ShapeDef::circle(20, -100);
    ShapeDef right = ShapeDef::circle(20, 100);
    // An explicit number replaces the one from the list order, which would have been 2.
    right.element = 5;
    w2.createBody({.type = BodyType::Static, .x = 300, .y = 300, .myName = "posts"}, {left, right});
    makeBall(w2, 400, 200);
    int element = 0;
    w2.setPreSolve([&](PreSolveContact& c) { element = c.side("posts")->element; });
    steps(w2, 60);
    EXPECT_EQ(element, 5);
}

TEST(PhysicsContacts, PostSolveImpulseGrowsWithSpeed) {
    double previous = 0;
    for (double speed : {300.0, 900.0, 1800.0}) {
        PhysicsWorld w;
        w.start();
        w.createBody({.type = BodyType::Static, .x = 0, .y = 300, .myName = "floor"},
                     {ShapeDef::box(400, 20)});
        BodyHandle ball =
            w.createBody({.x = 0, .y = 270, .vy = speed, .myName = "ball"}, {circle(19, 0.3, 0)});
        double impulse = 0;
        w.setPostSolve([&](const PostSolveContact& c) {
            EXPECT_TRUE(c.involves("floor") && c.involves("ball"));
            EXPECT_NEAR(std::fabs(c.normal.y), 1, 1e-3);
            // Keeps the peak, since the ball goes on resting on the floor and later steps report
            // the smaller impulses that hold it up.
            impulse = std::max(impulse, c.normalImpulse);
        });
        steps(w, 10);
        // Stopped dead (bounce 0): the impulse is mass times speed in metres per second.
        double expected = w.mass(ball) * speed / kScale;
        EXPECT_NEAR(impulse, expected, expected * 0.15) << speed;
        EXPECT_GT(impulse, previous);
        previous = impulse;
    }
}

TEST(PhysicsContacts, BeginAndEndReportTouching) {
    PhysicsWorld w;
    w.start();
    w.createBody({.type = BodyType::Static, .y = 100, .myName = "floor"}, {ShapeDef::box(400, 20)});
    // Without bounce the ball stays down after landing, so a single begin is expected and no end
    // until the body is destroyed.
    BodyHandle ball = w.createBody({.y = 60, .myName = "ball"}, {circle(19, 0.3, 0)});
    std::vector<std::string> events;
    w.setBeginContact([&](const platform::ContactInfo& c) {
        events.push_back("begin " + std::string(c.other(*c.side("floor")).myName));
    });
    w.setEndContact([&](const platform::ContactInfo& c) {
        events.push_back("end " + std::string(c.other(*c.side("floor")).myName));
    });
    steps(w, 30);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], "begin ball");
    w.destroyBody(ball);  // outside a step: at once, and the end is reported
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], "end ball");
}

TEST(PhysicsContacts, DestroyInsideCallbackIsDeferredAndTheHandleStale) {
    PhysicsWorld w;
    w.start();
    w.createBody({.type = BodyType::Static, .y = 100, .myName = "floor"}, {ShapeDef::box(400, 20)});
    // Two balls land in the same step; the first contact reported takes both away.
    BodyHandle left = makeBall(w, -50, 60);
    // Same height as the left ball, so both reach the floor in the same step and the second
    // contact is still pending when the first callback runs.
    BodyHandle right = makeBall(w, 50, 60);
    int preCalls = 0, postCalls = 0;
    std::size_t countInside = 0;
    w.setPreSolve([&](PreSolveContact&) {
        ++preCalls;
        w.destroyBody(left);
        w.destroyBody(right);
        EXPECT_FALSE(w.isValid(left));
        EXPECT_EQ(w.position(right), PhysicsVec{});
        // The count already drops to 1, the floor alone, although the real removal waits until the
        // step is over.
        countInside = w.bodyCount();
        EXPECT_FALSE(w.createBody({.myName = "late"}, {circle(5)}));  // refused in a step
    });
    w.setPostSolve([&](const PostSolveContact&) { ++postCalls; });
    steps(w, 30);
    EXPECT_EQ(preCalls, 1);   // the other ball's contact is no longer reported
    EXPECT_EQ(postCalls, 0);  // nor resolved
    EXPECT_EQ(countInside, 1u);
    EXPECT_EQ(w.bodyCount(), 1u);
    EXPECT_FALSE(w.isValid(left));
    EXPECT_FALSE(w.isValid(right));
}

TEST(PhysicsContacts, ChangesMadeInsideCallbacksWaitForTheEndOfTheStep) {
    PhysicsWorld w;
    w.start();
    BodyHandle floor = w.createBody({.type = BodyType::Static, .y = 100, .myName = "floor"},
                                    {ShapeDef::box(400, 20)});
    BodyHandle ball = makeBall(w, 0, 60);
    bool done = false;
    PhysicsVec seenInside;
    w.setPostSolve([&](const PostSolveContact&) {
        // Only the first contact queues the changes; a later one would move the ball a second time
        // and add another force.
        if (done) return;
        done = true;
        w.setTransform(ball, 0, -500, 0);
        w.applyForceAtCenter(ball, 0, -1000);
        w.setType(floor, BodyType::Dynamic);
        seenInside = w.position(ball);
    });
    while (!done) w.step();
    EXPECT_GT(seenInside.y, 0);  // not moved inside the callback
    // The queued move is applied when the step ends, after the ball has been integrated, so it
    // lands exactly on the given point.
    EXPECT_NEAR(w.position(ball).y, -500, 1e-3);
    EXPECT_EQ(w.type(floor), BodyType::Dynamic);
    double vy = w.linearVelocity(ball).y;
    w.step();  // the queued force acts in the next step
    // 1000 N for one step on 0.14 kg adds about 10,700 units a second upwards, far beyond the
    // bound.
    EXPECT_LT(w.linearVelocity(ball).y, vy - 1000);
}

// The net stops a ball before the contact is resolved: a velocity set in pre-solve acts on it.
TEST(PhysicsContacts, VelocitySetInPreSolveActsOnTheContact) {
    for (bool stopInNet : {false, true}) {
        PhysicsWorld w;
        w.start();
        makeGoal(w);
        // The net's front face is at x 952 + 74 = 1026, so the ball, 19 in radius and moving 25
        // units a step, meets it in the third step.
        BodyHandle ball = makeBall(w, 950, 300, 1500, 0);
        int netTouches = 0;
        w.setPreSolve([&](PreSolveContact& c) {
            const auto* goal = c.side("goal");
            // The ball may touch other parts of the goal, or side may find no goal at all; only
            // the net counts. The null check has to come first.
            if (!goal || goal->element != 5) return;
            if (++netTouches == 1 && stopInNet) w.setLinearVelocity(ball, 0, 0);
        });
        steps(w, 20);
        EXPECT_GT(netTouches, 0);
        if (stopInNet) {
            EXPECT_NEAR(w.linearVelocity(ball).x, 0, 20);  // drops dead
            EXPECT_GT(w.linearVelocity(ball).y, 100);
        } else {
            // The ball's bounce of 0.3 applies although the net's own is 0: 1500 * 0.3 gives about
            // 450 backwards.
            EXPECT_LT(w.linearVelocity(ball).x, -300);  // bounces back (bounce 0.3)
        }
    }
}

TEST(PhysicsContacts, SensorReportsTouchingButPushesNothing) {
    PhysicsWorld w;
    w.start();
    BodyHandle floor = w.createBody({.type = BodyType::Static, .y = 100, .myName = "floor"},
                                    {ShapeDef::box(400, 20)});
    // Turned into a sensor after creation, so the switch has to reach shapes that already exist.
    w.setSensor(floor, true);
    BodyHandle ball = makeBall(w, 0, 0);
    int begins = 0, solved = 0;
    w.setBeginContact([&](const platform::ContactInfo&) { ++begins; });
    w.setPreSolve([&](PreSolveContact&) { ++solved; });
    steps(w, 60);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(solved, 0);
    EXPECT_GT(w.position(ball).y, 200);

    w.setSensor(floor, false);
    w.setTransform(ball, 0, 0, 0);
    // Moving a body does not clear its speed, so the speed gathered in the fall is reset before
    // the second drop.
    w.setLinearVelocity(ball, 0, 0);
    steps(w, 60);
    EXPECT_LT(w.position(ball).y, 100);
}

struct FilterCase {
    const char* name;
    std::uint16_t category, mask;
    bool landsOnGrass;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name << " (category " << c.category << ", mask " << c.mask << ")";
}

// Two shapes meet only if each one's category is in the other's mask. For the grass (2, 1), the
// arrow (1, 2) passes both ways; category 4 is not in the grass's mask 1, and a mask of 1 leaves
// out the grass's category 2.
class GrassFilter : public ::testing::TestWithParam<FilterCase> {};

// Grass is category 2 / mask 1: it meets every default body, and the knocked-off target arrows
// (category 1 / mask 2) meet only the grass.
TEST_P(GrassFilter, DecidesWhatLandsOnTheGrass) {
    const FilterCase& fc = GetParam();
    PhysicsWorld w;
    w.start();
    makeGrass(w);
    ShapeDef s = ShapeDef::box(30, 10);
    s.categoryBits = fc.category;
    s.maskBits = fc.mask;
    BodyHandle b = w.createBody({.x = 400, .y = 420}, {s});
    // Two seconds are enough to settle or to fall well past y 600. A box 10 high resting on the
    // surface at 458 has its centre at 453.
    steps(w, 120);
    if (fc.landsOnGrass)
        EXPECT_NEAR(w.position(b).y, 453, 1.5);
    else
        EXPECT_GT(w.position(b).y, 600);
}

INSTANTIATE_TEST_SUITE_P(Arrows, GrassFilter,
                         ::testing::Values(FilterCase{"defaultBody", 1, 0xFFFF, true},
                                           FilterCase{"arrow", 1, 2, true},
                                           FilterCase{"wrongCategory", 4, 0xFFFF, false},
                                           FilterCase{"maskWithoutGrass", 1, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicsContacts, ArrowsAndBallsPassThroughEachOther) {
    PhysicsWorld w;
    w.start();
    ShapeDef arrow = ShapeDef::box(60, 20);
    // A ball of category 1 is not in the arrow's mask of 2, and a refusal from one side is enough
    // to let them pass.
    arrow.categoryBits = 1;
    arrow.maskBits = 2;
    w.createBody({.type = BodyType::Static, .x = 0, .y = 100}, {arrow});
    BodyHandle ball = makeBall(w, 0, 0);
    steps(w, 60);
    EXPECT_GT(w.position(ball).y, 300);
}

// ---- The striker's kick

class Kick : public ::testing::Test {
protected:
    // The members below are initialised before this body runs, so the striker's bodies exist by
    // the time the world starts.
    Kick() { w.start(); }
    Striker striker{true};
    // Has to stay below striker, whose world it refers to.
    PhysicsWorld& w = striker.w;
};

TEST_F(Kick, HangingLegRestsBetweenTheStops) {
    // The upper part reaches further back than forward, so the balance point is half a degree
    // anticlockwise; the leg made upright sways about it between 0 and -1 degree.
    for (int i = 0; i < 240; ++i) {
        w.step();
        // The bounds below follow from this one: 218 * sin(1.1 degrees) is about 4.2 sideways, and
        // the foot rises by only about 0.04.
        EXPECT_LT(std::fabs(w.angle(striker.leg)), 1.1);
        EXPECT_NEAR(striker.foot().x, 60, 4.5);
        EXPECT_NEAR(striker.foot().y, 453, 0.1);  // on the ground line
    }
    EXPECT_TRUE(striker.stopHits.empty());
}

TEST_F(Kick, FullKickSwingsForwardUntilTheFrontStopAndFallsBack) {
    // The push acts at canvas point (0, 0), about 235 above the hip, so a force to the left there
    // swings the foot to the right.
    w.applyForce(striker.leg, -6500, 120, 0, 0);
    w.step();
    EXPECT_LT(w.angularVelocity(striker.leg), -400);  // anticlockwise on screen
    EXPECT_GT(striker.foot().x, 60);                  // the foot goes forward

    double minAngle = 0, maxFootX = 0;
    int stepsToStop = 0;
    // Ends at the first contact with a stop, so stepsToStop is the number of steps the swing took;
    // 60 steps without a hit fail the next check.
    for (int i = 0; i < 60 && striker.stopHits.empty(); ++i, ++stepsToStop) {
        w.step();
        minAngle = std::min(minAngle, w.angle(striker.leg));
        maxFootX = std::max(maxFootX, striker.foot().x);
    }
    ASSERT_FALSE(striker.stopHits.empty());
    EXPECT_EQ(striker.stopHits.front(), 2);  // the stop at (260, 185)
    EXPECT_LT(stepsToStop, 15);              // a quick swing, under a quarter second
    // The foot hangs at x 60 and is 218 from the hip, so it can reach 278 at most; 250 means a
    // swing of about 60 degrees or more.
    EXPECT_GT(maxFootX, 250);
    steps(w, 10);
    EXPECT_GT(w.angularVelocity(striker.leg), 0);  // turned back by the stop
    EXPECT_GT(w.angle(striker.leg), -100);         // never through it

    // Gravity brings the leg back; with no damping it keeps a small sway, which the rear stop
    // bounds on the left.
    steps(w, 120);
    for (int i = 0; i < 300; ++i) {
        w.step();
        EXPECT_LT(std::fabs(w.angle(striker.leg)), 7) << i;
        EXPECT_GT(striker.foot().y, 450);
    }
    // The list keeps the order of contacts, so its last entry shows that the final touches were at
    // the rear stop, not the front one.
    EXPECT_EQ(striker.stopHits.back(), 3);
}

TEST_F(Kick, WeakestKickSwingsLessAndMissesTheStop) {
    w.applyForce(striker.leg, -1500, 120, 0, 0);
    double minAngle = 0;
    for (int i = 0; i < 60; ++i) {
        w.step();
        minAngle = std::min(minAngle, w.angle(striker.leg));
    }
    EXPECT_LT(minAngle, -30);
    EXPECT_GT(minAngle, -70);
    // Only the front stop is ruled out; the leg may touch another one as it swings back.
    EXPECT_TRUE(std::find(striker.stopHits.begin(), striker.stopHits.end(), 2) ==
                striker.stopHits.end());
}

// Without damping the leg would keep swaying; the little friction in the hip (a motor held at
// speed 0) settles it without changing the kick.
TEST(KickStrength, HipFrictionSettlesTheLegAfterAFullKick) {
    // Built without goal and grass, so only the striker's own parts act on the leg.
    Striker s;
    PhysicsWorld& w = s.w;
    w.start();
    w.applyForce(s.leg, -6500, 120, 0, 0);
    steps(w, 15);
    ASSERT_FALSE(s.stopHits.empty());
    EXPECT_EQ(s.stopHits.front(), 2);
    steps(w, 8 * 60);
    // A body falls asleep only after staying almost still for a while, so this shows that the sway
    // has really ended.
    EXPECT_FALSE(w.isAwake(s.leg));
    EXPECT_LT(std::fabs(w.angle(s.leg)), 1);
    w.applyForce(s.leg, -1500, 120, 0, 0);  // wakes it
    w.step();
    EXPECT_LT(w.angularVelocity(s.leg), -100);
}

TEST(KickStrength, StrongerKickSwingsFaster) {
    double previous = 0;
    for (double strength : {150.0, 300.0, 450.0, 650.0}) {
        // A new striker for each strength, so every kick starts from the same hanging leg.
        Striker s;
        PhysicsWorld& w = s.w;
        w.start();
        // The force is ten times the strength: 650 gives the -6500 of the full kick and 150 the
        // -1500 of the weakest.
        w.applyForce(s.leg, -10 * strength, 120, 0, 0);
        w.step();
        double speed = -w.angularVelocity(s.leg);
        EXPECT_GT(speed, previous) << strength;
        previous = speed;
    }
}

TEST_F(Kick, LegStopsLetBallsThrough) {
    BodyHandle ball = makeBall(w, 260, 100);
    // In 40 steps the ball falls about 200 units, from y 100 to about 300, right through the front
    // stop's place at (260, 185).
    steps(w, 40);
    EXPECT_GT(w.position(ball).y, 250);
    EXPECT_NEAR(w.position(ball).x, 260, 1e-3);
}

TEST_F(Kick, FullKickSendsAPinnedBallAtTheGoal) {
    BodyHandle ball = makeBall(w, 185, 410);
    // The pin's upper edge is at 443 - 13.5 = 429.5, just under the ball's lowest point at 429, so
    // the ball settles into the cup almost without moving.
    w.createBody({.x = 185, .y = 443, .bullet = true, .myName = "pin"},
                 {polygon({{5.5, -13.5}, {3.5, -8.5}, {-3.5, -8.5}, {-5.5, -13.5}}, 10, 1, 0),
                  polygon({{3.5, -8.5}, {3.5, 13.5}, {-3.5, 13.5}, {-3.5, -8.5}}, 10, 1, 0)});
    steps(w, 30);
    EXPECT_NEAR(w.position(ball).y, 410, 1);  // resting on the pin
    w.applyForce(striker.leg, -6500, 120, 0, 0);
    // -1 means that the ball has not reached x 870 yet. If it never does, the value stays and
    // fails the first check below.
    double lineY = -1;
    for (int i = 0; i < 60 && lineY < 0; ++i) {
        w.step();
        if (w.position(ball).x >= 870) lineY = w.position(ball).y;
    }
    // The goal is centred on y 267 and its outline reaches 188 up and down, which gives 79 and
    // 455.
    EXPECT_GT(lineY, 79);  // under the crossbar's top, inside the goal's height
    EXPECT_LT(lineY, 455);
}

// ---- Determinism

std::pair<std::uint64_t, std::vector<platform::BodyInfo>> scriptedScene() {
    Striker s(true);
    PhysicsWorld& w = s.w;
    w.start();
    for (int i = 0; i < 6; ++i) makeBall(w, 200 + 90 * i, 100 - 40 * i, -150 + 60 * i, -200);
    for (int i = 0; i < 300; ++i) {
        // Integer division makes the two kicks differ: i / 100 is 0 at step 40, for -6500, and 1
        // at step 170, for -5500.
        if (i == 40 || i == 170) w.applyForce(s.leg, -6500 + 1000 * (i / 100), 120, 0, 0);
        w.step();
    }
    return {w.stateHash(), w.bodies()};
}

TEST(PhysicsDeterminism, SameSetupGivesBitIdenticalState) {
    auto [hash1, bodies1] = scriptedScene();
    auto [hash2, bodies2] = scriptedScene();
    EXPECT_EQ(hash1, hash2);
    ASSERT_EQ(bodies1.size(), bodies2.size());
    ASSERT_EQ(bodies1.size(), 2u + 5u + 6u);  // goal and grass, striker, balls
    // Compared without a tolerance, since two equal runs must agree to the last bit. The fields
    // show which body differs when the hashes do.
    for (std::size_t i = 0; i < bodies1.size(); ++i) {
        EXPECT_EQ(bodies1[i].myName, bodies2[i].myName);
        EXPECT_EQ(bodies1[i].x, bodies2[i].x) << i;
        EXPECT_EQ(bodies1[i].y, bodies2[i].y) << i;
        EXPECT_EQ(bodies1[i].angle, bodies2[i].angle) << i;
        EXPECT_EQ(bodies1[i].vx, bodies2[i].vx) << i;
    }
    EXPECT_EQ(bodies1.front().myName, "goal");  // in order of creation
    EXPECT_EQ(bodies1.back().myName, "ball");
}

TEST(PhysicsDeterminism, HashFollowsTheState) {
    PhysicsWorld w;
    w.start();
    BodyHandle ball = makeBall(w, 0, 0);
    std::uint64_t before = w.stateHash();
    w.step();
    EXPECT_NE(w.stateHash(), before);
    w.destroyBody(ball);
    // This world has been started and stepped and the new one has not, so neither fact may enter
    // the hash.
    EXPECT_EQ(w.stateHash(), PhysicsWorld().stateHash());
}

// ---- Display sync

class DisplaySync : public ::testing::Test {
protected:
    DisplaySync() {
        w.start();
        // Without gravity, each step moves the ball 1.5 units to the right and, with the spin set
        // below, turns it by 1 degree.
        ball = w.createBody({.x = 100, .y = 50, .vx = 90, .gravityScale = 0, .myName = "ball"},
                            {circle(19)});
        w.setAngularVelocity(ball, 60);
    }
    PhysicsWorld w;
    platform::Group layer;
    BodyHandle ball;
};

TEST_F(DisplaySync, ObjectFollowsTheBodyAfterEachStep) {
    platform::Circle& img = layer.newCircle(19);
    img.setPosition(0, 0);
    w.setBodyObject(ball, img);
    EXPECT_NEAR(img.x, 100, 1e-3);  // placed at once
    EXPECT_NEAR(img.y, 50, 1e-3);
    steps(w, 30);
    // Exact equality: the object takes over the body's values as they are read from the world.
    EXPECT_EQ(img.x, w.position(ball).x);
    EXPECT_EQ(img.y, w.position(ball).y);
    EXPECT_EQ(img.rotation, w.angle(ball));
    EXPECT_NEAR(img.x, 145, 0.01);
    EXPECT_NEAR(img.rotation, 30, 0.01);

    w.pause();
    img.x = 500;  // moved while paused: nothing writes over it
    w.step();
    EXPECT_EQ(img.x, 500);
}

TEST_F(DisplaySync, MovingTheObjectMovesTheBodyAndKeepsItsVelocity) {
    platform::Circle& img = layer.newCircle(19);
    w.setBodyObject(ball, img);
    w.step();
    // The object has changed since the last step, so the next step first takes the body there and
    // then moves it: 400 + 1.5 and -45 + 1.
    img.setPosition(400, 300);  // as a tween would
    img.rotation = -45;
    w.step();
    EXPECT_NEAR(w.position(ball).x, 401.5, 0.01);  // from there, one step at 90 per second
    EXPECT_NEAR(w.position(ball).y, 300, 0.01);
    EXPECT_NEAR(w.angle(ball), -44, 0.01);
    EXPECT_NEAR(w.linearVelocity(ball).x, 90, 1e-3);
    EXPECT_EQ(img.x, w.position(ball).x);

    w.setTransform(ball, 10, 10, 0);  // the body moved by the game: the object follows it
    w.step();
    EXPECT_NEAR(img.x, 11.5, 0.01);
}

TEST_F(DisplaySync, RemovedObjectIsPassedOver) {
    platform::Circle& img = layer.newCircle(19);
    w.setBodyObject(ball, img);
    img.removeSelf();
    // Frees the image before the next step, so the world has to notice that it is gone without
    // reading it.
    layer.sweep();  // the object's memory is gone
    steps(w, 10);
    EXPECT_NEAR(w.position(ball).x, 115, 0.01);  // the body goes on without it

    platform::Circle& other = layer.newCircle(19);
    w.setBodyObject(ball, other);
    w.destroyBody(ball);
    other.x = 7;
    w.step();
    EXPECT_EQ(other.x, 7);  // a destroyed body writes nothing
}

}  // namespace

}  // namespace physics_test
