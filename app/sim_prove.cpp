#include "app/sim_prove.h"

#include "app/sim_arena.h"
#include "app/sim_driver.h"
#include "app/sim_quiet_clock.h"
#include "app/sim_workers.h"

#include "match/match_scene.h"
#include "match/match_state.h"
#include "platform/headless/headless_app.h"
#include "platform/sdl/asset_store.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace sim {
namespace {

namespace fs = std::filesystem;
using platform::TouchEvent;

constexpr double kLevelStartMs = 1000;  // with no fade the first level starts 1000 ms in
constexpr double kSettleMs = 6500;      // after the release: room for the dead-ball countdown
constexpr double kMaxHoldMs = 500;      // the bar is full after 500 ms and empties again
// Gives 11 holds for each release, from 0 to 500 ms.
constexpr double kHoldStepMs = 50;
// Limit for the search in one level, with the untouched run counted in. The runs for a map come on
// top.
constexpr int kMaxRuns = 3000;
// All touches land on this one point; trials differ only in their times.
constexpr double kPitchX = 480, kPitchY = 300;

enum class Outcome { Goal, Miss, Blocked, OutOfPlay };

struct Trial {
    double touchMs = 0;  // after the level start, whole milliseconds
    double holdMs = 0;
};

/// The largest whole number of milliseconds that a `wait` runs as `frames` frames: the cells of
/// a map and the neighbours of a win are whole frames apart, written as the waits of a script.
double msOfFrames(long frames) {
    return std::floor(static_cast<double>(frames) * platform::kFrameMs);
}

std::string number(double ms) {
    return std::to_string(std::lround(ms));
}

std::string gotoLine(int level) {
    return "goto level1 startLevel=" + std::to_string(level) +
           " santa=false fadeDuration=0 lang=en mode=arcade";
}

}  // namespace

std::string trialScript(int level, double touchMs, double holdMs) {
    const std::string at = number(kPitchX) + " " + number(kPitchY);
    return gotoLine(level) + "\nwait " + number(kLevelStartMs + touchMs) + "\ndown " + at +
           "\nwait " + number(holdMs) + "\nup " + at + "\nwait " + number(kSettleMs) + "\ndump\n";
}

namespace {

// Null when the current scene is not a match, so callers must check. The match belongs to the
// scene, so the pointer is fetched anew after each frame.
match::Match* matchOf(platform::Runtime& rt) {
    auto* scene = dynamic_cast<match::MatchScene*>(rt.scenes().current());
    return scene ? &scene->match() : nullptr;
}

/// A level's match in a world of its own, on the caller's thread. Time runs as a script's
/// waits run it: `wait MS` is framesFor(MS) frames from the goto. Its frames and touches run in
/// the arena when the worker has one, like the world's making.
struct World {
    explicit World(std::unique_ptr<Driver> d) : driver(std::move(d)) {}
    platform::Runtime& rt() { return driver->env().runtime(); }
    match::Match* m() { return matchOf(rt()); }
    double sinceStart() { return rt().now() - kLevelStartMs; }
    void frame() {
        const arena::On on;
        rt().frame();
    }
    void touch(TouchEvent::Phase phase) {
        const arena::On on;
        rt().deliverTouch({phase, kPitchX, kPitchY, 0});
    }
    std::unique_ptr<Driver> driver;
};

/// A fresh world's holder: a world in the arena is never taken down, only forgotten with the
/// arena's images.
struct ForgetInArena {
    void operator()(World* w) const {
        if (!arena::available()) delete w;
    }
};
using WorldPtr = std::unique_ptr<World, ForgetInArena>;

// The last state seen of each ball, so a ball judged and gone can be told apart. Of several gone
// in one frame the last in the match's order counts: the last to settle, the one a life goes with
// (never their addresses, which differ from run to run).
struct Watch {
    struct Seen {
        const match::Ball* ball = nullptr;
        bool blocked = false;
        double x = 0;
    };
    std::vector<Seen> seen, now;
    Seen last;
    int gone = 0;  // balls seen once and gone since

    void look(const match::Match& m) {
        now.clear();
        for (const auto& b : m.balls) {
            const auto* img = b->image.get();
            now.push_back({b.get(), b->doNotCountdown, img ? img->x : 0});
        }
        for (const Seen& s : seen) {
            const bool still = std::any_of(now.begin(), now.end(),
                                           [&](const Seen& n) { return n.ball == s.ball; });
            if (still) continue;
            last = s;
            ++gone;
        }
        std::swap(seen, now);
    }

