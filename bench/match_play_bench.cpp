// The match's update with what the levels put on the field at the busiest: six balls in
// flight, a somersaulting goalie and the nine target arrows.
#include "../tests/match_play_fixture.h"
#include "match/goalie_moves.h"
#include "match/level_features.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

constexpr int kBalls = 6;
constexpr int kFlightFrames = 60;  // balls are thrown again after this many frames

struct CrowdedField {
    match_test::PlayFixture f;
    int frame = 0;

    CrowdedField() {
        match::Match& m = f.m();
        match::createGoalie(m, m.group, 790);
        f.runFor(300);
        match::setTargetArrows(m, m.group, *match::arrowPattern("RRRGGGRRR"));
        toss();
    }

    /// Six balls up in the air, inside the pitch so that none is judged out; one the referee
    /// took away is thrown in again.
    void toss() {
        match::Match& m = f.m();
        // A ball that struck the goalie ended its behaviour; it somersaults again.
        if (!m.timers.obstacleLegTimerExists()) match::goalieFlip(m, -150, -502, 790, 0, 0);
        while (m.balls.size() < kBalls) f.throwBall("falldownNearHead");
        for (std::size_t i = 0; i < m.balls.size(); ++i) {
            match::Ball& b = *m.balls[i];
            const double x = 250.0 + 80 * static_cast<double>(i),
                         y = 80.0 + 30 * static_cast<double>(i);
            b.image->setPosition(x, y);
            m.world->setTransform(b.body, x, y, 0);
            m.world->setLinearVelocity(b.body, -100.0 + 40 * static_cast<double>(i), -350.0);
            m.world->setAngularVelocity(b.body, 90);
        }
    }

    void step() {
        f.runtime->frame();
        if (++frame % kFlightFrames == 0) toss();
    }
};

void BM_MatchUpdateCrowdedField(benchmark::State& state) {
    CrowdedField field;
    for (auto _ : state) field.step();
    state.counters["bodies"] = static_cast<double>(field.f.m().world->bodyCount());
    state.counters["balls"] = static_cast<double>(field.f.m().balls.size());
    state.counters["arrows"] =
        static_cast<double>(field.f.m().parts->features.targetAreaArrowsImgs.size());
}
BENCHMARK(BM_MatchUpdateCrowdedField)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace
