// The kelvarro-scores program itself on a loopback port: what the game sees over HTTP, the log,
// the limit, stopping and crashing.
#include "pg_cluster.h"
#include "protocol.h"
#include "service_process.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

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
        std::vector<std::string> flags{"--db", db_, "--salt", salt};
        flags.insert(flags.end(), extra.begin(), extra.end());
        return std::make_unique<ServiceProcess>(flags);
    }

    std::filesystem::path dir_;
    std::string db_;
};

// What the game goes through, over HTTP against a fresh file.
void playTheProtocol(int port, int otherPort) {
    EXPECT_EQ(httpGet(port, renameTarget("", "Jo Doe")).body, "OK");
    EXPECT_EQ(httpGet(port, uploadTarget({.name = "Rival", .score = 900, .level = 9})).body, "1");
    EXPECT_EQ(httpGet(port, uploadTarget({.name = "Jo Doe", .score = 400, .level = 4})).body, "2");
    EXPECT_EQ(httpGet(otherPort, uploadTarget({.name = "Jo Doe", .score = 950, .level = 12})).body,
              "1");
    EXPECT_EQ(httpGet(port, grabRankTarget("Jo Doe")).body, "1");
    EXPECT_EQ(httpGet(otherPort, grabRankTarget("Rival")).body, "2");
    EXPECT_EQ(httpGet(port, "topscores.php").body, "1\tJo Doe\t950\t12\n2\tRival\t900\t9\n");
    EXPECT_EQ(httpGet(otherPort, pageTarget(1, 10)).body, "1\tJo Doe\t950\t12\n2\tRival\t900\t9\n");
    EXPECT_EQ(httpGet(port, renameTarget("Jo Doe", "Jo")).body, "OK");
    EXPECT_EQ(httpGet(otherPort, renameTarget("Rival", "Jo")).body,
              "error: username already exists");
    EXPECT_EQ(httpGet(otherPort, grabRankTarget("Jo")).body, "1");
    auto bad = httpGet(port, uploadTarget({.name = "Jo", .score = 99999, .hash = sign("Jo1")}));
    EXPECT_EQ(bad.body, "error: bad signature");
    EXPECT_EQ(httpGet(otherPort, grabRankTarget("Jo")).body, "1");
    EXPECT_EQ(httpGet(port, "checkupdate.php?q=currentVersionIOS").body, "242");
}

TEST_F(ScoresProcess, AnswersTheGameOverHttp) {
    auto service = start();
    playTheProtocol(service->port(), service->port());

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
    EXPECT_EQ(log.find("hash"), std::string::npos) << log;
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

TEST_F(ScoresProcess, OneFileServesOneProcess) {
    auto service = start();
    // A second service on the same file would rank from a stale index: it refuses to start.
    EXPECT_THROW(start(), std::runtime_error);
    EXPECT_EQ(httpGet(service->port(), uploadTarget({.name = "Solo", .score = 1})).body, "1");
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
    for (const char* flag : {"--bind", "--port", "--db", "--salt", "--version-android",
                             "--version-ios", "--limit", "--help"}) {
        EXPECT_NE(out.find(flag), std::string::npos) << flag;
    }
    EXPECT_NE(out.find("(default 8642)"), std::string::npos) << out;
    EXPECT_THROW(ServiceProcess({"--port", "http"}), std::runtime_error);
}

TEST(ScoresProcessPostgres, TwoProcessesOnOneDatabaseRankAtOnce) {
    std::string why;
    PgCluster* cluster = PgCluster::shared(&why);
    if (!cluster) GTEST_SKIP() << why;
    std::string url = cluster->freshDatabase();
    ServiceProcess a({"--db", url, "--salt", salt});
    ServiceProcess b({"--db", url, "--salt", salt});
    playTheProtocol(a.port(), b.port());

    // Every answer of one process right after an upload to the other.
    for (int i = 1; i <= 20; ++i) {
        auto& up = i % 2 ? a : b;
        auto& ask = i % 2 ? b : a;
        std::string name = "Racer" + std::to_string(i);
        ASSERT_EQ(httpGet(up.port(), uploadTarget({.name = name, .score = 10000 + i})).body, "1");
        ASSERT_EQ(httpGet(ask.port(), grabRankTarget(name)).body, "1") << name;
    }
    EXPECT_EQ(a.stop(SIGTERM), 0);
    EXPECT_EQ(b.stop(SIGTERM), 0);
}

}  // namespace