    Outcome lost() const {
        if (last.blocked) return Outcome::Blocked;
        return last.x < 100 ? Outcome::OutOfPlay : Outcome::Miss;
    }
};

// A ball judged without a goal fades for 500 ms before it counts; when it is the level's last,
// a life goes then.
constexpr long kLastFadeFrames = 60;

/// True once the trial's end is certain before it shows: every ball of the level judged and
/// gone, none a goal, and the life they cost the one the trial ends at, well before its end.
bool lossIsCertain(const match::Match& m, const Watch& watch, long frame, long end) {
    const auto& st = m.state;
    return m.goalsScored == 0 && m.lives == 3 && m.balls.empty() &&
           st.numOfBallsThrownIn >= st.numOfBallsInLevel && watch.gone >= st.numOfBallsInLevel &&
           frame + kLastFadeFrames < end;
}

/// One frame of a trial, the `frame`th after the goto, and what ends the trial after it: true
/// with `out` set at the first goal or lost life, or once a lost life is certain.
bool step(World& w, Watch& watch, long frame, long end, Outcome& out) {
    w.frame();
    const match::Match* m = w.m();
    if (!m) {
        out = Outcome::OutOfPlay;
        return true;
    }
    watch.look(*m);
    if (m->goalsScored > 0) {
        out = Outcome::Goal;
        return true;
    }
    if (m->lives < 3 || lossIsCertain(*m, watch, frame, end)) {
        out = watch.lost();
        return true;
    }
    return false;
}

/// Sizes from the worker's asset store, asked with the arena paused: what the store loads and
/// caches for them outlives every world the arena restores.
class StoreOutsideArena : public platform::Measurer {
public:
    explicit StoreOutsideArena(platform::AssetStore& store) : m_store(store) {}
    platform::Size imageSize(const std::string& file) override {
        const arena::Off off;
        return m_store.imageSize(file);
    }
    platform::Size textSize(const std::string& text, const std::string& font, double size,
                            double boxWidth) override {
        const arena::Off off;
        return m_store.textSize(text, font, size, boxWidth);
    }

private:
    platform::AssetStore& m_store;
};

/// Images of a level's untouched run a few frames apart: every trial plays the same frames up
/// to its touch, so it starts from the last image before it. A search tries a few touches far
/// apart; a map plays every frame of touch time, a few dozen runs each.
constexpr long kFramesBetweenImages = 30;
constexpr long kFramesBetweenCellImages = 3;
/// The images a worker keeps, of all levels together; the least recently used level's go first.
constexpr std::size_t kImageBudget = std::size_t{256} << 20;

/// Where workers keep their documents folders: in memory where the system offers it, as every
/// run writes and syncs the options file.
fs::path workshopBase() {
    std::error_code ec;
    fs::path base = "/dev/shm";
    if (!fs::is_directory(base, ec)) base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    return base;
}

constexpr std::string_view kWorkshopPrefix = "kelvarro-prove-";

/// Removes the folders of workers that are gone without removing their own (killed, or the
/// prover stopped with Ctrl-C): a folder is named after its worker's process.
void sweepLeftWorkshops() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(workshopBase(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kWorkshopPrefix, 0) != 0) continue;
        const std::string rest = name.substr(kWorkshopPrefix.size());
        const auto dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos ||
            rest.find_first_not_of("0123456789") != dash)
            continue;
        const long pid = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
        if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code gone;
        fs::remove_all(entry.path(), gone);  // another user's stays theirs
    }
}

/// What a worker keeps from one world to the next: the loaded images and fonts, and one
/// documents folder. Without an arena every run has a world of its own, made after the folder
/// was emptied; with one, each level's untouched run is kept as images a few frames apart, and a
/// trial restores the last before its touch (the world, the program's globals and the folder's
/// files as they were then) and plays on from there.
class Workshop {
public:
    explicit Workshop(platform::HeadlessOptions options) : m_options(std::move(options)) {
        std::random_device rd;
        std::error_code ec;
        const fs::path base = workshopBase();
        const std::string own = std::string(kWorkshopPrefix) + std::to_string(::getpid()) + "-";
        for (int i = 0; i < 100 && m_docs.empty(); ++i) {
            fs::path p = base / (own + std::to_string(rd()));
            if (fs::create_directory(p, ec)) m_docs = p;
        }
        if (m_docs.empty()) throw std::runtime_error("cannot make a documents folder");
        m_options.docsDir = m_docs;
        // The store outside any world, so that no image holds it.
        m_options.assets = platform::HeadlessEnv(m_options).assets();
        m_measurer = std::make_unique<StoreOutsideArena>(*m_options.assets);
        m_options.measurer = m_measurer.get();
        if (arena::available()) m_empty = arena::empty();
    }
    ~Workshop() {
        std::error_code ec;
        fs::remove_all(m_docs, ec);
    }
    Workshop(const Workshop&) = delete;
    Workshop& operator=(const Workshop&) = delete;

