#pragma once
// A match in play for the tests of balls, goalie and level features: shown, the striker's walk-in
// over, with the sounds it plays stamped with the time they were played.
#include "match/balls.h"
#include "match/goalie_play.h"
#include "match_fixture.h"

#include <string>
#include <utility>
#include <vector>

namespace match_test {

struct TimedSound {
    double atMs;  // since the mark
    std::string name;
};

class PlayFixture : public MatchFixture {
public:
    PlayFixture() {
        writeOptions();
        enterMatch();
        runFor(1100);
        takeSounds();
        mark();
    }

    /// Times of the sounds below count from now.
    void mark() { m_mark = runtime->now(); }
    double sinceMark() const { return runtime->now() - m_mark; }

    /// Runs ms frame by frame, stamping each sound with the frame it was played in.
    std::vector<TimedSound> play(double ms) {
        std::vector<TimedSound> out;
        const double until = runtime->now() + ms - 1e-6;
        while (runtime->now() < until) {
            runtime->frame();
            for (std::string& s : takeSounds()) out.push_back({sinceMark(), std::move(s)});
        }
        return out;
    }
    static std::vector<double> timesOf(const std::vector<TimedSound>& sounds,
                                       const std::string& name) {
        std::vector<double> t;
        for (const TimedSound& s : sounds)
            if (s.name == name) t.push_back(s.atMs);
        return t;
    }

    match::Ball* throwBall(const std::string& type, match::ThrowArgs args = {}) {
        return match::throwBall(m(), m().group, type, args);
    }
    /// A goalie assembled at once at (x, 235), standing.
    match::Goalie& goalieAt(double x) {
        match::createGoalie(m(), m().group, x);
        return *m().goalie;
    }

    void pause() { scene()->pauseSign(); }
    void resume() { scene()->resumeGame("true"); }

private:
    double m_mark = 0;
};

}  // namespace match_test
