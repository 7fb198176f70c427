/*
 * Checks the score exchange in three layers: the request text, the parsing of answers, and one
 * request run from sending to completion. The first two are plain function calls compared with
 * tables of literal values, where each row carries a text that names it when it fails. The CSV
 * tests go through real files in a temporary directory, since the reader takes a path. The last
 * fixture joins a runtime, a file store and a scripted HTTP backend over one shared directory, so
 * that the stale file, the new answer and the reported path all meet there.
 */
#include "media_loop.h"
#include "online/csv.h"
#include "online/score_answers.h"
#include "online/score_client.h"
#include "online/score_requests.h"
#include "platform/files.h"
#include "platform/headless/scripted_http.h"

#include <fstream>
#include <gtest/gtest.h>

namespace score_client_test {

using online::csv::Field;
using online::csv::Row;

namespace {

// The hash literals in the request table depend on this value; changing it means working all of
// them out again.
constexpr const char* kSalt = "k3lv4rr";
// Ends in a slash because the script name is appended to it directly.
constexpr const char* kBase = "http://scores.test/k/";

// The sample values hold blanks, a slash, umlauts and brackets so that escaping shows in the URL.
// Two fields don't map one to one: `uploads` 4 is sent as 5, and `playerSkin` goes out twice, as
// `headskin` and as `legskin`.
online::UploadFields upload(std::string name) {
    return {.username = std::move(name),
            .deviceId = "dev 7/ü",
            .password = "e454e87a016927b00be7f9194c66cf90",
            .score = 1234,
            .level = 14,
            .goalsShot = 23,
            .levelsCompleted = 13,
            .playerSkin = "austria",
            .appVersion = "2.4.3 (242)",
            .architecture = "x86_64",
            .model = "Pixel 7",
            .platformName = "Android",
            .uploads = 4};
}

// Every request with its query keys in their order; values written raw except the escaped ones.
// The signatures were worked out with another MD5 implementation, so they pin the parts, their
// order, the raw (unescaped) name and the salt at the end.
TEST(ScoreRequests, EveryRequestHasItsUrlFileAndTimeOut) {
    struct Case {
        const char* name;
        online::ScoreRequest request;
        std::string url;
        const char* file;
        int timeoutMs;
    };
    // The two name changes expect the same hash, so the old name takes no part in the signature.
    // An old name of "*none" is sent empty and turns `passwordold` into `passwordnew`. A page
    // covers ten ranks, so 6 gives 6 to 15, and a start of -4 is raised to 1.
    const Case cases[] = {
        {"upload with blanks, umlaut and &", online::scoreUpload(upload("Jörg & Ann"), kSalt),
         std::string(kBase) +
             "addscore.php?name=J%C3%B6rg%20%26%20Ann&deviceid=dev%207%2F%C3%BC"
             "&password=e454e87a016927b00be7f9194c66cf90&score=1234&level=14&goalsshot=23"
             "&levelscompleted=13&headskin=austria&legskin=austria"
             "&appversionstring=2.4.3%20%28242%29&architectureInfo=x86_64&model=Pixel%207"
             "&platformname=Android&uploads=5&hash=2a3369378bdbe82ce6a4ce1a17886e94",
         "addscore.ss", 10000},
        {"first registration", online::nameChange("*none", "Zoë B", "pw0", kSalt),
         std::string(kBase) + "changeusername.php?nameold=&namenew=Zo%C3%AB%20B&passwordnew=pw0"
                              "&hash=ea68dd80cc1964cdf3a32d0524c12dc4",
         "changeusername.txt", 5000},
        {"rename", online::nameChange("Ann", "Zoë B", "pw0", kSalt),
         std::string(kBase) + "changeusername.php?nameold=Ann&namenew=Zo%C3%AB%20B"
                              "&passwordold=pw0&hash=ea68dd80cc1964cdf3a32d0524c12dc4",
         "changeusername.txt", 5000},
        {"own rank", online::ownRank("Ann", kSalt),
         std::string(kBase) + "grabrank.php?name=Ann&hash=84f65ec30b879b2b42944ee357e21758",
         "grabrank.txt", 8000},
        {"top list", online::topList(), std::string(kBase) + "topscores.php", "worldscore.csv",
         8000},
        {"first page signs 1 and 10 back to back", online::rankPage(1, kSalt),
         std::string(kBase) +
             "sourroundingranks.php?from=1&to=10&hash=b5943a0fde66443342fb62190b63790a",
         "worldscore.csv", 8000},
        {"page 6 to 15", online::rankPage(6, kSalt),
         std::string(kBase) +
             "sourroundingranks.php?from=6&to=15&hash=fe6c594b1b9f3f4c51e5bf9702c541c6",
         "worldscore.csv", 8000},
        {"a page above the top is the first", online::rankPage(-4, kSalt),
         std::string(kBase) +
             "sourroundingranks.php?from=1&to=10&hash=b5943a0fde66443342fb62190b63790a",
         "worldscore.csv", 8000},
        {"version on Android", online::versionCheck(true),
         std::string(kBase) + "checkupdate.php?q=currentVersion", "newestVersion.ss", 5000},
        {"version elsewhere", online::versionCheck(false),
         std::string(kBase) + "checkupdate.php?q=currentVersionIOS", "newestVersion.ss", 5000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.request.url(kBase), c.url) << c.name;
        EXPECT_EQ(c.request.answerFile, c.file) << c.name;
        EXPECT_EQ(c.request.timeoutMs, c.timeoutMs) << c.name;
    }
}

TEST(ScoreRequests, UploadWithoutDeviceIdSendsTheDigitOne) {
    online::UploadFields f = upload("Ann");
    f.deviceId.clear();
    const std::string query = online::scoreUpload(f, kSalt).query;
    // Searching with both neighbouring keys pins the whole value: a longer one such as 12 would
    // not match.
    EXPECT_NE(query.find("&deviceid=1&password="), std::string::npos) << query;
}

// Blanks and line ends around the digits are accepted, signs are not. 2147483647 is the largest
// 32-bit int; one more must be refused instead of wrapping around.
TEST(ScoreAnswers, WholeNumbersOnly) {
    struct Case {
        const char* body;
        // Empty means unreadable, which has to stay distinct from a real answer of 0.
        std::optional<int> value;
    };
    const Case cases[] = {
        {"17", 17},
        {"0", 0},
        {"42\n", 42},
        {" 7\r\n", 7},
        {"007", 7},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"-3", std::nullopt},
        {"+3", std::nullopt},
        {"3.5", std::nullopt},
        {"1e3", std::nullopt},
        {"12 13", std::nullopt},
        {"error: bad hash", std::nullopt},
        {"<html>", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(online::readWholeNumber(c.body), c.value) << c.body;
}

TEST(ScoreAnswers, NameChangeAndVersion) {
    using online::NameChangeAnswer;
    EXPECT_EQ(online::readNameChange("OK"), NameChangeAnswer::Registered);
    EXPECT_EQ(online::readNameChange("error: username already exists"), NameChangeAnswer::Taken);
    // The match is exact in case and length: even a trailing blank or a cut-off error text is
    // unreadable.
    for (const char* other : {"", "ok", "OK ", "error: bad hash", "error: username"})
        EXPECT_EQ(online::readNameChange(other), NameChangeAnswer::Unreadable) << other;

    EXPECT_TRUE(online::isNewerVersion("243", 242));
    EXPECT_TRUE(online::isNewerVersion("300\n", 242));
    // An equal version is not newer, and an answer that is no whole number counts as not newer
    // too, so a garbled reply announces no update.
    for (const char* notNewer : {"242", "241", "0", "", "two hundred", "243.0", "-500"})
        EXPECT_FALSE(online::isNewerVersion(notNewer, 242)) << notNewer;
}

TEST(Csv, SplitKeepsOnlyNonEmptyRuns) {
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        char sep;
        V fields;
    };
    const Case cases[] = {
        {"a,b,c", ',', {"a", "b", "c"}},
        {",,a,,,b,", ',', {"a", "b"}},
        {",,,", ',', {}},
        {"", ',', {}},
        {"1\tJörg & Ann\t900\t12", '\t', {"1", "Jörg & Ann", "900", "12"}},
        {"a b,c", ' ', {"a", "b,c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(online::csv::split(c.text, c.sep), c.fields) << c.text;
    // The extra parentheses keep the macro from taking the comma inside the braces as an argument
    // separator.
    EXPECT_EQ(online::csv::split("x,y"), (V{"x", "y"}));  // "," by default
}

struct CsvFile : ::testing::Test {
    media_test::TempDir dir;
    // Each call overwrites the same file, so a path returned earlier then reads the newest text.
    std::filesystem::path write(const std::string& body) {
        auto path = dir.path / "worldscore.csv";
        // Binary mode keeps "\r\n" and "\n" as written on every platform. The temporary stream
        // closes at the end of this statement, so the text is on disk before the path is used.
        std::ofstream(path, std::ios::binary) << body;
        return path;
    }
};

// The name is recognised by position, the second column. That is why "0042" keeps its zeros, and
// why the 7 after a run of tabs, having moved up into that column, stays text. A blank line still
// yields an empty row.
TEST_F(CsvFile, ReadsRowsInOrderAndConvertsAllButTheName) {
    auto path = write("1\t0042\t900\t12\n2\tZoë\t-5.5\tx1\r\n\n3\t\t\t7\n");
    EXPECT_EQ(online::csv::read(path, '\t'),
              (std::vector<Row>{{1.0, Field("0042"), 900.0, 12.0},
                                {2.0, Field("Zoë"), -5.5, Field("x1")},
                                {},
                                {3.0, Field("7")}}));  // runs of tabs count as one
    EXPECT_EQ(online::csv::read(path, '\t', false),
              (std::vector<Row>{{Field("1"), Field("0042"), Field("900"), Field("12")},
                                {Field("2"), Field("Zoë"), Field("-5.5"), Field("x1")},
                                {},
                                {Field("3"), Field("7")}}));
    EXPECT_EQ(online::csv::read(write("a,1,b,2"), ','),
              (std::vector<Row>{{Field("a"), Field("1"), Field("b"), 2.0}}));
    // A missing file reads like an empty one: no rows and no error.
    EXPECT_EQ(online::csv::read(dir.path / "missing.csv"), std::vector<Row>{});
}

TEST_F(CsvFile, RankingRowsLeaveOutLinesNotInTheFormat) {
    auto rows = online::csv::read(write("1\t12345\t900\t12\nx\tBob\t800\t3\n\n3\tCy\t700\n"
                                        "4\tDi\t600\t9\textra\n"),
                                  '\t', false);
    // A row needs a numeric rank and at least four fields. "x" and the three-field line drop out,
    // while a fifth field is merely ignored.
    EXPECT_EQ(online::rankingRows(rows),
              (std::vector<online::RankingRow>{{1, "12345", "900", "12"}, {4, "Di", "600", "9"}}));
    // Converted rows work as well: the number 2.0 turns back into "2", without decimals.
    EXPECT_EQ(online::rankingRows(online::csv::read(write("5\t77\t1.5\t2\n"), '\t')),
              (std::vector<online::RankingRow>{{5, "77", "1.5", "2"}}));
}

// ---- one exchange through the scripted backend ----

struct Exchange : ::testing::Test {
    media_test::TempDir docs;
    platform::Files files{docs.path};
    platform::ScriptedHttp http{docs.path};
    // Declared last so that it is destroyed first, while the services it points to still exist.
    std::unique_ptr<media_test::Loop> loop;

    void SetUp() override {
        platform::Services s;
        s.http = &http;
        s.files = &files;
        loop = std::make_unique<media_test::Loop>(std::move(s));
        http.attach(*loop->runtime);
    }
    /// Sends the own-rank request over a stale answer file and runs until it completes.
    std::vector<online::ScoreAnswer> exchange() {
        // Without a leftover 99, a case that delivers no file could not show that old content is
        // kept out.
        files.write("grabrank.txt", "99");
        std::vector<online::ScoreAnswer> answers;
        online::sendRequest(*loop->runtime, online::ownRank("Ann"),
                            [&](const online::ScoreAnswer& a) { answers.push_back(a); });
        EXPECT_FALSE(files.exists("grabrank.txt"));  // deleted before the request went out
        // Own rank times out after 8000 ms, so this also covers the unanswered case. The callback
        // writes to the local vector and therefore has to be finished before the return.
        loop->runFor(8100);
        return answers;
    }
};

TEST_F(Exchange, DeletesTheAnswerFileFirstAndReportsWhatCameBack) {
    using Kind = online::ScoreAnswer::Kind;
    struct Case {
        const char* name;
        std::function<void()> script;
        Kind kind;
        std::string body;
    };
    // An empty body and a missing file are different outcomes. The time-out row scripts nothing,
    // so its request is left to expire.
    const Case cases[] = {
        {"body", [&] { http.answer("grabrank.php", "12\n"); }, Kind::Body, "12\n"},
        {"empty body", [&] { http.answer("grabrank.php", ""); }, Kind::Body, ""},
        {"no file", [&] { http.answerNoFile("grabrank.php"); }, Kind::NoFile, ""},
        {"error", [&] { http.answerError("grabrank.php"); }, Kind::Failed, ""},
        {"time-out", [] {}, Kind::Failed, ""},
    };
    for (const auto& c : cases) {
        c.script();
        auto answers = exchange();
        // Exactly one completion per request; the assert also guards the indexing below.
        ASSERT_EQ(answers.size(), 1u) << c.name;
        EXPECT_EQ(answers[0].kind, c.kind) << c.name;
        EXPECT_EQ(answers[0].body, c.body) << c.name;
        EXPECT_EQ(answers[0].file, docs.path / "grabrank.txt") << c.name;
        // An error text is present exactly when the kind is `Failed`.
        EXPECT_EQ(answers[0].error.empty(), c.kind != Kind::Failed) << c.name;
    }
    const auto sent = http.takeRequests();
    // The cases share one backend, so the five requests have accumulated here.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0], online::ownRank("Ann").url());
}

TEST_F(Exchange, AnswerAfterTheRuntimeIsGoneIsDropped) {
    http.answer("grabrank.php", "3");
    int calls = 0;
    online::sendRequest(*loop->runtime, online::ownRank("Ann"),
                        [&](const online::ScoreAnswer&) { ++calls; });
    // The loop has not run since sending, so the request is still open when its runtime goes.
    loop.reset();
    EXPECT_EQ(calls, 0);
}

}  // namespace

}  // namespace score_client_test