    /// Plays the trial as its script does: the waits' frames, the touch and the release between
    /// them. Ends at the first goal or lost life, or as soon as a lost life is certain.
    Outcome play(int level, Trial t, long spacing) {
        const long toTouch = platform::framesFor(kLevelStartMs + t.touchMs);
        const long toRelease = toTouch + platform::framesFor(t.holdMs);
        const long end = toRelease + platform::framesFor(kSettleMs);
        WorldPtr own;
        World* w = nullptr;
        Watch watch;
        long frame = 0;
        if (arena::available() && toTouch >= platform::framesFor(kLevelStartMs)) {
            Chain& chain = chainOf(level);
            const Point* from = reach(chain, toTouch, spacing);
            if (!from) return chain.endOutcome;
            use(*from);
            w = chain.world;
            watch = from->watch;
            frame = from->frame;
        } else {
            own = fresh(level);
            w = own.get();
        }
        Outcome out = Outcome::OutOfPlay;
        for (; frame < end; ++frame) {
            if (frame == toTouch) w->touch(TouchEvent::Phase::Began);
            if (frame == toRelease) w->touch(TouchEvent::Phase::Ended);
            if (step(*w, watch, frame, end, out)) return out;
        }
        return Outcome::OutOfPlay;
    }

    /// A world whose match of `level` has just been asked for, exactly as a script's `goto`
    /// line asks for it, as fresh as the driver's own but for the loaded assets; with an arena,
    /// the world lives there until the next run of this worker.
    WorldPtr fresh(int level) {
        if (arena::available()) {
            m_current = nullptr;
            arena::restore(m_empty);
            syncDocs({});
            const arena::On on;
            return start(level);
        }
        emptyDocs();
        return start(level);
    }

private:
    using Docs = std::vector<std::pair<std::string, std::string>>;  // name, content

    struct Point {
        long frame = 0;  // frames run after the goto
        arena::Image image;
        Watch watch;
        Docs docs;
    };
    struct Chain {
        World* world = nullptr;  // in the arena, where every image of the chain puts it back
        std::map<long, Point> points;  // by frame
        // The untouched run ended at this frame: a trial not touched by then ends alike.
        bool ended = false;
        long endFrame = 0;
        Outcome endOutcome = Outcome::OutOfPlay;
        std::size_t bytes = 0;
        std::uint64_t used = 0;
    };

    WorldPtr start(int level) {
        WorldPtr world(new World(std::make_unique<Driver>(DriverOptions{.env = m_options})));
        std::string error;
        bool quit = false;
        std::ostringstream none;
        if (!world->driver->execute(gotoLine(level), none, error, quit))
            throw std::logic_error("the prover's goto: " + error);
        return world;
    }

    /// The chain of `level`, begun with its image at the level's start when there is none.
    Chain& chainOf(int level) {
        Chain& chain = m_chains[level];
        chain.used = ++m_uses;
        if (chain.world || chain.ended) return chain;
        chain.world = fresh(level).release();  // the arena's, gone with its images
        Watch watch;
        const long first = platform::framesFor(kLevelStartMs);
        for (long frame = 0; frame < first; ++frame) {
            if (step(*chain.world, watch, frame, kNoEnd, chain.endOutcome)) {
                endChain(chain, frame);
                return chain;
            }
        }
        keep(chain, first, watch);
        return chain;
    }

    /// The last image at or before `toTouch`, fewer than `spacing` frames before it: the
    /// untouched run is played on from the last image before it as needed, kept every `spacing`
    /// frames from the level's start, so that the trials around share them. nullptr when the
    /// untouched run ends before the touch (its outcome is the trial's).
    // The untouched run ended at `frame`: every later touch takes its outcome.
    void endChain(Chain& chain, long frame) {
        chain.ended = true;
        chain.endFrame = frame;
        m_current = nullptr;
    }

    const Point* reach(Chain& chain, long toTouch, long spacing) {
        if (chain.ended && toTouch > chain.endFrame) return nullptr;
        const Point* from = &std::prev(chain.points.upper_bound(toTouch))->second;
        if (toTouch - from->frame < spacing) return from;
        const long first = chain.points.begin()->first;
        const long at = toTouch - (toTouch - first) % spacing;
        use(*from);
        Watch watch = from->watch;
        for (long frame = from->frame; frame < at;) {
            if (step(*chain.world, watch, frame, kNoEnd, chain.endOutcome)) {
                endChain(chain, frame);
                return nullptr;  // before `at`, so before the touch
            }
            ++frame;
            if ((frame - first) % spacing == 0) from = &keep(chain, frame, watch);
        }
        return from;
    }

    Point& keep(Chain& chain, long frame, const Watch& watch) {
        Point& p = chain.points[frame];
        p.frame = frame;
        arena::save(p.image);
        p.watch = watch;
        p.docs = readDocs();
        chain.bytes += p.image.bytes();
        m_bytes += p.image.bytes();
        m_current = &p;
        forgetOld(chain);
        return p;
    }

