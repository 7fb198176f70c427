#include "app/sim_prove.h"

#include "core/sounds.h"
#include "game/game.h"
#include "match/match_scene.h"
#include "match/match_state.h"
#include "platform/headless/headless_app.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace sim {
namespace {

using platform::TouchEvent;

constexpr double kLevelStartMs = 1000;  // with no fade the first level starts 1000 ms in
constexpr double kSettleMs = 6500;      // after the release: room for the dead-ball countdown
constexpr double kMaxHoldMs = 500;      // the bar is full after 500 ms and empties again
constexpr double kHoldStepMs = 50;
constexpr int kMaxRuns = 3000;
constexpr double kPitchX = 480, kPitchY = 300;

enum class Outcome { Goal, Miss, Blocked, OutOfPlay };

struct Trial {
    double touchMs = 0;  // after the level start
    double holdMs = 0;
};

match::Match* matchOf(platform::Runtime& rt) {
    auto* scene = dynamic_cast<match::MatchScene*>(rt.scenes().current());
    return scene ? &scene->match() : nullptr;
}

/// A fresh match started at `level`, on the event thread of the caller.
struct World {
    explicit World(const platform::HeadlessOptions& options, int level) : env(options) {
        platform::Runtime& rt = env.runtime();
        game::registerScenes(rt);
        core::loadSounds(rt);
        rt.scenes().gotoScene("level1", platform::Transition::none(),
                              {{"mode", "arcade"},
                               {"santa", false},
                               {"startLevel", level},
                               {"fadeDuration", 0},
                               {"lang", "en"}});
        rt.frame();
    }
    platform::Runtime& rt() { return env.runtime(); }
    match::Match* m() { return matchOf(env.runtime()); }
    double sinceStart() { return rt().now() - kLevelStartMs; }
    platform::HeadlessEnv env;
};

// The last state seen of each ball, so a ball judged and gone can be told apart.
struct Watch {
    struct Seen {
        bool blocked = false;
        double x = 0;
    };
    std::map<const match::Ball*, Seen> seen;
    Seen last;

