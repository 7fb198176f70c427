// The protocol's rules against each storage backend: SQLite always, PostgreSQL when its server
// programs are installed.
#include "match/scoring.h"
#include "pg_cluster.h"
#include "protocol.h"
#include "score_service.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <limits>
#include <memory>
#include <sqlite3.h>

namespace service_test {

using namespace scores;
using namespace scores::testing;

namespace {

// Runs each test once per backend named by the parameter, on a store made fresh for it. The index,
// the storage and the service are built on one another, so open() and close() handle them in
// opposite orders. A test may close and reopen them on the same where_ to see what the store alone
// preserves.
class ServiceTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string why;
        where_ = freshStore(GetParam(), dir_, &why);
        // An empty place means the backend cannot be had here. The skip still leads through
        // TearDown, so close() has to cope with pointers that were never set.
        if (where_.empty()) GTEST_SKIP() << why;
        open();
    }
    void TearDown() override {
        close();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    void open() {
        index_ = std::make_unique<RankIndex>();
        storage_ = openStorage(where_, *index_);
        // The index starts empty on every open, so all ranks known before the first request come
        // from the rows read here.
        storage_->loadAll([&](const PlayerState& p) { index_->apply(p); });
        service_ = std::make_unique<ScoreService>(*storage_, *index_, ServiceConfig{.salt = salt});
    }
    // The service goes first because it was given references to the other two, and the index goes
    // last because the storage was given it as well.
    void close() {
        service_.reset();
        storage_.reset();
        index_.reset();
    }

    // Takes a target such as "grabrank.php?name=..." without its leading slash and splits it at
    // the first "?". Without one, substr up to npos keeps the whole target as the path and the
    // query is empty. Just the body is returned, so the tests compare answers as text and not by
    // HTTP status.
    std::string ask(const std::string& target) {
        auto q = target.find('?');
        return service_
            ->handle("/" + target.substr(0, q), q == std::string::npos ? "" : target.substr(q + 1))
            .body;
    }
    // The level follows from the score: 800 points give level 8, and anything below 200 gives
    // level 1, because the maximum lifts 50 / 100 = 0 to 1. The last column of the expected top
    // lists comes from this.
    std::string upload(const std::string& name, std::int64_t score) {
        return ask(uploadTarget(
            {.name = name, .score = score, .level = std::max<std::int64_t>(1, score / 100)}));
    }

    bool postgres() const { return GetParam() == "Postgres"; }

    /// Runs SQL on the store itself, beside the service: the service's store is closed first
    /// (a SQLite file is locked to one connection) and opened again after. The rows' columns
    /// as the bytes the store holds.
    std::vector<std::vector<std::string>> raw(const std::string& sql, bool reopen = true) {
        close();
        std::vector<std::vector<std::string>> rows;
        if (postgres()) {
            PGconn* conn = PQconnectdb(where_.c_str());
            // Binary results: a BYTEA column arrives as its bytes.
            PGresult* r = PQexecParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1);
            EXPECT_NE(PQresultStatus(r), PGRES_FATAL_ERROR) << PQerrorMessage(conn);
            for (int i = 0; i < PQntuples(r); ++i) {
                auto& row = rows.emplace_back();
                for (int c = 0; c < PQnfields(r); ++c) {
                    // The explicit length keeps NUL bytes inside a value, where a plain C string
                    // would end at the first.
                    row.emplace_back(PQgetvalue(r, i, c),
                                     static_cast<std::size_t>(PQgetlength(r, i, c)));
                }
            }
            PQclear(r);
            PQfinish(conn);
        } else {
            sqlite3* db = nullptr;
            sqlite3_open(where_.c_str(), &db);
            sqlite3_stmt* st = nullptr;
            EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
                << sqlite3_errmsg(db);
            // A failed prepare leaves st null and the loop is passed over. CREATE and INSERT do
            // their work in the first step, which returns no row, so this one loop runs them too.
            while (st && sqlite3_step(st) == SQLITE_ROW) {
                auto& row = rows.emplace_back();
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    // SQLite gives a null pointer for a blob of no bytes, and a std::string must
                    // not be built from null, hence the empty literal with length 0.
                    auto* p = static_cast<const char*>(sqlite3_column_blob(st, c));
                    row.emplace_back(p ? p : "",
                                     static_cast<std::size_t>(sqlite3_column_bytes(st, c)));
                }
            }
            sqlite3_finalize(st);
            sqlite3_close(db);
        }
        // Without the reopening, several statements can prepare a store before the service first
        // sees it.
        if (reopen) open();
        return rows;
    }

    std::filesystem::path dir_;
    // A file path for SQLite, a connection string for PostgreSQL. It outlives close(), which is
    // how a test comes back to the same store.
    std::string where_;
    std::unique_ptr<RankIndex> index_;
    std::unique_ptr<Storage> storage_;
    std::unique_ptr<ScoreService> service_;
};

