// The kelvarro-scores program itself on a loopback port: what the game sees over HTTP, the log,
// the limit, stopping and crashing.
#include "core/options.h"
#include "game_client.h"
#include "pg_cluster.h"
#include "protocol.h"
#include "service_process.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <sqlite3.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace process_test {

using namespace scores::testing;

namespace {

class ScoresProcess : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("kelvarro-scores-process-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        db_ = (dir_ / "data" / "scores.sqlite").string();  // the directory is made at start
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::unique_ptr<ServiceProcess> start(std::vector<std::string> extra = {}) {
        std::vector<std::string> flags{"--db", db_};
        flags.insert(flags.end(), extra.begin(), extra.end());
        return std::make_unique<ServiceProcess>(flags);
    }

    std::filesystem::path dir_;
    std::string db_;
};

online::UploadFields match(const std::string& name, long long score, long long level) {
    return uploadFields({.name = name, .score = score, .level = level});
}

std::vector<online::RankingRow> rows(std::initializer_list<online::RankingRow> r) {
    return r;
}

// What the game goes through, through its own client; `other` may be a second service process
// on the same database.
void playTheProtocol(GameClient& game, GameClient& other) {
    using online::NameChangeAnswer;
    EXPECT_EQ(game.changeName("*none", "Jo Doe"), NameChangeAnswer::Registered);
    EXPECT_EQ(game.upload(match("Rival", 900, 9)), 1);
    EXPECT_EQ(game.upload(match("Jo Doe", 400, 4)), 2);    // a first upload answers a rank
    EXPECT_EQ(other.upload(match("Jo Doe", 950, 12)), 1);  // a better score moves it up
    EXPECT_EQ(game.ownRank("Jo Doe"), 1);
    EXPECT_EQ(other.ownRank("Rival"), 2);
    auto both = rows({{1, "Jo Doe", "950", "12"}, {2, "Rival", "900", "9"}});
    EXPECT_EQ(game.topList(), both);
    EXPECT_EQ(other.rankPage(1), both);
    EXPECT_EQ(game.changeName("Jo Doe", "Jo"), NameChangeAnswer::Registered);
    EXPECT_EQ(other.changeName("Rival", "Jo"), NameChangeAnswer::Taken);
    EXPECT_EQ(other.ownRank("Jo"), 1);
    EXPECT_EQ(game.ownRank("Jo Doe"), std::nullopt);  // the old name is free again

    // A bad signature is refused with an error body, never a rank.
    auto forged = online::scoreUpload(match("Jo", 99999, 50));
    forged.query = forged.query.substr(0, forged.query.rfind("&hash=")) + "&hash=" + sign("Jo1");
    auto refused = game.send(forged);
    EXPECT_EQ(refused.kind, online::ScoreAnswer::Kind::Body);
    EXPECT_EQ(refused.body, "error: bad signature");
    EXPECT_EQ(online::readWholeNumber(refused.body), std::nullopt);
    EXPECT_EQ(other.ownRank("Jo"), 1);
    EXPECT_EQ(game.topList()[0], (online::RankingRow{1, "Jo", "950", "12"}));

    auto version = game.send(online::versionCheck(false));
    EXPECT_EQ(version.body, "242");
}

TEST_F(ScoresProcess, AnswersTheGameOverHttp) {
    auto service = start();
    {
        GameClient game(service->port());  // gone before the stop: no idle connection to wait for
        playTheProtocol(game, game);
    }

    auto answer = httpGet(service->port(), "topscores.php");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.allowOrigin, "*");
    EXPECT_EQ(httpGet(service->port(), "nothing.php").body, "error: not found");

    // One line a request, never the password or the signature.
    ASSERT_EQ(service->stop(SIGTERM), 0);
    std::string log = service->log();
    EXPECT_NE(log.find("GET /addscore.php 200"), std::string::npos) << log;
    EXPECT_NE(log.find("Jo Doe"), std::string::npos);
    EXPECT_EQ(log.find(password), std::string::npos) << log;
    EXPECT_EQ(log.find(sign("Jo Doe950")), std::string::npos) << log;
    EXPECT_EQ(log.find(sign("Jo Doe400")), std::string::npos) << log;
    EXPECT_EQ(log.find("hash"), std::string::npos) << log;
}