    void look(const match::Match& m) {
        std::map<const match::Ball*, Seen> now;
        for (const auto& b : m.balls) {
            const auto* img = b->image.get();
            now[b.get()] = {b->doNotCountdown, img ? img->x : 0};
        }
        for (const auto& [ball, s] : seen) {
            if (!now.count(ball)) last = s;
        }
        seen = std::move(now);
    }
};

Outcome play(const platform::HeadlessOptions& options, int level, Trial t) {
    World w(options, level);
    const double touchAt = t.touchMs, releaseAt = t.touchMs + t.holdMs;
    const double end = releaseAt + kSettleMs;
    bool touched = false, released = false;
    Watch watch;
    while (w.sinceStart() < end) {
        if (!touched && w.sinceStart() >= touchAt) {
            w.rt().deliverTouch({TouchEvent::Phase::Began, kPitchX, kPitchY, 0});
            touched = true;
        }
        if (touched && !released && w.sinceStart() >= releaseAt) {
            w.rt().deliverTouch({TouchEvent::Phase::Ended, kPitchX, kPitchY, 0});
            released = true;
        }
        w.rt().frame();
        const match::Match* m = w.m();
        if (!m) return Outcome::OutOfPlay;
        watch.look(*m);
        if (m->goalsScored > 0) return Outcome::Goal;
        if (m->lives < 3) {
            if (watch.last.blocked) return Outcome::Blocked;
            return watch.last.x < 100 ? Outcome::OutOfPlay : Outcome::Miss;
        }
    }
    return Outcome::OutOfPlay;
}

// One untouched run: the times (ms after the level start) at which a ball is within the
// striker's reach, and the time the level's last ball is seen.
struct Reach {
    std::vector<double> times;
    double lastSeen = 0;
};

Reach observe(const platform::HeadlessOptions& options, int level) {
    World w(options, level);
    Reach r;
    while (w.sinceStart() < 12000) {
        w.rt().frame();
        const match::Match* m = w.m();
        if (!m || m->lives < 3) break;
        for (const auto& b : m->balls) {
            const auto* img = b->image.get();
            if (!img || img->alpha <= 0) continue;
            r.lastSeen = w.sinceStart();
            if (img->x > 80 && img->x < 340 && img->y > 110 && img->y < 480) {
                r.times.push_back(w.sinceStart());
                break;
            }
        }
    }
    return r;
}

// Release times around the moments a ball is in reach, each tried with every hold.
std::vector<Trial> candidates(const Reach& reach) {
    std::set<long> releases;
    for (double t : reach.times) {
        for (double d = -300; d <= 100; d += 20) releases.insert(std::lround((t + d) / 20) * 20);
    }
    // Then every moment the level lasts, for balls that never come near on their own.
    std::vector<Trial> sweep;
    for (double r = 0; r <= reach.lastSeen + 1000; r += 40) {
        for (double h = 0; h <= kMaxHoldMs; h += kHoldStepMs) {
            if (r - h >= 0) sweep.push_back({r - h, h});
        }
    }
    std::vector<Trial> out;
    for (long r : releases) {
        for (double h = 0; h <= kMaxHoldMs; h += kHoldStepMs) {
            if (r - h >= 0) out.push_back({static_cast<double>(r) - h, h});
        }
    }
    // Try the moments evenly first, so an easy level is found in a few runs.
    std::stable_sort(out.begin(), out.end(), [](const Trial& a, const Trial& b) {
        const auto rank = [](const Trial& t) {
            const long r = std::lround(t.touchMs + t.holdMs);
            return (r / 20) % 5;
        };
        return rank(a) < rank(b);
    });
    out.insert(out.end(), sweep.begin(), sweep.end());
    return out;
}

struct LevelResult {
    int level = 0;
    bool won = false;
    Trial winner;
    int runs = 0;
    std::vector<Outcome> grid;  // map mode: columns of touch times, rows of holds
    int columns = 0, rows = 0;
    double columnMs = 0;
};

LevelResult prove(const platform::HeadlessOptions& options, int level, bool map) {
    LevelResult res{.level = level};
    const Reach reach = observe(options, level);
    ++res.runs;
    for (const Trial& t : candidates(reach)) {
        if (res.runs >= kMaxRuns) break;
        ++res.runs;
        if (play(options, level, t) == Outcome::Goal) {
            res.won = true;
            res.winner = t;
            break;
        }
    }
    if (map) {
        const double span = std::max(2000.0, reach.lastSeen + 500);
        res.columns = 60;
        res.rows = static_cast<int>(kMaxHoldMs / kHoldStepMs) + 1;
        res.columnMs = span / res.columns;
        for (int row = 0; row < res.rows; ++row) {
            for (int col = 0; col < res.columns; ++col) {
                res.grid.push_back(play(options, level, {col * res.columnMs, row * kHoldStepMs}));
            }
        }
    }
    return res;
}

std::uint32_t colourOf(Outcome o) {
    switch (o) {
    case Outcome::Goal:
        return 0xff2bb673;
    case Outcome::Miss:
        return 0xffff9f1c;
    case Outcome::Blocked:
        return 0xffe63946;
    case Outcome::OutOfPlay:
        return 0xff8a8a8a;
    }
    return 0xff000000;
}

constexpr int kCell = 8;

bool writeMap(const std::filesystem::path& dir, const LevelResult& r) {
    const int w = r.columns * kCell, h = r.rows * kCell;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    for (int row = 0; row < r.rows; ++row)
        for (int col = 0; col < r.columns; ++col) {
            const std::uint32_t c =
                colourOf(r.grid[static_cast<std::size_t>(row * r.columns + col)]);
            for (int y = 0; y < kCell - 1; ++y)
                for (int x = 0; x < kCell - 1; ++x)
                    pixels[static_cast<std::size_t>((row * kCell + y) * w + col * kCell + x)] = c;
        }
    return platform::writePng((dir / ("level" + std::to_string(r.level) + ".png")).string(), w, h,
                              pixels);
}

double winShare(const LevelResult& r) {
    if (r.grid.empty()) return 0;
    const auto goals = std::count(r.grid.begin(), r.grid.end(), Outcome::Goal);
    return static_cast<double>(goals) / static_cast<double>(r.grid.size());
}

void writeIndex(const std::filesystem::path& dir, const std::vector<LevelResult>& results) {
    std::ofstream html(dir / "index.html");
    html << "<!doctype html>\n<meta charset=\"utf-8\">\n<title>Levels</title>\n"
            "<style>body{font:14px sans-serif;background:#1b1b24;color:#eee}"
            "figure{display:inline-block;margin:8px}img{image-rendering:pixelated;width:240px}"
            ".k span{padding:0 6px;margin-right:8px}</style>\n"
            "<h1>Levels: touch time across, hold down</h1>\n<p class=\"k\">"
            "<span style=\"background:#2bb673\">goal</span>"
            "<span style=\"background:#ff9f1c\">miss</span>"
            "<span style=\"background:#e63946\">blocked by the goalie</span>"
            "<span style=\"background:#8a8a8a\">out of play</span></p>\n";
    for (const auto& r : results) {
        char share[32];
        std::snprintf(share, sizeof share, "%.1f", 100 * winShare(r));
        html << "<figure><img src=\"level" << r.level << ".png\" alt=\"level " << r.level
             << "\"><figcaption>level " << r.level << ": " << share << " % of cells win, "
             << static_cast<int>(r.columnMs) << " ms a column</figcaption></figure>\n";
    }
}

std::string line(const LevelResult& r) {
    std::ostringstream s;
    s << "level " << r.level << ": ";
    if (r.won) {
        s << "won, touch " << std::lround(r.winner.touchMs) << " ms, hold "
          << std::lround(r.winner.holdMs) << " ms, " << r.runs << " runs";
    } else {
        s << "not won, " << r.runs << " runs";
    }
    return s.str();
}

}  // namespace

