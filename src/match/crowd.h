#pragma once
// The crowd behind the boards: one member more for every goal, up to 60 in three rows, and the
// four ways it celebrates.
#include "platform/display.h"
#include "platform/scope.h"
#include "platform/tween.h"

#include <array>
#include <vector>

namespace match {

struct Match;

/// The x of each of the twenty columns the members stand in (within 5).
inline constexpr std::array<double, 20> crowdColumns = {5,   53,  101, 149, 200, 248, 296,
                                                        344, 392, 440, 488, 536, 584, 632,
                                                        680, 728, 783, 831, 879, 927};

/// Where member n (1 to 60) stands: its row (1 to 3), its x before the row's random shift, and
/// whether it walks in from the left.
struct CrowdPlace {
    int row = 1;
    double x = 0;
    bool fromLeft = true;
};
CrowdPlace crowdPlace(int n);

/// The column (1 to 20) whose x lies within 5 of `x`, or 0.
int crowdColumn(double x);

/// The crowd of one match: its members, their places and reactions, and the scope of their
/// tweens. Owned by the match's parts. Members count in `noOfGuys`; each is registered with the
/// match's back layer as it comes in.
class Crowd {
public:
    explicit Crowd(Match& m);
    ~Crowd();
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;

    /// One member more, walking in to its place; nobody past 60.
    void addMember();
    /// The four reactions to a goal. A later one replaces an earlier one still running.
    void hop();
    void wiggle();
    void mixed();
    void wave();

    std::size_t size() const { return m_members.size(); }
    /// Member n, 1 for the first come in; empty past the last.
    platform::Ref<platform::Image> member(std::size_t n) const {
        return n >= 1 && n <= m_members.size() ? m_members[n - 1].image
                                               : platform::Ref<platform::Image>();
    }

private:
    struct Member {
        platform::Ref<platform::Image> image;
        double x = 0, y = 0;  // its place
        std::vector<platform::TweenHandle> reaction;
    };
    void settle(Member& mb);
    void tween(Member& mb, platform::TweenDef def);
    void hopOne(Member& mb);
    void wiggleOne(Member& mb);
    void waveOne(Member& mb);
    template <class Fn> void react(Fn fn);

    Match& m;
    platform::Scope m_scope;
    std::vector<Member> m_members;
};

}  // namespace match