// Two new installs, each with the password its options record drew: one player can neither
// rename the other away nor upload under his name, and the owner still can.
TEST_F(ScoresProcess, OneInstallCannotRenameOrUploadAsAnother) {
    using online::NameChangeAnswer;
    auto service = start();
    GameClient game(service->port());
    const std::string victim = core::defaultOptions().getString("password");
    const std::string mallory = core::defaultOptions().getString("password");
    ASSERT_NE(victim, mallory);
    auto upload = [](const char* name, long long score, const std::string& pw) {
        return online::scoreUpload(uploadFields({.name = name, .score = score, .password = pw}));
    };

    ASSERT_EQ(game.changeName("*none", "Victim", victim), NameChangeAnswer::Registered);
    ASSERT_EQ(game.send(upload("Victim", 800, victim)).body, "1");
    ASSERT_EQ(game.changeName("*none", "Mallory", mallory), NameChangeAnswer::Registered);

    EXPECT_EQ(game.send(online::nameChange("Victim", "Mallory 2", mallory)).body,
              "error: wrong password");
    EXPECT_EQ(game.send(upload("Victim", 900, mallory)).body, "error: wrong password");
    // The shared password of older installs opens nothing either.
    EXPECT_EQ(game.send(online::nameChange("Victim", "Mallory 2", password)).body,
              "error: wrong password");
    EXPECT_EQ(game.topList(), (std::vector<online::RankingRow>{{1, "Victim", "800", "1"}}));
    EXPECT_EQ(game.ownRank("Mallory 2"), std::nullopt);

    EXPECT_EQ(game.changeName("Victim", "Victor", victim), NameChangeAnswer::Registered);
    EXPECT_EQ(game.send(upload("Victor", 950, victim)).body, "1");
}

TEST_F(ScoresProcess, AnAnsweredUploadSurvivesAKillRightAfter) {
    auto service = start();
    ASSERT_EQ(httpGet(service->port(), uploadTarget({.name = "Keeper", .score = 10})).body, "1");
    ASSERT_EQ(httpGet(service->port(), uploadTarget({.name = "Kept", .score = 20})).body, "1");
    EXPECT_EQ(service->stop(SIGKILL), 128 + SIGKILL);

    service = start();
    EXPECT_EQ(httpGet(service->port(), grabRankTarget("Keeper")).body, "2");
    EXPECT_EQ(httpGet(service->port(), grabRankTarget("Kept")).body, "1");
    // SIGTERM closes the file cleanly: the write-ahead log is folded back in and removed.
    EXPECT_EQ(service->stop(SIGTERM), 0);
    EXPECT_TRUE(std::filesystem::exists(db_));
    EXPECT_FALSE(std::filesystem::exists(db_ + "-wal"));
}

