// The protocol's rules against each storage backend: SQLite always, PostgreSQL when its server
// programs are installed.
#include "pg_cluster.h"
#include "protocol.h"
#include "score_service.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace scores;
using namespace scores::testing;

namespace {

// Runs each test once per backend named by the parameter. The index, the storage and the service
// are built together in open() and dropped together in close(); where_ outlives them, so a test
// can close and reopen the same database.
class ServiceTest : public ::testing::TestWithParam<std::string> {
protected:
    // Ends with a service on an empty database. The Postgres branch leaves dir_ empty, and a skip
    // returns before open(), so all pointers may still be null in TearDown.
    void SetUp() override {
        if (GetParam() == "Postgres") {
            std::string why;
            PgCluster* cluster = PgCluster::shared(&why);
            if (!cluster) GTEST_SKIP() << why;
            where_ = cluster->freshDatabase();
        } else {
            std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            // A slash left in the name would add a directory level to the path below.
            std::replace(test.begin(), test.end(), '/', '-');  // "Name/Sqlite"
            dir_ = std::filesystem::temp_directory_path() /
                   ("kelvarro-scores-test-" + std::to_string(::getpid()) + "-" + test);
            // A directory left by an earlier run with the same process id would bring old players
            // into this test.
            std::filesystem::remove_all(dir_);
            std::filesystem::create_directories(dir_);
            where_ = (dir_ / "scores.sqlite").string();
        }
        open();
    }
    // The storage is closed before its directory goes, so no open database file is deleted. An
    // empty dir_ means there is nothing on disk to remove.
    void TearDown() override {
        close();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    // The order matters: the storage is opened with the index, loadAll then fills the index with
    // the stored players, and only after that does a service answer from it.
    void open() {
        index_ = std::make_unique<RankIndex>();
        storage_ = openStorage(where_, *index_);
        storage_->loadAll([&](const PlayerState& p) { index_->apply(p); });
        service_ = std::make_unique<ScoreService>(*storage_, *index_, ServiceConfig{.salt = salt});
    }
    // Goes in the reverse order of open(), since the service was built on the storage and the
    // index, and the storage on the index.
    void close() {
        service_.reset();
        storage_.reset();
        index_.reset();
    }

    // Calls the service directly, without HTTP, and keeps only the body. Without a "?" q is npos,
    // so substr(0, q) takes the whole target as the path and the query is empty.
    std::string ask(const std::string& target) {
        auto q = target.find('?');
        return service_
            ->handle("/" + target.substr(0, q), q == std::string::npos ? "" : target.substr(q + 1))
            .body;
    }
    // Returns the answer's body, which is the player's rank as text or an error. The level comes
    // from an integer division, so a score of 9995 is sent with level 99.
    std::string upload(const std::string& name, std::int64_t score) {
        return ask(uploadTarget({.name = name, .score = score, .level = score / 100}));
    }

    std::filesystem::path dir_;
    std::string where_;
    std::unique_ptr<RankIndex> index_;
    std::unique_ptr<Storage> storage_;
    std::unique_ptr<ScoreService> service_;
};

// Ranks count the players with a better score, plus one: Dora's 100 stands behind 500, 300 and
// 300, so she is 4th and no one is 3rd.
TEST_P(ServiceTest, UploadsRankByBestScoreWithTiesSharingTheBetterRank) {
    EXPECT_EQ(ask(renameTarget("", "Anna")), "OK");
    EXPECT_EQ(upload("Anna", 300), "1");
    EXPECT_EQ(upload("Ben", 500), "1");  // a name first seen with an upload gets an account
    EXPECT_EQ(upload("Cleo", 300), "2");
    EXPECT_EQ(ask(grabRankTarget("Anna")), "2");
    EXPECT_EQ(upload("Dora", 100), "4");
    // A worse match keeps the best; a better one moves the player up.
    EXPECT_EQ(upload("Ben", 50), "1");
    // 800 passes everyone, which moves Ben from 1 to 2 and the tied Anna and Cleo from 2 to 3.
    EXPECT_EQ(upload("Dora", 800), "1");
    EXPECT_EQ(ask(grabRankTarget("Ben")), "2");
    EXPECT_EQ(ask(grabRankTarget("Anna")), "3");
    // No points, no rank: the game shows its "try harder" text for 0.
    EXPECT_EQ(upload("Emil", 0), "0");
    // Emil has an account but no points, so he gets 0 and is absent from the list below, while a
    // name without an account gets an error.
    EXPECT_EQ(ask(grabRankTarget("Emil")), "0");
    EXPECT_EQ(ask(grabRankTarget("Nobody")), errors::unknownPlayer);
    // Ben's row still shows 500 and level 5: his later upload of 50 changed neither.
    EXPECT_EQ(ask("topscores.php"), "1\tDora\t800\t8\n"
                                    "2\tBen\t500\t5\n"
                                    "3\tAnna\t300\t3\n"
                                    "3\tCleo\t300\t3\n");
}

TEST_P(ServiceTest, TopListAndPagesAnswerTheirRowsWithNeighbours) {
    // The scores run from 9999 down to 9970 without ties, so player P5 has rank 5 and a row's rank
    // also tells whose it is.
    for (int i = 1; i <= 30; ++i) upload("P" + std::to_string(i), 10000 - i);
    // Collects the first column, the rank, of each row. Every row must end in a newline, because
    // the search for the next one starts right after it.
    auto rows = [](const std::string& body) {
        std::vector<std::string> ranks;
        for (std::size_t at = 0; at < body.size();) {
            auto end = body.find('\n', at);
            ranks.push_back(body.substr(at, body.find('\t', at) - at));
            at = end + 1;
        }
        return ranks;
    };
    using V = std::vector<std::string>;
    // Ten rows and the neighbour below them; there is none above rank 1.
    EXPECT_EQ(rows(ask("topscores.php")),
              (V{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
    EXPECT_EQ(rows(ask(pageTarget(1))),
              (V{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
    // Ranks 6 to 15 with a neighbour on both sides, 5 and 16, make twelve rows.
    EXPECT_EQ(rows(ask(pageTarget(6))),
              (V{"5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"}));
    // The last page has its upper neighbour, 20, but nothing follows rank 30.
    EXPECT_EQ(rows(ask(pageTarget(21))),
              (V{"20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30"}));
    // A page wholly past the last player is an empty body, not an error.
    EXPECT_EQ(ask(pageTarget(41)), "");
    EXPECT_EQ(ask(pageTarget(6)).substr(0, 16), "5\tP5\t9995\t99\n6\tP");

    // The signed text is from and to written together. The first three are signed correctly and
    // fail on their range alone: a start at 0, an end before the start, too many rows. The fourth
    // carries the signature of "1011" where "110" is due, and the last has none.
    const std::string refused[] = {
        "sourroundingranks.php?from=0&to=9&hash=" + sign("09"),
        "sourroundingranks.php?from=10&to=5&hash=" + sign("105"),
        "sourroundingranks.php?from=1&to=500&hash=" + sign("1500"),
        "sourroundingranks.php?from=1&to=10&hash=" + sign("1011"),
        "sourroundingranks.php?from=1&to=10",
    };
    // Only the prefix is compared, so the kind of error is left open here.
    for (const auto& target : refused) EXPECT_EQ(ask(target).rfind("error: ", 0), 0u) << target;
}

TEST_P(ServiceTest, RenamesKeepScoresAndRefuseTakenNames) {
    EXPECT_EQ(ask(renameTarget("", "Max")), "OK");
    // An empty old name asks for a new account, so the same request cannot succeed twice.
    EXPECT_EQ(ask(renameTarget("", "Max")), errors::nameTaken);
    EXPECT_EQ(upload("Max", 700), "1");
    EXPECT_EQ(upload("Lea", 200), "2");
    EXPECT_EQ(ask(renameTarget("Max", "Maximilian XL")), errors::badName);  // 13 characters
    EXPECT_EQ(ask(renameTarget("Max", "Max Power")), "OK");
    EXPECT_EQ(ask(grabRankTarget("Max Power")), "1");
    EXPECT_EQ(ask(grabRankTarget("Max")), errors::unknownPlayer);
    EXPECT_EQ(ask(renameTarget("Lea", "Max Power")), errors::nameTaken);
    // A player's own name does not count as taken.
    EXPECT_EQ(ask(renameTarget("Max Power", "Max Power")), "OK");
    // The freed name can be taken by someone else.
    EXPECT_EQ(ask(renameTarget("Lea", "Max")), "OK");
    // Scores belong to the account, not to the name: the new Max has Lea's 200, not the 700 of the
    // former Max.
    EXPECT_EQ(ask("topscores.php"), "1\tMax Power\t700\t7\n2\tMax\t200\t2\n");
    // Another password cannot rename or upload for the player.
    const std::string other(32, 'f');
    EXPECT_EQ(ask(renameTarget("Max", "Thief", other)), errors::wrongPassword);
    EXPECT_EQ(ask(uploadTarget({.name = "Max", .score = 9999, .password = other})),
              errors::wrongPassword);
    // Had the refused upload of 9999 counted, the rank would be 1.
    EXPECT_EQ(ask(grabRankTarget("Max")), "2");
}

TEST_P(ServiceTest, BadSignaturesNamesAndQueriesGetAnErrorNeverARank) {
    // A single valid score, which the checks after the loop expect to find unchanged.
    EXPECT_EQ(upload("Ok", 100), "1");
    struct Case {
        std::string target, body;
    };
    // A signature covers the name and the score together, so one made for "Ok500" does not fit a
    // score of 5000. Where a missing field or a bad value is the point, as with the score of -5,
    // the signature is right, so that the expected error comes from the field. A new account needs
    // passwordnew, and a rename of an existing one needs more than that.
    const Case cases[] = {
        {uploadTarget({.name = "Ok", .score = 5000, .hash = sign("Ok500")}), errors::badSignature},
        {uploadTarget({.name = "Ok", .score = 5000, .hash = std::string(32, '0')}),
         errors::badSignature},
        {uploadTarget({.name = "Ok", .score = 5000, .hash = "x"}), errors::badSignature},
        {uploadTarget({.name = "*none", .score = 5}), errors::badName},
        {uploadTarget({.name = "J\xc3\xb6rg", .score = 5}), errors::badName},
        {uploadTarget({.name = "thirteen char", .score = 5}), errors::badName},
        {uploadTarget({.name = "Ok", .score = 5, .password = ""}), errors::wrongPassword},
        {"addscore.php?name=Ok&password=p&score=-5&level=1&goalsshot=0&levelscompleted=0&hash=" +
             sign("Ok-5"),
         errors::badRequest},
        {"addscore.php?name=Ok&name=Ok&score=1", errors::badRequest},
        {"addscore.php?name=%G1", errors::badRequest},
        {"grabrank.php?name=Ok&hash=" + sign("Ko"), errors::badSignature},
        {"grabrank.php?name=Ok", errors::badRequest},
        {"changeusername.php?nameold=&namenew=Neo&passwordnew=p&hash=" + sign("Neo1"),
         errors::badSignature},
        {"changeusername.php?nameold=&namenew=Neo&passwordold=p&hash=" + sign("Neo"),
         errors::badRequest},
        {"changeusername.php?nameold=Ok&namenew=Neo&passwordnew=p&hash=" + sign("Neo"),
         errors::badRequest},
        {renameTarget("", "Neo&Co"), errors::badName},
        {"checkupdate.php?q=currentVersionWindows", errors::badRequest},
        {"index.php", errors::notFound},
    };
    for (const auto& c : cases) EXPECT_EQ(ask(c.target), c.body) << c.target;
    EXPECT_EQ(ask(grabRankTarget("Ok")), "1");
    EXPECT_EQ(ask("topscores.php"), "1\tOk\t100\t1\n");
}

TEST_P(ServiceTest, SignsTheRawNameWhileTheQueryCarriesItEscaped) {
    // Blanks and "#" reach the service escaped; the signature covers the name as typed.
    EXPECT_EQ(ask(renameTarget("", "No. 1 #x")), "OK");
    // Checks the helper first: if it sent the name unescaped, the upload below would prove nothing
    // about decoding.
    EXPECT_NE(uploadTarget({.name = "No. 1 #x", .score = 10}).find("No.%201%20%23x"),
              std::string::npos);
    EXPECT_EQ(upload("No. 1 #x", 10), "1");
    EXPECT_EQ(ask(grabRankTarget("No. 1 #x")), "1");
}

TEST_P(ServiceTest, VersionCheckAnswersEachPlatformsNumber) {
    // The service from SetUp has no version numbers set, so another one is built on the same
    // database. It skips loadAll because the version check needs no ranks.
    close();
    index_ = std::make_unique<RankIndex>();
    storage_ = openStorage(where_, *index_);
    service_ = std::make_unique<ScoreService>(
        *storage_, *index_, ServiceConfig{.salt = salt, .versionAndroid = 250, .versionIos = 243});
    // The two numbers differ, so an answer with the wrong platform's number would show.
    EXPECT_EQ(ask("checkupdate.php?q=currentVersion"), "250");
    EXPECT_EQ(ask("checkupdate.php?q=currentVersionIOS"), "243");
}

TEST_P(ServiceTest, AStartRebuildsTheRanksFromStorage) {
    upload("First", 900);
    upload("Second", 500);
    ask(renameTarget("Second", "Zweite"));
    upload("Third", 700);
    // Stands for a restart: the new index is empty, so the ranks asked for below can come only
    // from what the storage kept.
    close();
    open();
    EXPECT_EQ(ask(grabRankTarget("First")), "1");
    // The rename was stored along with the score: 500 stands behind 900 and 700 under the new
    // name.
    EXPECT_EQ(ask(grabRankTarget("Zweite")), "3");
    EXPECT_EQ(ask(grabRankTarget("Second")), errors::unknownPlayer);
    // The loaded players can be changed as before; 1000 passes the 900 that was read back.
    EXPECT_EQ(upload("Zweite", 1000), "1");
    EXPECT_EQ(ask(grabRankTarget("First")), "2");
}

// The last argument makes the parameter itself the end of the test's name. Such names may hold
// only letters, digits and underscores, which a further backend's name must respect.
INSTANTIATE_TEST_SUITE_P(Storage, ServiceTest, ::testing::Values("Sqlite", "Postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