TEST_P(ServiceTest, UploadsRankByBestScoreWithTiesSharingTheBetterRank) {
    EXPECT_EQ(ask(renameTarget("", "Anna")), "OK");
    EXPECT_EQ(upload("Anna", 300), "1");
    EXPECT_EQ(upload("Ben", 500), "1");  // a name first seen with an upload gets an account
    EXPECT_EQ(upload("Cleo", 300), "2");
    EXPECT_EQ(ask(grabRankTarget("Anna")), "2");
    // Ben leads and Anna and Cleo share rank 2, so three players stand ahead and the next rank is
    // 4, not 3.
    EXPECT_EQ(upload("Dora", 100), "4");
    // A worse match keeps the best; a better one moves the player up.
    EXPECT_EQ(upload("Ben", 50), "1");
    EXPECT_EQ(upload("Dora", 800), "1");
    EXPECT_EQ(ask(grabRankTarget("Ben")), "2");
    EXPECT_EQ(ask(grabRankTarget("Anna")), "3");
    // No points, no rank: the game shows its "try harder" text for 0.
    EXPECT_EQ(upload("Emil", 0), "0");
    EXPECT_EQ(ask(grabRankTarget("Emil")), "0");
    EXPECT_EQ(ask(grabRankTarget("Nobody")), errors::unknownPlayer);
    // Emil is known but has no points, so he gets no row. Anna and Cleo both show 3, with Anna,
    // the earlier account, first.
    EXPECT_EQ(ask("topscores.php"), "1\tDora\t800\t8\n"
                                    "2\tBen\t500\t5\n"
                                    "3\tAnna\t300\t3\n"
                                    "3\tCleo\t300\t3\n");
}

