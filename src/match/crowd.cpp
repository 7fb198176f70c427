/*
 * Adds spectators one at a time and animates them in celebration. Each new member takes the next
 * number, which a table turns into a row, an x and the side it enters from. Reactions are measured
 * from that stored place, not from where the image happens to be: react() puts the member back
 * first, then queues tweens chained by their delays.
 */
#include "match/crowd.h"

#include "core/skins.h"
#include "match/match_state.h"
#include "platform/runtime.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace match {
namespace {

constexpr int kMaxMembers = 60;
constexpr int kSantaMember = 43;

// Rows of the crowd's placement: members first..last stand at base + sign × (n - from) × 48.
struct PlaceRow {
    int first, last, row;
    double base;
    int from, sign;
    bool fromLeft;
};
// `from` is where a half row starts counting: member 17 stands at 495 + (17 - 11) × 48 = 783,
// which is column 17. The entries cover 1 to 60 without a gap, so a higher kMaxMembers needs more
// of them.
constexpr PlaceRow kPlaces[] = {
    {1, 7, 1, 488, 1, -1, true},    {8, 11, 1, 485, 1, -1, true},   {12, 16, 1, 488, 11, 1, false},
    {17, 20, 1, 495, 11, 1, false}, {21, 27, 2, 488, 21, -1, true}, {28, 31, 2, 484, 21, -1, true},
    {32, 36, 2, 488, 31, 1, false}, {37, 40, 2, 495, 31, 1, false}, {41, 47, 3, 488, 41, -1, true},
    {48, 51, 3, 483, 41, -1, true}, {52, 56, 3, 488, 51, 1, false}, {57, 60, 3, 495, 51, 1, false},
};

}  // namespace

CrowdPlace crowdPlace(int n) {
    for (const auto& p : kPlaces) {
        if (n >= p.first && n <= p.last) {
            return {p.row, p.base + p.sign * (n - p.from) * 48.0, p.fromLeft};
        }
    }
    return {};
}

// The tolerance of 5 is just enough: member 48 stands at 483 - 7 × 48 = 147, a shift of -3 makes
// it 144, and column 4 is at 149.
int crowdColumn(double x) {
    for (std::size_t c = 0; c < crowdColumns.size(); ++c) {
        if (std::abs(crowdColumns[c] - x) <= 5) return static_cast<int>(c) + 1;
    }
    return 0;
}

Crowd::Crowd(Match& match) : m(match), m_scope(match.runtime) {}

Crowd::~Crowd() = default;

// A later reaction replaces an earlier one still running: the member goes back to its place
// first, so reactions never drift.
void Crowd::settle(Member& mb) {
    for (auto h : mb.reaction) m.runtime.tweens().cancel(h);
    mb.reaction.clear();
    if (auto* img = mb.image.get()) {
        img->y = mb.y;
        img->rotation = 0;
    }
}

void Crowd::tween(Member& mb, platform::TweenDef def) {
    if (auto* img = mb.image.get())
        mb.reaction.push_back(m_scope.to(*img, std::move(def)).handle());
}

// The fall is delayed by the length of the rise: with 300 up and 500 down the member is back after
// 800 ms.
void Crowd::hopOne(Member& mb) {
    const double up = m.runtime.random(20, 1000);
    const double down = m.runtime.random(20, 1000);
    tween(mb, {.y = mb.y - 10, .timeMs = up});
    tween(mb, {.y = mb.y, .timeMs = down, .delayMs = up});
}

void Crowd::wiggleOne(Member& mb) {
    const double a = m.runtime.random(-10, 10);
    const double steps[][2] = {
        {a, -1}, {-a, 0}, {a, -1}, {-a, 0}, {0, 0}};  // rotation, y from its place
    // `at` sums the lengths so far, so the five steps follow one another, 1000 to 1500 ms in all,
    // and the last ends upright in place.
    double at = 0;
    for (const auto& [rotation, dy] : steps) {
        const double t = m.runtime.random(200, 300);
        tween(mb, {.y = mb.y + dy, .rotation = rotation, .timeMs = t, .delayMs = at});
        at += t;
    }
}

void Crowd::waveOne(Member& mb) {
    // The wave runs left to right: column 1 starts after 100 to 150 ms, column 20 after 2000 to
    // 2050.
    const double delay = 100.0 * crowdColumn(mb.x) + m.runtime.random(0, 50);
    tween(mb, {.y = mb.y - 30, .timeMs = 200, .delayMs = delay});
    tween(mb, {.y = mb.y, .timeMs = 300, .delayMs = delay + 200});
}

template <class Fn> void Crowd::react(Fn fn) {
    for (auto& mb : m_members) {
        if (!mb.image) continue;
        settle(mb);
        fn(mb);
    }
}

void Crowd::hop() {
    react([this](Member& mb) { hopOne(mb); });
}

void Crowd::wiggle() {
    react([this](Member& mb) { wiggleOne(mb); });
}

void Crowd::mixed() {
    react([this](Member& mb) {
        if (m.runtime.random(1, 2) == 1) {
            wiggleOne(mb);
        } else {
            hopOne(mb);
        }
    });
}

void Crowd::wave() {
    react([this](Member& mb) { waveOne(mb); });
}

void Crowd::addMember() {
    if (m.state.noOfGuys >= kMaxMembers) return;
    const int n = ++m.state.noOfGuys;
    const std::string skin = m.playerSkin();
    const bool santa = m.flags.useSanta;
    std::string file;
    if (santa && skin == "reindeer" && n == kSantaMember) {
        file = "guy-santa" + std::to_string(m.runtime.random(1, 4)) + ".png";
    } else if (santa) {
        file = "guy-deer_" + std::to_string(m.runtime.random(1, 3)) + ".png";
    } else {
        file = "guy" + std::to_string(m.runtime.random(1, 3)) + ".png";
    }

    platform::Image& img = m.group.newImage(file);
    img.setAnchor(0.5, 1);
    // The anchor is the bottom edge, so adding half the height puts the image's middle on the
    // row's line whatever its size.
    double offset = img.height / 2;
    if (santa) offset -= 10;
    if (santa && skin == "reindeer" && n == kSantaMember) offset -= 20;

    // Behind every member before it, in front of the field.
    if (auto* bg = m.sprites.background.get()) {
        m.group.insertAt(img, m.group.indexOf(*bg) + 1);
    } else {
        img.toBack();
    }

    const CrowdPlace place = crowdPlace(n);
    const int j = place.row == 1 ? 0 : m.runtime.random(-3, 3);
    const int r = m.runtime.random(0, 10);
    const double rise = 40.0 * (place.row - 1);
    Member mb{.image = img.ref<platform::Image>(), .x = place.x + j, .y = 260 + r + offset - rise};
    img.setPosition(place.fromLeft ? -100 : 1060, mb.y);
    // The walk-in stays out of `reaction`, so settle() leaves it running; it changes x only,
    // reactions y and rotation.
    m_scope.to(img, {.x = mb.x, .timeMs = 1000});
    m.backLayer.crowd.push_back(img.ref<platform::DisplayObject>());
    m_members.push_back(std::move(mb));
}

}  // namespace match