bool parseLevelRange(const std::string& text, int& from, int& to) {
    int a = 0, b = 0;
    char dash = 0, extra = 0;
    const int n = std::sscanf(text.c_str(), "%d%c%d%c", &a, &dash, &b, &extra);
    if (n == 1) {
        b = a;
    } else if (n != 3 || dash != '-') {
        return false;
    }
    if (a < 1 || b > 65 || a > b) return false;
    from = a;
    to = b;
    return true;
}

int proveLevels(const ProveOptions& options, std::ostream& out, std::ostream& progress,
                bool progressIsTerminal) {
    const int total = options.to - options.from + 1;
    unsigned threads = options.threads ? options.threads : std::thread::hardware_concurrency();
    threads = std::clamp(threads, 1u, static_cast<unsigned>(total));
    const bool map = !options.mapDir.empty();
    if (map) std::filesystem::create_directories(options.mapDir);

    std::vector<LevelResult> results(static_cast<std::size_t>(total));
    std::atomic<int> next{0}, done{0};
    std::mutex progressMutex;
    const auto started = std::chrono::steady_clock::now();
    // Each level in one thread with worlds of its own; nothing is shared but the counters.
    auto worker = [&] {
        for (int i = next++; i < total; i = next++) {
            results[static_cast<std::size_t>(i)] = prove(options.env, options.from + i, map);
            const int finished = ++done;
            if (!progressIsTerminal) continue;
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            const double left = elapsed / finished * (total - finished);
            std::lock_guard lock(progressMutex);
            progress << "\rlevels done " << finished << "/" << total << ", about "
                     << std::lround(left) << " s left   " << std::flush;
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker);
    for (auto& t : pool) t.join();
    if (progressIsTerminal) progress << "\n";

    int won = 0;
    for (const auto& r : results) {
        out << line(r) << "\n";
        if (r.won) ++won;
        if (map && !writeMap(options.mapDir, r)) {
            progress << "kelvarro-sim: cannot write the map of level " << r.level << "\n";
        }
    }
    if (map) writeIndex(options.mapDir, results);
    out << "levels won: " << won << "/" << total << "\n" << std::flush;
    return won == total ? 0 : 1;
}

}  // namespace sim
