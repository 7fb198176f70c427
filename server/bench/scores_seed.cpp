// kelvarro-scores-seed: fills a store with benchmark players and writes the request lists the
// load tools replay (wrk for the service, redis-cli for Redis).
//   kelvarro-scores-seed --db PATH|URL --players N --out DIR
#include "build_settings.h"
#include "online/score_requests.h"
#include "seed.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

int main(int argc, char** argv) {
    std::string db, out;
    long long players = 1'000'000;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "--db") db = argv[i + 1];
        if (flag == "--players") players = std::stoll(argv[i + 1]);
        if (flag == "--out") out = argv[i + 1];
    }
    if (db.empty() || out.empty() || players < 1) {
        std::fprintf(stderr, "usage: kelvarro-scores-seed --db PATH|URL --players N --out DIR\n");
        return 2;
    }
    // Checked before the seeding, which takes a while: a missing or read-only folder must not
    // end in a success with no request lists.
    std::error_code ec;
    if (!std::filesystem::is_directory(out, ec)) {
        std::fprintf(stderr, "kelvarro-scores-seed: --out %s is not a folder\n", out.c_str());
        return 1;
    }
    auto fail = [&](const std::string& file) {
        std::fprintf(stderr, "kelvarro-scores-seed: cannot write %s/%s\n", out.c_str(),
                     file.c_str());
        return 1;
    };
    for (const char* file : {"grabrank.txt", "addscore.txt", "redis.txt"}) {
        if (!std::ofstream(out + "/" + file)) return fail(file);
    }
    using namespace scores;
    bool postgres = db.rfind("postgres", 0) == 0;
    {
        RankIndex index;
        auto storage = openStorage(db, index);  // creates the table
        // A million statements one at a time would take minutes on PostgreSQL: the script
        // loads this file with COPY instead.
        if (!postgres) bench::seedPlayers(*storage, players);
        storage->close();
    }
    if (postgres) {
        StoredPassword password = storePassword(settings::defaultPassword);
        std::ofstream copy(out + "/players.tsv");
        for (long long i = 1; i <= players; ++i) {
            long long best = bench::playerScore(i);
            long long level = 1 + best % 65;
            copy << bench::playerName(i) << '\t' << password.salt << '\t' << password.hash << '\t'
                 << best << '\t' << level << '\t'
                 << std::max<long long>(level - 1, bench::goalsFor(best)) << '\t' << level - 1
                 << "\t1\t2\n";
        }
        if (!copy.flush()) return fail("players.tsv");
    }

    std::mt19937_64 draw(42);
    std::uniform_int_distribution<long long> anyPlayer(1, players);
    // Own-rank requests for random players, exactly as the game signs them.
    std::ofstream ranks(out + "/grabrank.txt");
    for (int n = 0; n < 20000; ++n) {
        ranks << "/" << online::ownRank(bench::playerName(anyPlayer(draw))).url("") << "\n";
    }
    // Uploads of random players, half of them beating their best.
    std::ofstream uploads(out + "/addscore.txt");
    for (int n = 0; n < 20000; ++n) {
        long long i = anyPlayer(draw);
        long long score = std::max<long long>(0, bench::playerScore(i) + (n % 2 ? 1000 + n : -1));
        online::UploadFields f{.username = bench::playerName(i),
                               .deviceId = "bench",
                               .password = settings::defaultPassword,
                               .score = score,
                               .level = 10,
                               .goalsShot = std::max<long long>(9, bench::goalsFor(score)),
                               .levelsCompleted = 9,
                               .playerSkin = "austria",
                               .appVersion = "2.4.3",
                               .architecture = "x86_64",
                               .model = "bench",
                               .platformName = "Linux"};
        uploads << "/" << online::scoreUpload(f).url("") << "\n";
    }
    // The same players as a sorted set, in Redis's protocol for redis-cli --pipe.
    std::ofstream redis(out + "/redis.txt", std::ios::binary);
    for (long long i = 1; i <= players; ++i) {
        char member[32];
        std::snprintf(member, sizeof member, "p:%012lld", i);  // redis-benchmark's __rand_int__
        std::string score = std::to_string(bench::playerScore(i));
        redis << "*4\r\n$4\r\nZADD\r\n$5\r\nboard\r\n$" << score.size() << "\r\n"
              << score << "\r\n$" << std::strlen(member) << "\r\n"
              << member << "\r\n";
    }
    using Written = std::pair<const char*, std::ofstream*>;
    for (auto [file, stream] : {Written{"grabrank.txt", &ranks}, Written{"addscore.txt", &uploads},
                                Written{"redis.txt", &redis}}) {
        if (!stream->flush()) return fail(file);
    }
    std::fprintf(stderr, "seeded %lld players into %s; request lists in %s\n", players, db.c_str(),
                 out.c_str());
    return 0;
}