    /// The images of the least recently used levels go while they take more than the budget.
    void forgetOld(const Chain& keepThis) {
        while (m_bytes > kImageBudget) {
            Chain* oldest = nullptr;
            for (auto& [level, chain] : m_chains)
                if (&chain != &keepThis && !chain.points.empty() &&
                    (!oldest || chain.used < oldest->used))
                    oldest = &chain;
            if (!oldest) return;
            m_bytes -= oldest->bytes;
            *oldest = Chain{};
        }
    }

    /// The world, the globals and the folder as they were at `p`.
    void use(const Point& p) {
        if (m_current == &p) {
            m_current = nullptr;  // the run about to play changes it
            return;
        }
        arena::restore(p.image);
        syncDocs(p.docs);
        m_current = nullptr;
    }

    /// The folder's regular files and their contents.
    Docs readDocs() const {
        const arena::Off off;
        Docs docs;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(m_docs, ec)) {
            std::ifstream in(entry.path(), std::ios::binary);
            docs.emplace_back(entry.path().filename().string(),
                              std::string(std::istreambuf_iterator<char>(in), {}));
        }
        std::sort(docs.begin(), docs.end());
        return docs;
    }

    /// The folder's entries as the system sees them: names and inodes, which every write by
    /// the game changes (it writes a new file and renames it over the old).
    std::vector<std::pair<std::string, std::uintmax_t>> listing() const {
        std::vector<std::pair<std::string, std::uintmax_t>> out;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(m_docs, ec)) {
            struct stat st {};
            const bool known = ::lstat(entry.path().c_str(), &st) == 0;
            out.emplace_back(entry.path().filename().string(), known ? st.st_ino : 0);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    /// Makes the folder hold `docs`, unless it still holds them untouched since they were put.
    void emptyDocs() const {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(m_docs, ec)) fs::remove_all(entry, ec);
    }

    void syncDocs(const Docs& docs) {
        const arena::Off off;
        if (m_synced && m_syncedDocs == docs && listing() == m_syncedListing) return;
        emptyDocs();
        for (const auto& [name, content] : docs) {
            std::ofstream out(m_docs / name, std::ios::binary);
            out << content;
        }
        m_synced = true;
        m_syncedDocs = docs;
        m_syncedListing = listing();
    }

    static constexpr long kNoEnd = std::numeric_limits<long>::max();

    platform::HeadlessOptions m_options;
    fs::path m_docs;
    std::unique_ptr<StoreOutsideArena> m_measurer;
    arena::Image m_empty;
    std::map<int, Chain> m_chains;
    std::uint64_t m_uses = 0;
    std::size_t m_bytes = 0;
    const Point* m_current = nullptr;  // the world stands unchanged at this image
    bool m_synced = false;
    Docs m_syncedDocs;
    std::vector<std::pair<std::string, std::uintmax_t>> m_syncedListing;
};

Outcome play(Workshop& shop, int level, Trial t) {
    return shop.play(level, t, kFramesBetweenImages);
}

/// A trial as the frames its script's waits run: the touch's frame after the goto, and the
/// frames it is held. Trials of the same cell play alike.
struct Cell {
    long touch = 0, hold = 0;
    auto operator<=>(const Cell&) const = default;
};

Cell cellOf(Trial t) {
    return {platform::framesFor(kLevelStartMs + t.touchMs), platform::framesFor(t.holdMs)};
}

Trial trialOf(Cell c) {
    return {msOfFrames(c.touch) - kLevelStartMs, msOfFrames(c.hold)};
}

/// The cells one frame either side, in touch time and in hold, that a script can play: no
/// touch before the level's start, no hold below none.
std::vector<Cell> neighbours(Cell c) {
    std::vector<Cell> out;
    const long first = platform::framesFor(kLevelStartMs);
    for (const Cell n : {Cell{c.touch - 1, c.hold}, Cell{c.touch + 1, c.hold},
                         Cell{c.touch, c.hold - 1}, Cell{c.touch, c.hold + 1}}) {
        if (n.touch >= first && n.hold >= 0) out.push_back(n);
    }
    return out;
}

// One untouched run: the times (ms after the level start) at which a ball is within the
// striker's reach, and the time the level's last ball is seen.
struct Reach {
    std::vector<double> times;
    double lastSeen = 0;
};