TEST_P(ServiceTest, TopListAndPagesAnswerTheirRowsWithNeighbours) {
    // The scores run from 9999 down to 9970 without a tie, so the player P7 holds rank 7 and a
    // rank list tells exactly which rows came back.
    for (int i = 1; i <= 30; ++i) upload("P" + std::to_string(i), 10000 - i);
    // Collects the text before the first tab of each line. The walk moves to just after each
    // newline, so it relies on every row ending in one.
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
    EXPECT_EQ(rows(ask("topscores.php")),
              (V{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
    EXPECT_EQ(rows(ask(pageTarget(1))),
              (V{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
    // Ten rows from rank 6 to 15, with one neighbour on either side: 5 and 16. The page from 1 has
    // no neighbour above, and the page from 21 none below, since the list ends at 30.
    EXPECT_EQ(rows(ask(pageTarget(6))),
              (V{"5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"}));
    EXPECT_EQ(rows(ask(pageTarget(21))),
              (V{"20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30"}));
    // A page beyond the last player is an empty body and no error.
    EXPECT_EQ(ask(pageTarget(41)), "");
    // P5 scored 10000 - 5 = 9995, which makes level 99. Its row is 13 characters with the newline,
    // so 16 reach just into the next row.
    EXPECT_EQ(ask(pageTarget(6)).substr(0, 16), "5\tP5\t9995\t99\n6\tP");

    // The first three sign from and to joined together, as in "105" for 10 and 5, so it is the
    // range that gets them refused. The fourth signs "1011" where 1 and 10 would make "110", and
    // the last has no signature.
    const std::string refused[] = {
        "sourroundingranks.php?from=0&to=9&hash=" + sign("09"),
        "sourroundingranks.php?from=10&to=5&hash=" + sign("105"),
        "sourroundingranks.php?from=1&to=500&hash=" + sign("1500"),
        "sourroundingranks.php?from=1&to=10&hash=" + sign("1011"),
        "sourroundingranks.php?from=1&to=10",
    };
    // rfind with position 0 can match only at the start, so this asks whether the body begins with
    // "error: ".
    for (const auto& target : refused) EXPECT_EQ(ask(target).rfind("error: ", 0), 0u) << target;
}

TEST_P(ServiceTest, RenamesKeepScoresAndRefuseTakenNames) {
    EXPECT_EQ(ask(renameTarget("", "Max")), "OK");
    EXPECT_EQ(ask(renameTarget("", "Max")), errors::nameTaken);
    EXPECT_EQ(upload("Max", 700), "1");
    EXPECT_EQ(upload("Lea", 200), "2");
    EXPECT_EQ(ask(renameTarget("Max", "Maximilian XL")), errors::badName);  // 13 characters
    EXPECT_EQ(ask(renameTarget("Max", "Max Power")), "OK");
    EXPECT_EQ(ask(grabRankTarget("Max Power")), "1");
    EXPECT_EQ(ask(grabRankTarget("Max")), errors::unknownPlayer);
    EXPECT_EQ(ask(renameTarget("Lea", "Max Power")), errors::nameTaken);
    // The name is taken, but by the player himself, so this counts as a success.
    EXPECT_EQ(ask(renameTarget("Max Power", "Max Power")), "OK");
    // The freed name can be taken by someone else.
    EXPECT_EQ(ask(renameTarget("Lea", "Max")), "OK");
    // "Max" now means Lea's account with her 200 points, while the 700 went along with the rename
    // to "Max Power".
    EXPECT_EQ(ask("topscores.php"), "1\tMax Power\t700\t7\n2\tMax\t200\t2\n");
    // Another password cannot rename or upload for the player.
    const std::string other(32, 'f');
    EXPECT_EQ(ask(renameTarget("Max", "Thief", other)), errors::wrongPassword);
    EXPECT_EQ(ask(uploadTarget({.name = "Max", .score = 9999, .password = other})),
              errors::wrongPassword);
    // Still second: had the refused 9999 been stored, this player would lead with it.
    EXPECT_EQ(ask(grabRankTarget("Max")), "2");
}

TEST_P(ServiceTest, BadSignaturesNamesAndQueriesGetAnErrorNeverARank) {
    EXPECT_EQ(upload("Ok", 100), "1");
    struct Case {
        std::string target, body;
    };
    // Each row should fail for one reason. The negative score, for instance, carries the matching
    // signature of "Ok-5", so the answer must come from the check of the number. The first row is
    // the reverse: a signature that fits 500 points, sent with 5000.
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
    // One refused upload that got through would show here, as a changed score, a changed level or
    // a further row.
    EXPECT_EQ(ask(grabRankTarget("Ok")), "1");
    EXPECT_EQ(ask("topscores.php"), "1\tOk\t100\t1\n");
}

TEST_P(ServiceTest, SignsTheRawNameWhileTheQueryCarriesItEscaped) {
    // Blanks and "#" reach the service escaped; the signature covers the name as typed.
    EXPECT_EQ(ask(renameTarget("", "No. 1 #x")), "OK");
    // Shows that the target really is escaped, blanks as "%20" and "#" as "%23". Otherwise the
    // uploads below would prove nothing about signing the raw name.
    EXPECT_NE(uploadTarget({.name = "No. 1 #x", .score = 10}).find("No.%201%20%23x"),
              std::string::npos);
    EXPECT_EQ(upload("No. 1 #x", 10), "1");
    EXPECT_EQ(ask(grabRankTarget("No. 1 #x")), "1");
}

TEST_P(ServiceTest, VersionCheckAnswersEachPlatformsNumber) {
    // The service is rebuilt by hand because open() configures nothing but the salt. The rows are
    // not loaded into the index, which is enough here as no rank is asked for.
    close();
    index_ = std::make_unique<RankIndex>();
    storage_ = openStorage(where_, *index_);
    service_ = std::make_unique<ScoreService>(
        *storage_, *index_, ServiceConfig{.salt = salt, .versionAndroid = 250, .versionIos = 243});
    EXPECT_EQ(ask("checkupdate.php?q=currentVersion"), "250");
    EXPECT_EQ(ask("checkupdate.php?q=currentVersionIOS"), "243");
}

TEST_P(ServiceTest, AStartRebuildsTheRanksFromStorage) {
    upload("First", 900);
    upload("Second", 500);
    ask(renameTarget("Second", "Zweite"));
    upload("Third", 700);
    // Closing drops the index, so what is answered after open() can come only from the store.
    close();
    open();
    EXPECT_EQ(ask(grabRankTarget("First")), "1");
    // Her 500 points stand behind 900 and 700. The rename was stored too, so the old name is
    // unknown after the start.
    EXPECT_EQ(ask(grabRankTarget("Zweite")), "3");
    EXPECT_EQ(ask(grabRankTarget("Second")), errors::unknownPlayer);
    EXPECT_EQ(upload("Zweite", 1000), "1");
    EXPECT_EQ(ask(grabRankTarget("First")), "2");
}

TEST_P(ServiceTest, RefusesScoresNoMatchCanReach) {
    EXPECT_EQ(upload("Honest", 800), "1");
    struct Case {
        const char* what;
        Upload upload;
        bool ranked;
    };
    // Ten goals with multipliers 1 to 10 sum to 55, and the eleventh and twelfth count 10 each: 75
    // times 1190 is 89250.
    const std::int64_t oneRun = maxMatchScore(12);  // 1190 × (55 + 2 × 10)
    // For the level rows, the level reached less the levels completed is where the match started.
    // 66 - 0 is still accepted, 67 - 0 lies past the last level, and 3 - 3 leaves 0, below the
    // first. The score rows come in pairs around a bound, so a bound moved by a single point fails
    // one of them.
    const Case cases[] = {
        {"15 digits after one goal", {.score = 999'999'999'999'999, .goals = 1}, false},
        {"the best one goal can make", {.score = maxGoalBase, .goals = 1}, true},
        {"a point above it", {.score = maxGoalBase + 1, .goals = 1}, false},
        {"twelve goals in one run", {.score = oneRun, .level = 3, .goals = 12}, true},
        {"a point above the run", {.score = oneRun + 1, .level = 3, .goals = 12}, false},
        {"points without a goal", {.score = 10, .goals = 0}, false},
        {"nothing at all", {.score = 0, .goals = 0}, true},
        {"more goals than any score needs", {.score = 10, .goals = 900'000'000'000'000}, true},
        {"started at the last level", {.score = 50, .level = 66, .levelsCompleted = 0}, true},
        {"started past the last level", {.score = 50, .level = 67, .levelsCompleted = 0}, false},
        {"more levels done than reached", {.score = 50, .level = 3, .levelsCompleted = 3}, false},
        {"levels done without goals", {.score = 50, .level = 5, .goals = 3}, false},
    };
    int n = 0;
    // Taken by value because each case gets a name of its own. A name never used before lets the
    // unknownPlayer check below show that a refused upload does not even create the account.
    for (auto c : cases) {
        c.upload.name = "Try" + std::to_string(++n);
        std::string body = ask(uploadTarget(c.upload));
        if (c.ranked) {
            // The rank itself differs from case to case, so a body without anything but digits is
            // what tells an accepted upload from an error text.
            EXPECT_EQ(body.find_first_not_of("0123456789"), std::string::npos)
                << c.what << ": " << body;
        } else {
            EXPECT_EQ(body, errors::implausible) << c.what;
            EXPECT_EQ(ask(grabRankTarget(c.upload.name)), errors::unknownPlayer) << c.what;
        }
    }
    // Below the one-goal best and the twelve-goal run; nothing refused got in between.
    EXPECT_EQ(ask(grabRankTarget("Honest")), "3");
}

// The bound stands above what the game's own scoring gives a run of goals at the fastest ball
// the physics lets through, so no real match is refused.
TEST(PlausibleScore, AnUnbrokenRunAtTheFastestBallStaysWithinTheBound) {
    std::int64_t score = 0;
    // The multiplier grows by one with each goal until it reaches maxMultiplier. As the score adds
    // up, every length from 1 to 200 goals is compared with its own bound, not just the last.
    for (int goal = 1; goal <= 200; ++goal) {
        score += match::goalPoints(static_cast<double>(maxBallSpeed),
                                   static_cast<int>(std::min<std::int64_t>(goal, maxMultiplier)));
        ASSERT_LE(score, maxMatchScore(goal)) << goal << " goals";
        // The level stays one above the number of goals, as in a match started at level 1 that
        // finished a level with every goal.
        ASSERT_TRUE(isPlausibleMatch(score, goal + 1, goal, goal)) << goal << " goals";
    }
    // For the largest count there is, the bound stops at the top of the type instead of wrapping
    // round to a small or negative number.
    EXPECT_EQ(maxMatchScore(std::numeric_limits<std::int64_t>::max()),
              std::numeric_limits<std::int64_t>::max());
}

// An upload whose seven device fields all carry `value`, escaped as any client may send it.
std::string deviceUpload(const std::string& name, const std::string& value) {
    // Only the device value is escaped. The name goes into the target as it is, so callers must
    // pass one that needs no escaping. The signature covers the name and the score of 10, and none
    // of the device fields.
    std::string v = platform::percentEncode(value);
    return "addscore.php?name=" + name + "&deviceid=" + v + "&password=" + password +
           "&score=10&level=1&goalsshot=1&levelscompleted=0&headskin=" + v + "&legskin=" + v +
           "&appversionstring=" + v + "&architectureInfo=" + v + "&model=" + v +
           "&platformname=" + v + "&hash=" + sign(name + "10");
}

// Has to name the columns as the players table does; the tests read them right after the name, so
// column 0 is never a device field.
const std::string deviceColumnList =
    "device_id, head_skin, leg_skin, app_version, architecture, model, platform";

// Holds the bytes in a std::string and not a C string, since a value may contain NUL.
struct HostileValue {
    const char* what;
    std::string bytes;
};

// Two literals are split on purpose: joined, "\xdf" would swallow the "e" as a further hex digit,
// and "\0" the "7" as an octal one. The length of 8 counts both NULs of "Pixel", NUL, "7", NUL,
// which would be lost without it.
const HostileValue hostileValues[] = {
    {"not UTF-8", "\xff\xfe\xc3(\x80 Gr\xfc\xdf"
                  "e"},
    {"NUL inside", std::string("Pixel\0"
                               "7\0",
                               8)},
    {"quotes", "O'Neil \"X\"; DROP TABLE players; --"},
    {"backslashes", "C:\\x00\\\\n \\'"},
    {"very long", std::string(255, 'L') + "\xff"},  // the longest value a query may carry
    {"empty", ""},
};

TEST_P(ServiceTest, KeepsEveryDeviceFieldByteForByte) {
    int n = 0;
    for (const auto& v : hostileValues) {
        std::string name = "Dev" + std::to_string(++n);
        EXPECT_EQ(ask(deviceUpload(name, v.bytes)), "1") << v.what;  // all tied
    }
    // Ordered by id, the rows come back in the order of the uploads, so row i belongs to
    // hostileValues[i]. raw() reopens the service afterwards, which the last check of this test
    // builds on.
    auto rows = raw("SELECT name, " + deviceColumnList + " FROM players ORDER BY id");
    // An assertion that stops the test, as the loop uses the row number as an index into
    // hostileValues.
    ASSERT_EQ(rows.size(), std::size(hostileValues));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0], "Dev" + std::to_string(i + 1));
        for (std::size_t c = 1; c < rows[i].size(); ++c) {
            EXPECT_EQ(rows[i][c], hostileValues[i].bytes)
                << hostileValues[i].what << ", column " << c;
        }
    }
    // Still ranked after a start, which reads the table back.
    EXPECT_EQ(ask(grabRankTarget("Dev6")), "1");
}

// A store made when the device columns were TEXT: what it holds stays, and it takes any byte.
TEST_P(ServiceTest, AStoreWithTextDeviceColumnsKeepsItsRowsAndTakesAnyByte) {
    close();
    // The two databases number rows differently: BIGSERIAL draws from a sequence, while SQLite
    // fills in an INTEGER primary key by itself. Either way the INSERT below can leave the id out.
    std::string oldTable = "CREATE TABLE players (id " +
                           std::string(postgres() ? "BIGSERIAL" : "INTEGER") +
                           " PRIMARY KEY, name TEXT NOT NULL UNIQUE, password_salt TEXT NOT NULL, "
                           "password_hash TEXT NOT NULL";
    for (const char* c : {"best", "level", "goals", "levels_completed", "uploads"}) {
        oldTable += std::string(", ") + c + " BIGINT NOT NULL DEFAULT 0";
    }
    oldTable += ", version BIGINT NOT NULL DEFAULT 1";
    for (const char* c : {"device_id", "head_skin", "leg_skin", "app_version", "architecture",
                          "model", "platform"}) {
        oldTable += std::string(", ") + c + " TEXT NOT NULL DEFAULT ''";
    }
    oldTable += ")";
    // SetUp has already opened a store at where_, so the old table needs a place without one: a
    // new database for PostgreSQL, a removed file for SQLite.
    if (postgres()) {
        std::string why;
        where_ = PgCluster::shared(&why)->freshDatabase();
    } else {
        std::filesystem::remove(where_);
    }
    // The service stays closed until the row is in as well, so that its first open meets an old
    // table that already holds data.
    raw(oldTable, false);
    // Made from the same password that deviceUpload sends, so that the later upload for "Old" is
    // accepted as that player's.
    StoredPassword pw = storePassword(password);
    raw("INSERT INTO players (name, password_salt, password_hash, best, level, goals, "
        "levels_completed, uploads, version, model) VALUES ('Old', '" +
            pw.salt + "', '" + pw.hash + "', 500, 3, 5, 2, 1, 2, 'Ger\u00e4t 5')",
        false);
    open();
    EXPECT_EQ(ask(grabRankTarget("Old")), "1");
    // The text written into the old column must come back as the same UTF-8 bytes, and the column
    // left at its default as an empty value.
    EXPECT_EQ(raw("SELECT model, platform FROM players"),
              (std::vector<std::vector<std::string>>{{"Ger\u00e4t 5", ""}}));
    EXPECT_EQ(ask(deviceUpload("New", hostileValues[1].bytes)), "2");  // 10 points to 500
    // Ten points do not beat the stored 500, so the rank stays 1, yet the device fields of this
    // upload replace the earlier ones, as the rows below show.
    EXPECT_EQ(ask(deviceUpload("Old", hostileValues[0].bytes)), "1");
    auto rows = raw("SELECT name, model, platform FROM players ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    const auto& v0 = hostileValues[0].bytes;
    const auto& v1 = hostileValues[1].bytes;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Old", v0, v0}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"New", v1, v1}));
    // Checked for PostgreSQL alone, through its information_schema. DISTINCT folds equal types
    // together, so a single row means that both columns were changed.
    if (postgres()) {
        auto types = raw("SELECT DISTINCT data_type FROM information_schema.columns WHERE "
                         "table_name = 'players' AND column_name IN ('device_id', 'model')");
        EXPECT_EQ(types, (std::vector<std::vector<std::string>>{{"bytea"}}));
    }
}

// The two strings serve as parameter and as test name suffix. postgres() compares against
// "Postgres" letter by letter, so a new spelling has to be changed there too.
INSTANTIATE_TEST_SUITE_P(Storage, ServiceTest, ::testing::Values("Sqlite", "Postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace

}  // namespace service_test
