#pragma once
// The crowd behind the boards: one member more for every goal, up to 60 in three rows, and the
// four ways it celebrates.
#include <array>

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

/// Sets the hooks `addCrowdMember`, `crowdHop`, `crowdWiggle`, `crowdMixed` and `crowdWave`.
void installCrowd(Match& m);

}  // namespace match