Reach observe(Workshop& shop, int level) {
    const WorldPtr w = shop.fresh(level);
    Reach r;
    while (w->sinceStart() < 12000) {
        w->frame();
        const match::Match* m = w->m();
        if (!m || m->lives < 3) break;
        for (const auto& b : m->balls) {
            const auto* img = b->image.get();
            if (!img || img->alpha <= 0) continue;
            r.lastSeen = w->sinceStart();
            if (img->x > 80 && img->x < 340 && img->y > 110 && img->y < 480) {
                r.times.push_back(w->sinceStart());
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
    // The observing run counts against the budget too.
    if (out.size() > kMaxRuns - 1) out.resize(kMaxRuns - 1);
    return out;
}

/// What came of one candidate: a goal, and a steady win (one whose neighbours all score too)
/// in the winning cells around it, if a few steps find one.
struct Tried {
    bool goal = false;
    bool steady = false;
    Trial winner;
    int runs = 0;
};

constexpr int kRegionCells = 6;  // winning cells looked at around a win that is not steady

Tried tryCandidate(Workshop& shop, int level, Trial t) {
    Tried r;
    std::map<Cell, bool> scored;
    const auto wins = [&](Cell c) {
        auto [it, fresh] = scored.try_emplace(c, false);
        if (fresh) {
            ++r.runs;
            it->second = play(shop, level, trialOf(c)) == Outcome::Goal;
        }
        return it->second;
    };
    const Cell start = cellOf(t);
    if (!wins(start)) return r;
    r.goal = true;
    r.winner = t;
    // Breadth first through the winning cells, nearest the candidate first.
    std::vector<Cell> queue{start};
    std::set<Cell> queued{start};
    for (std::size_t i = 0; i < queue.size() && i < kRegionCells; ++i) {
        bool steady = true;
        for (const Cell n : neighbours(queue[i])) {
            if (!wins(n)) {
                steady = false;
                continue;
            }
            if (queued.insert(n).second) queue.push_back(n);
        }
        if (steady) {
            r.steady = true;
            // The candidate as it was asked for, when it is the steady cell itself.
            if (i > 0) r.winner = trialOf(queue[i]);
            return r;
        }
    }
    return r;
}

struct LevelResult {
    int level = 0;
    bool won = false;
    bool onEdge = false;  // no winning cell has winning neighbours all round
    Trial winner;
    int runs = 0;
    std::vector<Outcome> grid;  // map mode: columns of touch times, rows of holds, a frame apart
    int columns = 0, rows = 0;
    int step = 1;  // frames from one cell to the next, across and down
};

/// Candidates tried after the first win for a steady one, before the first win is taken.
constexpr std::size_t kLooksPastAnEdge = 150;

/// One level's work, handed out a run at a time. Candidates are tried in order and the first
/// steady win ends the search, so the result does not depend on which thread ran what.
struct LevelJob {
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    LevelResult result;
    bool observing = false, observed = false;
    std::vector<Trial> trials;
    std::vector<Tried> tried;
    std::size_t nextTrial = 0;
    // The lowest of each seen so far; a lower one may still come from a run under way.
    std::size_t firstSteady = kNone, firstGoal = kNone;
    std::size_t nextCell = 0;
    int inFlight = 0;
    bool finished = false;

    /// The candidates a single thread would try: up to the first steady win, and no further
    /// than kLooksPastAnEdge past the first win.
    std::size_t searchEnd() const {
        std::size_t end = std::min(trials.size(), firstSteady == kNone ? kNone : firstSteady + 1);
        if (firstGoal != kNone) end = std::min(end, firstGoal + kLooksPastAnEdge + 1);
        return end;
    }
    bool searchOpen() const { return observed && nextTrial < searchEnd(); }
    bool mapOpen() const { return observed && nextCell < result.grid.size(); }
    bool hasWork() const { return !observing && (!observed || searchOpen() || mapOpen()); }
    bool done() const { return observed && !searchOpen() && !mapOpen() && inFlight == 0; }

    void record(std::size_t index, const Tried& t) {
        tried[index] = t;
        if (t.goal) firstGoal = std::min(firstGoal, index);
        if (t.steady) firstSteady = std::min(firstSteady, index);
    }

    /// The search as one thread would have run it: the first steady win, or else the first
    /// win; the runs are those of the candidates tried up to it.
    void conclude() {
        LevelResult& r = result;
        const std::size_t end = searchEnd();
        r.runs = 1;
        for (std::size_t i = 0; i < end; ++i) r.runs += tried[i].runs;
        // A steady win found past the end came from a run no single thread would have made.
        const std::size_t chosen = firstSteady < end ? firstSteady : firstGoal;
        if (chosen == kNone) return;
        r.won = true;
        r.onEdge = !tried[chosen].steady;
        r.winner = tried[chosen].winner;
    }
};

// The lower six digits must match the legend colours in writeIndex; the top byte is full opacity.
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

constexpr int kCell = 5;  // pixels a cell, the last row and column of them a gap

bool writeMap(const fs::path& dir, const LevelResult& r) {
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
    // Without a map there are no cells, and the division below would be by zero.
    if (r.grid.empty()) return 0;
    const auto goals = std::count(r.grid.begin(), r.grid.end(), Outcome::Goal);
    return static_cast<double>(goals) / static_cast<double>(r.grid.size());
}

/// The longest run of winning cells along one row: the most frames of touch time that score
/// with one hold, and that hold's row.
struct Window {
    int frames = 0, row = 0, column = 0;
};

Window widestWindow(const LevelResult& r) {
    Window best;
    for (int row = 0; row < r.rows; ++row) {
        int run = 0;
        for (int col = 0; col < r.columns; ++col) {
            const bool goal =
                r.grid[static_cast<std::size_t>(row * r.columns + col)] == Outcome::Goal;
            run = goal ? run + 1 : 0;
            if (run > best.frames) best = {run, row, col - run + 1};
        }
    }
    return best;
}

void writeIndex(const fs::path& dir, const std::vector<LevelResult>& results, int step) {
    std::ofstream html(dir / "index.html");
    html << "<!doctype html>\n<meta charset=\"utf-8\">\n<title>Levels</title>\n"
            "<style>body{font:14px sans-serif;background:#1b1b24;color:#eee}"
            "figure{display:inline-block;margin:8px;vertical-align:top}"
            "figure div{max-width:94vw;overflow-x:auto}img{image-rendering:pixelated}"
            "figcaption{max-width:94vw}.k span{padding:0 6px;margin-right:8px}</style>\n"
            "<h1>Levels: touch time across, hold down, "
         << (step == 1 ? std::string("a frame") : std::to_string(step) + " frames") << " ("
         << std::lround(step * platform::kFrameMs)
         << " ms) a cell</h1>\n"
            "<p class=\"k\">"
            "<span style=\"background:#2bb673\">goal</span>"
            "<span style=\"background:#ff9f1c\">miss</span>"
            "<span style=\"background:#e63946\">blocked by the goalie</span>"
            "<span style=\"background:#8a8a8a\">out of play</span></p>\n";
    for (const auto& r : results) {
        char share[32];
        std::snprintf(share, sizeof share, "%.1f", 100 * winShare(r));
        html << "<figure><div><img src=\"level" << r.level << ".png\" alt=\"level " << r.level
             << "\"></div><figcaption>level " << r.level << ": " << share << " % of cells win; ";
        const Window win = widestWindow(r);
        if (win.frames == 0) {
            html << "no winning window";
        } else {
            const int frames = win.frames * r.step;
            html << "widest window " << frames << " frames ("
                 << std::lround(frames * platform::kFrameMs) << " ms) of touch time from "
                 << number(msOfFrames(win.column * r.step)) << " ms, hold "
                 << number(msOfFrames(win.row * r.step)) << " ms";
        }
        html << "</figcaption></figure>\n";
    }
}

std::string line(const LevelResult& r) {
    std::ostringstream s;
    s << "level " << r.level << ": ";
    if (r.won) {
        s << "won, touch " << std::lround(r.winner.touchMs) << " ms, hold "
          << std::lround(r.winner.holdMs) << " ms, " << r.runs << " runs";
        if (r.onEdge) s << ", on an edge";
    } else {
        s << "not won, " << r.runs << " runs";
    }
    return s.str();
}

/// Map cells a worker is sent at once: a cell costs as much as the rest of a run, the messages
/// for it a few percent of that.
constexpr std::size_t kCellsATask = 8;

/// Hands out runs one at a time to the threads: first to the level with the fewest runs under
/// way, so every level starts early and the long searches share the threads at the end.
class Scheduler {
public:
    struct Task {
        LevelJob* job = nullptr;
        enum class Kind { Observe, Candidate, Cell } kind = Kind::Observe;
        std::size_t index = 0;
        std::size_t count = 1;  // map cells from index on
    };

    explicit Scheduler(std::vector<LevelJob>& jobs) : m_jobs(jobs) {}

    /// The next run, or false when every level is done or the work was given up.
    bool next(Task& task) {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!m_failure.empty()) return false;
            LevelJob* pick = nullptr;
            bool open = false;
            for (auto& job : m_jobs) {
                if (!job.finished) open = true;
                if (job.hasWork() && (!pick || job.inFlight < pick->inFlight)) pick = &job;
            }
            if (!open) return false;
            if (pick) {
                ++pick->inFlight;
                task.job = pick;
                if (!pick->observed) {
                    pick->observing = true;
                    task.kind = Task::Kind::Observe;
                } else if (pick->searchOpen()) {
                    task.kind = Task::Kind::Candidate;
                    task.index = pick->nextTrial++;
                } else {
                    task.kind = Task::Kind::Cell;
                    task.index = pick->nextCell;
                    task.count = std::min(kCellsATask, pick->result.grid.size() - task.index);
                    pick->nextCell += task.count;
                }
                return true;
            }
            m_changed.wait(lock);
        }
    }

    /// Files a run's result; true when it finished its level.
    template <class Record> bool finish(const Task& task, Record record) {
        std::lock_guard lock(m_mutex);
        LevelJob& job = *task.job;
        record(job);
        --job.inFlight;
        const bool finishedNow = !job.finished && job.done();
        if (finishedNow) {
            job.conclude();
            job.finished = true;
        }
        m_changed.notify_all();
        return finishedNow;
    }

    /// Gives up the work, for every thread: a run that cannot come back would leave the others
    /// waiting for it.
    void fail(const std::string& why) {
        std::lock_guard lock(m_mutex);
        if (m_failure.empty()) m_failure = why;
        m_changed.notify_all();
    }

    std::string failure() {
        std::lock_guard lock(m_mutex);
        return m_failure;
    }

private:
    std::vector<LevelJob>& m_jobs;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_failure;
};

/// The map's grid of a level: touch times over the level's length and holds up to a full bar,
/// `step` frames apart (every frame by default).
void layOutMap(LevelJob& job, const Reach& reach, int step) {
    const double span = std::max(2000.0, reach.lastSeen + 500);
    job.result.step = step;
    job.result.columns = static_cast<int>((platform::framesFor(span) + step - 1) / step);
    job.result.rows = static_cast<int>(platform::framesFor(kMaxHoldMs) / step) + 1;
    job.result.grid.assign(static_cast<std::size_t>(job.result.columns * job.result.rows),
                           Outcome::OutOfPlay);
}

Trial cellTrial(const LevelResult& r, std::size_t index) {
    const long col = static_cast<long>(index) % r.columns * r.step;
    const long row = static_cast<long>(index) / r.columns * r.step;
    return trialOf({platform::framesFor(kLevelStartMs) + col, row});
}

/// One run handed to a worker process, as bytes on its socket.
struct RunRequest {
    Scheduler::Task::Kind kind = Scheduler::Task::Kind::Observe;
    int level = 0;
    Trial trial;
};

template <class T> std::string bytesOf(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T> T fromBytes(const std::string& bytes, std::size_t at = 0) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (bytes.size() < at + sizeof(T)) throw std::runtime_error("a prover worker's message is cut");
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

/// Address space for a worker's arena: far more than a match takes, reserved, not used.
constexpr std::size_t kArenaBytes = std::size_t{16} << 30;

/// KELVARRO_PROVE_FRESH=1 gives every run a fresh world, to compare with the images' runs.
bool imagesWanted() {
    const char* fresh = std::getenv("KELVARRO_PROVE_FRESH");
    return !fresh || std::string(fresh) != "1";
}

/// What a worker process does: plays each run it is sent, in a workshop of its own.
void serveRuns(Channel& requests, const void* env) {
    const QuietClock quiet;
    if (imagesWanted()) arena::reserve(kArenaBytes);
    Workshop shop(*static_cast<const platform::HeadlessOptions*>(env));
    std::string message;
    while (requests.receive(message)) {
        const auto rq = fromBytes<RunRequest>(message);
        std::string answer;
        switch (rq.kind) {
        case Scheduler::Task::Kind::Observe: {
            const Reach reach = observe(shop, rq.level);
            answer = bytesOf(reach.lastSeen);
            for (const double t : reach.times) answer += bytesOf(t);
            break;
        }
        case Scheduler::Task::Kind::Candidate:
            answer = bytesOf(tryCandidate(shop, rq.level, rq.trial));
            break;
        case Scheduler::Task::Kind::Cell:
            for (std::size_t at = sizeof rq; at < message.size(); at += sizeof(Trial))
                answer += bytesOf(
                    shop.play(rq.level, fromBytes<Trial>(message, at), kFramesBetweenCellImages));
            break;
        }
        if (!requests.send(answer)) return;
    }
}

Reach reachOf(const std::string& answer) {
    Reach r;
    r.lastSeen = fromBytes<double>(answer);
    for (std::size_t at = sizeof(double); at < answer.size(); at += sizeof(double))
        r.times.push_back(fromBytes<double>(answer, at));
    return r;
}

bool writeScript(const fs::path& dir, const LevelResult& r) {
    std::ofstream f(dir / ("level" + std::to_string(r.level) + ".txt"));
    f << "# " << line(r) << "\n" << trialScript(r.level, r.winner.touchMs, r.winner.holdMs);
    return static_cast<bool>(f.flush());
}

}  // namespace

bool parseLevelRange(const std::string& text, int& from, int& to) {
    int a = 0, b = 0;
    char dash = 0, extra = 0;
    // The number of fields tells the forms apart: "7" gives 1 and means 7 to 7, "3-9" gives 3,
    // while "3-" gives 2 and "3-9x" gives 4 and both are refused.
    const int n = std::sscanf(text.c_str(), "%d%c%d%c", &a, &dash, &b, &extra);
    if (n == 1) {
        b = a;
    } else if (n != 3 || dash != '-') {
        return false;
    }
    // `from` and `to` are set only after this check, so a refused range leaves them unchanged.
    if (a < 1 || b > 65 || a > b) return false;
    from = a;
    to = b;
    return true;
}

int proveLevels(const ProveOptions& options, std::ostream& out, std::ostream& progress,
                bool progressIsTerminal) {
    const int total = options.to - options.from + 1;
    unsigned threads = options.threads ? options.threads : std::thread::hardware_concurrency();
    threads = std::max(threads, 1u);
    const bool map = !options.mapDir.empty();
    if (map) fs::create_directories(options.mapDir);
    if (!options.scriptDir.empty()) fs::create_directories(options.scriptDir);

    std::vector<LevelJob> jobs(static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i)
        jobs[static_cast<std::size_t>(i)].result.level = options.from + i;
    Scheduler scheduler(jobs);
    std::atomic<int> done{0};
    std::mutex progressMutex;
    const auto started = std::chrono::steady_clock::now();
    sweepLeftWorkshops();
    // The workers first, while this is the program's only thread.
    std::vector<std::unique_ptr<WorkerProcess>> processes;
    try {
        processes = WorkerProcess::start(threads, serveRuns, &options.env);
    } catch (const std::exception& e) {
        progress << "kelvarro-sim: " << e.what() << "\n";
        return 1;
    }
    auto work = [&](WorkerProcess& process) {
        Scheduler::Task task;
        while (scheduler.next(task)) {
            const int level = task.job->result.level;
            RunRequest rq{.kind = task.kind, .level = level};
            if (task.kind == Scheduler::Task::Kind::Candidate)
                rq.trial = task.job->trials[task.index];
            std::string request = bytesOf(rq);
            for (std::size_t i = 0; task.kind == Scheduler::Task::Kind::Cell && i < task.count; ++i)
                request += bytesOf(cellTrial(task.job->result, task.index + i));
            const std::string answer = process.ask(request);
            bool finished = false;
            switch (task.kind) {
            case Scheduler::Task::Kind::Observe: {
                const Reach reach = reachOf(answer);
                finished = scheduler.finish(task, [&](LevelJob& job) {
                    job.trials = candidates(reach);
                    job.tried.resize(job.trials.size());
                    if (map) layOutMap(job, reach, options.mapStep);
                    job.observed = true;
                    job.observing = false;
                });
                break;
            }
            case Scheduler::Task::Kind::Candidate: {
                const auto t = fromBytes<Tried>(answer);
                finished =
                    scheduler.finish(task, [&](LevelJob& job) { job.record(task.index, t); });
                break;
            }
            case Scheduler::Task::Kind::Cell: {
                std::vector<Outcome> outcomes;
                for (std::size_t i = 0; i < task.count; ++i)
                    outcomes.push_back(fromBytes<Outcome>(answer, i * sizeof(Outcome)));
                finished = scheduler.finish(task, [&](LevelJob& job) {
                    std::copy(outcomes.begin(), outcomes.end(),
                              job.result.grid.begin() + static_cast<std::ptrdiff_t>(task.index));
                });
                break;
            }
            }
            if (!finished) continue;
            const int count = ++done;
            if (!progressIsTerminal) continue;
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            const double left = elapsed / count * (total - count);
            std::lock_guard lock(progressMutex);
            progress << "\rlevels done " << count << "/" << total << ", about " << std::lround(left)
                     << " s left   " << std::flush;
        }
    };
    auto worker = [&](WorkerProcess& process) {
        try {
            work(process);
        } catch (const std::exception& e) {
            // A worker gone, or its answer cut: the run it had will not come back.
            scheduler.fail(e.what());
        }
    };
    std::vector<std::thread> pool;
    for (const auto& process : processes) pool.emplace_back(worker, std::ref(*process));
    for (auto& t : pool) t.join();
    if (progressIsTerminal) progress << "\n";
    if (const std::string failure = scheduler.failure(); !failure.empty()) {
        progress << "kelvarro-sim: " << failure << "\n";
        return 1;
    }

    int won = 0;
    std::vector<LevelResult> results;
    for (auto& job : jobs) {
        const LevelResult& r = job.result;
        out << line(r) << "\n";
        if (r.won) ++won;
        if (map && !writeMap(options.mapDir, r)) {
            progress << "kelvarro-sim: cannot write the map of level " << r.level << "\n";
        }
        if (r.won && !options.scriptDir.empty() && !writeScript(options.scriptDir, r)) {
            progress << "kelvarro-sim: cannot write the script of level " << r.level << "\n";
        }
        results.push_back(r);
    }
    if (map) writeIndex(options.mapDir, results, options.mapStep);
    out << "levels won: " << won << "/" << total << "\n" << std::flush;
    return won == total ? 0 : 1;
}

}  // namespace sim