// Uploads from 12 connections at once to the service, until it is killed 400 ms in: the best
// answered score of each player.
std::map<std::string, long long> uploadUntilKilled(ServiceProcess& service) {
    const int port = service.port();
    std::atomic<bool> stop{false};
    std::mutex ackedMutex;
    std::map<std::string, long long> acked;
    int answered = 0;
    std::vector<std::thread> clients;
    for (int t = 0; t < 12; ++t) {
        clients.emplace_back([&, t] {
            for (long long n = 1; !stop; ++n) {
                std::string name = "Load" + std::to_string(t) + "x" + std::to_string(n % 4);
                auto answer = httpGet(port, uploadTarget({.name = name, .score = 10 * n}));
                if (answer.status == 200 && !answer.body.empty() &&
                    answer.body.find_first_not_of("0123456789") == std::string::npos) {
                    std::lock_guard lock(ackedMutex);
                    acked[name] = std::max(acked[name], 10 * n);
                    ++answered;
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(service.stop(SIGKILL), 128 + SIGKILL);
    stop = true;
    for (auto& c : clients) c.join();
    EXPECT_GE(answered, 50);  // enough under way for commits to be shared
    return acked;
}

// Uploads from many connections at once share commits; a kill in the middle of them loses
// none that was answered.
TEST_F(ScoresProcess, EveryAnsweredUploadSurvivesAKillUnderLoad) {
    auto service = start({"--limit", "0"});
    auto acked = uploadUntilKilled(*service);
    ASSERT_FALSE(acked.empty());

    service = start();
    for (const auto& [name, score] : acked) {
        std::string rank = httpGet(service->port(), grabRankTarget(name)).body;
        EXPECT_EQ(rank.find_first_not_of("0123456789"), std::string::npos) << name << ": " << rank;
    }
    ASSERT_EQ(service->stop(SIGTERM), 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT best FROM players WHERE name = ?", -1, &st, nullptr);
    for (const auto& [name, score] : acked) {
        sqlite3_reset(st);
        sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW) << name;
        EXPECT_GE(sqlite3_column_int64(st, 0), score) << name;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST_F(ScoresProcess, AStopFinishesTheRequestUnderWay) {
    auto service = start();
    int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(service->port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    auto sendText = [&](const std::string& text) {
        ASSERT_EQ(::send(sock, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    };
    // Half a request is under way when the stop arrives; the rest comes after it.
    sendText("GET /" + uploadTarget({.name = "Late", .score = 77}) + " HTTP/1.1\r\nHost: x\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::thread stopper([&] { EXPECT_EQ(service->stop(SIGTERM), 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sendText("Connection: close\r\n\r\n");
    std::string reply;
    char buffer[1024];
    for (ssize_t n; (n = ::recv(sock, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, n);
    ::close(sock);
    stopper.join();
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    EXPECT_EQ(reply.substr(reply.size() - 5), "\r\n\r\n1") << reply;
    // The answered upload was stored before the storage closed.
    service = start();
    EXPECT_EQ(httpGet(service->port(), grabRankTarget("Late")).body, "1");
}

TEST_F(ScoresProcess, OneFileServesOneProcess) {
    auto service = start();
    // A second service on the same file would rank from a stale index: it refuses to start.
    EXPECT_THROW(start(), std::runtime_error);
    EXPECT_EQ(httpGet(service->port(), uploadTarget({.name = "Solo", .score = 1})).body, "1");
}

TEST_F(ScoresProcess, APortTakenIsRefusedNotShared) {
    auto first = start();
    const std::string port = std::to_string(first->port());
    const std::filesystem::path other = dir_ / "other.sqlite";
    EXPECT_THROW(ServiceProcess({"--db", other.string(), "--port", port}), std::runtime_error);
    EXPECT_EQ(httpGet(first->port(), uploadTarget({.name = "Solo", .score = 1})).body, "1");
}

TEST_F(ScoresProcess, LimitsRequestsPerAddress) {
    auto service = start({"--limit", "5"});
    for (int i = 0; i < 5; ++i) EXPECT_EQ(httpGet(service->port(), "topscores.php").status, 200);
    auto refused = httpGet(service->port(), "topscores.php");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body, "error: too many requests");
}

TEST_F(ScoresProcess, HelpListsEveryFlag) {
    std::string out;
    FILE* p = ::popen((std::string(KELVARRO_SCORES_BINARY) + " --help").c_str(), "r");
    ASSERT_TRUE(p);
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    EXPECT_EQ(::pclose(p), 0);
    for (const char* flag :
         {"--bind", "--port", "--db", "--salt", "--version-android", "--version-ios", "--limit",
          "--threads", "--io-threads", "--per-address", "--header-deadline", "--request-deadline",
          "--quiet", "--help"}) {
        EXPECT_NE(out.find(flag), std::string::npos) << flag;
    }
    EXPECT_NE(out.find("(default 8642)"), std::string::npos) << out;
    EXPECT_THROW(ServiceProcess({"--port", "http"}), std::runtime_error);
}

#ifdef KELVARRO_SIM_BINARY
std::string runCommand(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    ::pclose(p);
    return out;
}

long long queryNumber(const std::string& url, const std::string& key) {
    auto at = url.find("&" + key + "=");
    return at == std::string::npos ? -1 : std::stoll(url.substr(at + key.size() + 2));
}

// Matches played in the game's driver, uploaded by its game-over overlay: the level prover's
// wins replayed from their level, and matches of steady kicking. None may be refused.
TEST_F(ScoresProcess, EveryMatchPlayedInTheGameIsRanked) {
    auto service = start();
    struct Played {
        std::string name, script;
        bool proverWin = false;
    };
    const std::string begin =
        "goto level1 mode=arcade santa=false fadeDuration=0 lang=en startLevel=";
    std::vector<Played> matches;
    std::istringstream proved(runCommand(std::string(KELVARRO_SIM_BINARY) +
                                         " --prove-levels 1-6 --threads 2 2>/dev/null"));
    for (std::string line; std::getline(proved, line);) {
        int level = 0, touch = 0, hold = 0;
        if (std::sscanf(line.c_str(), "level %d: won, touch %d ms, hold %d ms", &level, &touch,
                        &hold) != 3) {
            continue;
        }
        std::string script = begin + std::to_string(level) + "\nwait " +
                             std::to_string(1000 + touch) + "\ndown 480 300\n";
        if (hold > 0) script += "wait " + std::to_string(hold) + "\n";
        matches.push_back({"Prover" + std::to_string(level), script + "up 480 300\n", true});
    }
    ASSERT_GE(matches.size(), 3u);
    // Kicks at changing moments and strengths until the lives are gone: some levels never end
    // untouched (a ball waiting on a pin).
    std::string kicks;
    for (int kick = 0; kick < 200; ++kick) {
        kicks += "wait " + std::to_string(300 + 37 * (kick % 11)) + "\ndown 480 300\nwait " +
                 std::to_string(50 * (kick % 10) + 17) + "\nup 480 300\n";
    }
    for (int start : {1, 12, 60}) {
        matches.push_back({"Kicker" + std::to_string(start), begin + std::to_string(start) + "\n"});
    }
    long long bestRun = 0;
    for (const auto& m : matches) {
        std::filesystem::path docs = dir_ / m.name;
        std::filesystem::create_directories(docs);
        std::ofstream(docs / "options.kelvarro")
            << "username=" << m.name << ",password=" << password
            << ",lastSavedWorldRank=-1,uploads=0,coins=0,maxLevel=1,language=en,fxOn=true,"
               "playerSkin=brazil,";
        std::ofstream(docs / "script") << m.script << kicks << "wait 60000\ndump\nquit\n";
        std::string out = runCommand(std::string(KELVARRO_SIM_BINARY) + " --docs '" +
                                     docs.string() + "' --service " + service->base() + " <'" +
                                     (docs / "script").string() + "' 2>&1");
        auto at = out.find("addscore.php?");
        ASSERT_NE(at, std::string::npos) << m.name << ": no upload\n" << out.substr(0, 2000);
        std::string upload = out.substr(at, out.find('"', at) - at);
        long long score = queryNumber(upload, "score"), goals = queryNumber(upload, "goalsshot");
        if (m.proverWin) {
            EXPECT_GE(queryNumber(upload, "levelscompleted"), 1) << upload;
        }
        bestRun = std::max(bestRun, goals);
        // The game's rank face, or its "try harder" face for a match without points: never
        // the retry face an error answer gives.
        std::string face = score > 0 ? "ranked" : "notRanked";
        EXPECT_NE(out.find("\"rankButton\": \"" + face + "\""), std::string::npos)
            << m.name << ": " << upload;
        std::string rank = httpGet(service->port(), grabRankTarget(m.name)).body;
        EXPECT_TRUE(!rank.empty() && rank.find_first_not_of("0123456789") == std::string::npos &&
                    (score == 0) == (rank == "0"))
            << m.name << " answered " << rank << " for " << upload;
    }
    EXPECT_GE(bestRun, 2);  // somewhere a goal came at a multiplier above 1
}
#endif

// One of two processes killed under load: what it answered is kept, and the other process
// ranks every player as the table does, including writes committed as it died (their notices
// go to the server with the commit).
TEST(ScoresProcessPostgres, AProcessKilledUnderLoadLeavesNoAnsweredUploadOutAndNoStaleRank) {
    std::string why;
    PgCluster* cluster = PgCluster::shared(&why);
    if (!cluster) GTEST_SKIP() << why;
    std::string url = cluster->freshDatabase();
    ServiceProcess killed({"--db", url, "--limit", "0"});
    ServiceProcess other({"--db", url});
    auto acked = uploadUntilKilled(killed);
    ASSERT_FALSE(acked.empty());

    PGconn* db = PQconnectdb(url.c_str());
    PGresult* r = PQexec(db, "SELECT name, best FROM players");
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(db);
    std::map<std::string, long long> stored;
    for (int i = 0; i < PQntuples(r); ++i)
        stored[PQgetvalue(r, i, 0)] = std::stoll(PQgetvalue(r, i, 1));
    PQclear(r);
    PQfinish(db);
    for (const auto& [name, score] : acked) EXPECT_GE(stored[name], score) << name;
    for (const auto& [name, best] : stored) {
        long long better = 0;
        for (const auto& [n, b] : stored) better += b > best;
        EXPECT_EQ(httpGet(other.port(), grabRankTarget(name)).body, std::to_string(better + 1))
            << name;
    }
}

TEST(ScoresProcessPostgres, TwoProcessesOnOneDatabaseRankAtOnce) {
    std::string why;
    PgCluster* cluster = PgCluster::shared(&why);
    if (!cluster) GTEST_SKIP() << why;
    std::string url = cluster->freshDatabase();
    ServiceProcess a({"--db", url});
    ServiceProcess b({"--db", url});
    {
        GameClient toA(a.port()), toB(b.port());
        playTheProtocol(toA, toB);
    }

    // Every answer of one process right after an upload to the other.
    for (int i = 1; i <= 20; ++i) {
        auto& up = i % 2 ? a : b;
        auto& ask = i % 2 ? b : a;
        std::string name = "Racer" + std::to_string(i);
        ASSERT_EQ(httpGet(up.port(), uploadTarget({.name = name, .score = 10000 + i})).body, "1");
        ASSERT_EQ(httpGet(ask.port(), grabRankTarget(name)).body, "1") << name;
    }

    // Uploads racing on both processes for the same players: afterwards both agree with the
    // best score each player sent.
    std::map<std::string, long long> best;
    std::mutex bestMutex;
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t) {
        clients.emplace_back([&, t] {
            std::mt19937 draw(static_cast<unsigned>(t));
            for (int n = 0; n < 25; ++n) {
                std::string name = "Crowd" + std::to_string(draw() % 10);
                long long score = 1 + draw() % 5000;
                auto& to = (n + t) % 2 ? a : b;
                auto body = httpGet(to.port(), uploadTarget({.name = name, .score = score})).body;
                EXPECT_TRUE(!body.empty() &&
                            body.find_first_not_of("0123456789") == std::string::npos)
                    << body;
                std::lock_guard lock(bestMutex);
                best[name] = std::max(best[name], score);
            }
        });
    }
    for (auto& c : clients) c.join();
    for (const auto& [name, score] : best) {
        long long better = 20;  // the racers above
        for (const auto& [other, s] : best) better += s > score;
        std::string rank = std::to_string(better + 1);
        EXPECT_EQ(httpGet(a.port(), grabRankTarget(name)).body, rank) << name;
        EXPECT_EQ(httpGet(b.port(), grabRankTarget(name)).body, rank) << name;
    }
    EXPECT_EQ(httpGet(a.port(), pageTarget(21)).body, httpGet(b.port(), pageTarget(21)).body);

    // A first upload without points is news to the other process; a match below the best is
    // not, and the other process's rank stays right all the same.
    ASSERT_EQ(httpGet(a.port(), uploadTarget({.name = "Zero", .score = 0})).body, "0");
    EXPECT_EQ(httpGet(b.port(), grabRankTarget("Zero")).body, "0");
    ASSERT_EQ(httpGet(b.port(), uploadTarget({.name = "Racer20", .score = 5})).body, "1");
    EXPECT_EQ(httpGet(a.port(), grabRankTarget("Racer20")).body, "1");
    std::string zero = httpGet(a.port(), uploadTarget({.name = "Zero", .score = 30})).body;
    EXPECT_EQ(httpGet(b.port(), grabRankTarget("Zero")).body, zero);

    // A lost listening connection: the process listens again, reads the table anew, and its
    // ranks are right again once it has.
    PGconn* admin = PQconnectdb(url.c_str());
    PQclear(PQexec(admin, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                          "WHERE application_name = 'kelvarro-scores listener'"));
    PQfinish(admin);
    ASSERT_EQ(httpGet(a.port(), uploadTarget({.name = "AfterCut", .score = 99999})).body, "1");
    std::string rank;
    for (int i = 0; i < 50 && rank != "1"; ++i) {
        rank = httpGet(b.port(), grabRankTarget("AfterCut")).body;
        if (rank != "1") std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(rank, "1");
    EXPECT_EQ(httpGet(a.port(), grabRankTarget("AfterCut")).body, "1");
    EXPECT_NE(b.log().find("listening again"), std::string::npos) << b.log();
    // Each rank's round trip for the notices shows on the metrics page.
    auto metrics = httpGet(b.port(), "metrics").body;
    EXPECT_NE(metrics.find("\nkelvarro_scores_notice_lag_seconds "), std::string::npos) << metrics;

    EXPECT_EQ(a.stop(SIGTERM), 0);
    EXPECT_EQ(b.stop(SIGTERM), 0);
}

}  // namespace

}  // namespace process_test
