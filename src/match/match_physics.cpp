#include "match/match_physics.h"

#include "match/match_state.h"

#include <algorithm>
#include <string_view>

namespace match {

using platform::BodyDef;
using platform::BodyHandle;
using platform::BodyType;
using platform::PhysicsVec;
using platform::ShapeDef;

namespace {

// The goal's elements, relative to the centre of the goal image: 1 to 4 the crossbar, 5 the back
// of the net.
const std::vector<PhysicsVec> kGoalElements[5] = {
    {{-59, -186}, {-51, -188}, {-43, -186}, {-33, -180}, {-42, -172}, {-59, -172}},
    {{-33, -180}, {-7, -174}, {-7, -169}, {-42, -172}},
    {{29, -168}, {29, -163}, {-7, -169}, {-7, -174}},
    {{29, -168}, {82, -165}, {74, -161}, {29, -163}},
    {{82, 187}, {74, 188}, {74, -161}, {82, -165}},
};

ShapeDef offsetPolygon(const std::vector<PhysicsVec>& points, double dx, double dy) {
    std::vector<PhysicsVec> moved;
    moved.reserve(points.size());
    for (const PhysicsVec& p : points) moved.push_back({p.x + dx, p.y + dy});
    return ShapeDef::polygon(std::move(moved));
}

bool isBallOrGoalie(std::string_view name) {
    return name == "ball" || name == "obstacleLeg" || name == "obstacleHead" ||
           name == "obstacleArm";
}

}  // namespace

void makeGoalBody(Match& m) {
    platform::Image& goal = *m.sprites.goal.get();
    // The image hangs from its top-left corner, which is the body origin, so a shake moves both.
    const double cx = goal.width / 2, cy = goal.height / 2;
    std::vector<ShapeDef> shapes;
    for (int i = 0; i < 5; ++i) {
        ShapeDef s = offsetPolygon(kGoalElements[i], cx, cy);
        s.friction = 0.3;
        s.bounce = i == 0 ? 0.2 : 0;
        s.element = i + 1;
        shapes.push_back(std::move(s));
    }
    BodyDef def;
    def.type = BodyType::Static;
    def.x = goal.x;
    def.y = goal.y;
    def.myName = "goal";
    m.bodies.goal = m.world->createBody(def, shapes);
    m.world->setBodyObject(m.bodies.goal, goal);
}

void makeGrassBody(Match& m) {
    platform::Rect& grass = *m.sprites.grass.get();
    ShapeDef s = ShapeDef::box(grass.width, grass.height, grass.width / 2, grass.height / 2);
    s.friction = 0.3;
    s.categoryBits = 2;
    s.maskBits = 1;
    BodyDef def;
    def.type = BodyType::Static;
    def.x = grass.x;
    def.y = grass.y;
    def.myName = "grass";
    m.bodies.grass = m.world->createBody(def, {s});
}

std::vector<ShapeDef> legShapes(double legImageHeight) {
    // The outlines are given about the leg image's centre; the body origin is the hip, the
    // centre of the image's top edge.
    const double dy = legImageHeight / 2;
    ShapeDef upper = offsetPolygon({{14, -76}, {14, -6}, {-19, -6}, {-19, -76}}, 0, dy);
    ShapeDef lower = offsetPolygon({{-14, 109}, {-14, -6}, {14, -6}, {14, 109}}, 0, dy);
    for (ShapeDef* s : {&upper, &lower}) {
        s->density = 20;
        s->friction = 0.3;
        s->bounce = 0.1;
    }
    return {upper, lower};
}

void makeStrikerBodies(Match& m) {
    platform::Image& head = *m.sprites.head.get();
    ShapeDef box = ShapeDef::box(head.width, head.height);
    box.friction = 0.3;
    BodyDef headDef;
    headDef.type = BodyType::Static;
    headDef.x = head.x;
    headDef.y = head.y;
    headDef.myName = "head";
    m.bodies.head = m.world->createBody(headDef, {box});
    m.world->setBodyObject(m.bodies.head, head);

    platform::Image& leg = *m.sprites.playerLeg.get();
    BodyDef legDef;
    legDef.type = BodyType::Dynamic;
    legDef.x = leg.x;
    legDef.y = leg.y;
    legDef.myName = "leg";
    m.bodies.leg = m.world->createBody(legDef, legShapes(leg.height));
    m.world->setBodyObject(m.bodies.leg, leg);
}

void makeHipAndLegStops(Match& m) {
    platform::PivotJointDef hip;
    hip.bodyA = m.bodies.head;
    hip.bodyB = m.bodies.leg;
    hip.x = m.state.playerX;
    hip.y = m.state.playerY;
    // A little friction in the hip, so the leg comes to rest instead of swaying for good; it is
    // far too weak to change a kick.
    hip.enableMotor = true;
    hip.motorSpeed = 0;
    hip.maxMotorTorque = 8;
    m.bodies.myJoint = m.world->createPivotJoint(hip);

    for (std::size_t i = 0; i < m.sprites.legStops.size(); ++i) {
        platform::Circle& stop = *m.sprites.legStops[i].get();
        ShapeDef s = ShapeDef::circle(stop.radius());
        s.friction = 0.3;
        BodyDef def;
        def.type = BodyType::Static;
        def.x = stop.x;
        def.y = stop.y;
        m.bodies.legStops[i] = m.world->createBody(def, {s});
        // The stops only limit the leg's swing: balls and the goalie pass through them.
        m.scope.onPreSolve(*m.contacts, m.bodies.legStops[i],
                           [](platform::PreSolveContact& c, const platform::ContactSide&,
                              const platform::ContactSide& other) {
                               if (isBallOrGoalie(other.myName)) c.setEnabled(false);
                           });
    }
}

}  // namespace match
