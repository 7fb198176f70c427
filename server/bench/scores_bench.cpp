// The service's own costs with a million players, without HTTP: an own-rank request from query
// to answer, the index lookup alone (and at 10 thousand to 10 million players, with its size and
// build time), a durable upload, and the SQL count a rank would cost without the index.
#include "build_settings.h"
#include "online/score_requests.h"
#include "score_service.h"
#include "seed.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

using namespace scores;

constexpr std::int64_t players = 1'000'000;

struct World {
    std::filesystem::path dir;
    RankIndex index;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<ScoreService> service;

    World() {
        const char* tmp = std::getenv("TMPDIR");
        dir = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
              ("kelvarro-scores-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        storage = openStorage((dir / "scores.sqlite").string(), index);
        bench::seedPlayers(*storage, players);
        index.load([&](const auto& take) { storage->loadAll(take); });
        service = std::make_unique<ScoreService>(*storage, index,
                                                 ServiceConfig{.salt = settings::requestSalt});
    }
    ~World() {
        service.reset();
        storage.reset();
        std::filesystem::remove_all(dir);
    }
};

// Built on the first call and then shared, so the million players are seeded once per process.
// Uploads made by one benchmark stay in the store for those that run after it.
World& world() {
    static World w;
    return w;
}

// The fixed seed repeats the same draw on each call, so a shorter list is the start of a longer
// one. Both bounds are included, matching the seeded players 1 to 1 000 000, and a player may come
// up more than once.
std::vector<std::int64_t> randomPlayers(std::size_t n) {
    std::mt19937_64 draw(7);
    std::uniform_int_distribution<std::int64_t> any(1, players);
    std::vector<std::int64_t> out(n);
    for (auto& i : out) i = any(draw);
    return out;
}

void BM_OwnRankRequest(benchmark::State& state) {
    World& w = world();
    std::vector<std::string> queries;
    // The requests are made and signed before the timed loop, which leaves only the handling in
    // the measurement. The loop goes round the 4096 queries as often as it needs.
    for (auto i : randomPlayers(4096))
        queries.push_back(online::ownRank(bench::playerName(i)).query);
    std::size_t n = 0;
    for (auto _ : state) {
        Answer a = w.service->handle("/grabrank.php", queries[n++ % queries.size()]);
        benchmark::DoNotOptimize(a.body.data());
    }
}
BENCHMARK(BM_OwnRankRequest);

void BM_IndexLookup(benchmark::State& state) {
    World& w = world();
    std::vector<std::string> names;
    for (auto i : randomPlayers(4096)) names.push_back(bench::playerName(i));
    std::size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(w.index.find(names[n++ % names.size()]));
}
BENCHMARK(BM_IndexLookup);

void BM_PageRequest(benchmark::State& state) {
    World& w = world();
    std::vector<std::string> queries;
    // The drawn numbers go straight to rankPage instead of becoming names, so the pages asked for
    // are spread over the whole ranking.
    for (auto i : randomPlayers(1024)) queries.push_back(online::rankPage(i).query);
    std::size_t n = 0;
    for (auto _ : state) {
        Answer a = w.service->handle("/sourroundingranks.php", queries[n++ % queries.size()]);
        benchmark::DoNotOptimize(a.body.data());
    }
}
BENCHMARK(BM_PageRequest);

// The index alone at 10 thousand to 10 million players, built as start-up builds it (one scan,
// one sort): a name's rank should cost about the same at every size. One index at a time is
// kept, so the largest needs about a gigabyte.
struct Sized {
    std::int64_t players = 0;
    std::unique_ptr<RankIndex> index;
    double loadSeconds = 0;
    double rssBytes = 0;  // what the process grew by
};

double residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

Sized& sized(std::int64_t players) {
    static Sized s;
    if (s.players == players) return s;
    s.index.reset();
    double before = residentBytes();
    s.players = players;
    s.index = std::make_unique<RankIndex>();
    auto start = std::chrono::steady_clock::now();
    s.index->load([&](const auto& take) {
        PlayerState p;
        for (std::int64_t i = 1; i <= players; ++i) {
            p.id = i;
            p.name = bench::playerName(i);
            p.best = bench::playerScore(i);
            p.level = 1 + p.best % 65;
            p.version = 2;
            take(p);
        }
    });
    s.loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s.rssBytes = residentBytes() - before;
    return s;
}

void sizeCounters(benchmark::State& state, const Sized& s) {
    auto n = static_cast<double>(s.players);
    state.counters["players"] = n;
    state.counters["index_B_per_player"] = static_cast<double>(s.index->memoryBytes()) / n;
    state.counters["rss_B_per_player"] = s.rssBytes / n;
    state.counters["load_s"] = s.loadSeconds;
}

void BM_IndexLookupAtSize(benchmark::State& state) {
    Sized& s = sized(state.range(0));
    std::mt19937_64 draw(7);
    std::uniform_int_distribution<std::int64_t> any(1, s.players);
    // A million names drawn: at the larger sizes their buckets are more than the last-level
    // cache holds, so a lookup meets memory as one of a stream of real players would.
    constexpr std::size_t drawn = std::size_t{1} << 20;
    std::vector<std::string> names;
    for (std::size_t n = 0; n < drawn; ++n) names.push_back(bench::playerName(any(draw)));
    std::size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(s.index->find(names[n++ & (drawn - 1)]));
    sizeCounters(state, s);
}
BENCHMARK(BM_IndexLookupAtSize)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Arg(10'000'000);

// A page of the ranking at a random place, at the same sizes.
void BM_IndexPageAtSize(benchmark::State& state) {
    Sized& s = sized(state.range(0));
    std::mt19937_64 draw(9);
    std::uniform_int_distribution<std::int64_t> any(1, s.players - 12);
    std::vector<std::int64_t> from(4096);
    for (auto& f : from) f = any(draw);
    std::size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(s.index->rows(from[n++ & 4095], 12));
}
BENCHMARK(BM_IndexPageAtSize)->Arg(10'000)->Arg(1'000'000)->Arg(10'000'000);

// An upload's change to the index (the player moves up), at the same sizes.
void BM_IndexUploadAtSize(benchmark::State& state) {
    Sized& s = sized(state.range(0));
    std::mt19937_64 draw(5);
    std::uniform_int_distribution<std::int64_t> any(1, s.players);
    static std::int64_t version = 1'000'000;  // on from the last run: older ones are refused
    for (auto _ : state) {
        std::int64_t i = any(draw);
        s.index->apply({.id = i,
                        .name = bench::playerName(i),
                        .best = bench::playerScore(i) + version % 1000,
                        .level = 9,
                        .version = ++version});
    }
}
BENCHMARK(BM_IndexUploadAtSize)->Arg(10'000)->Arg(1'000'000)->Arg(10'000'000);

// A rename's change to the index (the player's old name freed, the new one listed, the score
// kept), at the same sizes: P0000042 becomes R0000042, and P0000042 again the next time.
void BM_IndexRenameAtSize(benchmark::State& state) {
    Sized& s = sized(state.range(0));
    std::mt19937_64 draw(3);
    std::uniform_int_distribution<std::int64_t> any(1, s.players);
    std::unordered_set<std::int64_t> chosen;
    while (chosen.size() < std::min<std::size_t>(65536, static_cast<std::size_t>(s.players) / 2))
        chosen.insert(any(draw));
    struct Renamed {
        std::int64_t id;
        std::string name;  // as the index holds it
        std::int64_t best;
    };
    std::vector<Renamed> who;
    for (std::int64_t i : chosen) {
        std::string name = bench::playerName(i);
        auto held = s.index->find(name);
        if (!held) held = s.index->find(name.replace(0, 1, "R"));  // a run before left it so
        // The score as the index holds it (an upload benchmark may have raised it): kept.
        who.push_back({i, name, held->best});
    }
    static std::int64_t version = 2'000'000'000;  // on from the last run, as above
    std::size_t n = 0;
    for (auto _ : state) {
        Renamed& r = who[n++ % who.size()];
        r.name[0] = r.name[0] == 'P' ? 'R' : 'P';
        s.index->apply(
            {.id = r.id, .name = r.name, .best = r.best, .level = 9, .version = ++version});
    }
}
BENCHMARK(BM_IndexRenameAtSize)->Arg(10'000)->Arg(1'000'000)->Arg(10'000'000);

// Each upload is committed with a synced write-ahead log before it answers; the counters give
// the median and the 99th percentile of single uploads.
void BM_DurableUpload(benchmark::State& state) {
    World& w = world();
    auto who = randomPlayers(100000);
    std::vector<double> micros;
    std::size_t n = 0;
    for (auto _ : state) {
        std::int64_t i = who[n % who.size()];
        const long long score = bench::playerScore(i) + static_cast<long long>(n);
        online::UploadFields f{.username = bench::playerName(i),
                               .password = settings::defaultPassword,
                               .score = score,
                               .level = 10,
                               .goalsShot = std::max<long long>(9, bench::goalsFor(score)),
                               .levelsCompleted = 9,
                               .playerSkin = "austria"};
        auto query = online::scoreUpload(f).query;
        auto start = std::chrono::steady_clock::now();
        Answer a = w.service->handle("/addscore.php", query);
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        benchmark::DoNotOptimize(a.body.data());
        ++n;
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
BENCHMARK(BM_DurableUpload)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// What a rank costs as a query: COUNT(*) over an index on the score, at the median score.
void BM_CountQueryForComparison(benchmark::State& state) {
    // The library may call this function several times while it settles on an iteration count; the
    // static keeps the table from being filled again each time.
    static sqlite3* db = [] {
        sqlite3* d = nullptr;
        sqlite3_open(":memory:", &d);
        sqlite3_exec(d, "CREATE TABLE p (id INTEGER PRIMARY KEY, best INTEGER)", nullptr, nullptr,
                     nullptr);
        // One transaction around the inserts spares a commit per row, and the index is created
        // after them so that it is built once from the full table.
        sqlite3_exec(d, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(d, "INSERT INTO p (best) VALUES (?)", -1, &insert, nullptr);
        for (std::int64_t i = 1; i <= players; ++i) {
            sqlite3_bind_int64(insert, 1, bench::playerScore(i));
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(d, "COMMIT; CREATE INDEX p_best ON p (best)", nullptr, nullptr, nullptr);
        return d;
    }();
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM p WHERE best > ?", -1, &count, nullptr);
    for (auto _ : state) {
        // Seeded scores are spread evenly from 1 to 10 000 000, so about half the rows lie above
        // this bound and each count walks some 500 000 index entries.
        sqlite3_bind_int64(count, 1, 5'000'000);
        sqlite3_step(count);
        benchmark::DoNotOptimize(sqlite3_column_int64(count, 0));
        // A statement that has been stepped must be reset before a value can be bound to it again
        // in the next round.
        sqlite3_reset(count);
    }
    sqlite3_finalize(count);
}
BENCHMARK(BM_CountQueryForComparison)->Unit(benchmark::kMillisecond);

}  // namespace
