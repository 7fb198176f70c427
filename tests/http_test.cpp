/*
 * Drives the two HTTP back ends through the same runtime: the scripted one on the loop's virtual
 * clock, then the curl one with real transfers against a loopback server. A request carries an
 * Outcome's callback; the loop runs frames until it has fired or should have, and the test then
 * compares the Outcome with the files in a temporary directory. A back end must be attached to the
 * runtime before its first get, and callbacks arrive only while frames run. The last test joins
 * both, with the scripted back end passing on what it has no answer for.
 */
#include "loopback_server.h"
#include "media_loop.h"
#include "platform/headless/scripted_http.h"
#include "platform/http_curl.h"

#include <arpa/inet.h>
#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace http_test {

using loopback_test::closedPort;
using loopback_test::LoopbackServer;
using platform::HttpResult;
using platform::RequestId;

namespace {

// Returns nullopt when the file can't be opened and "" when it is there but empty, so a test can
// tell "no answer file" from "empty answer".
std::optional<std::string> readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    // With an empty file this insertion sets the failbit on s, but s.str() still gives "", which
    // is what the empty-body cases compare with.
    s << in.rdbuf();
    return s.str();
}

/// Names of the files in a directory, to show nothing else was left behind.
std::vector<std::string> filesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    // directory_iterator promises no order, so the names are sorted; expected lists in the tests
    // must be written in sorted order too.
    std::sort(names.begin(), names.end());
    return names;
}

/// One request's outcome as the callback saw it.
struct Outcome {
    // Counted rather than flagged, so that a second call shows up as well as a missing one.
    int calls = 0;
    HttpResult result;
    double at = -1;  // the loop's time when the callback ran
    // The lambda holds this Outcome's address and a reference to the runtime: the Outcome must
    // stay where it is for as long as its request can still end.
    auto callback(platform::Runtime& rt) {
        return [this, &rt](const HttpResult& r) {
            ++calls;
            result = r;
            at = rt.now();
        };
    }
};

// ---- ScriptedHttp ----

struct ScriptedHttpTest : ::testing::Test {
    // Members die in reverse order: the loop with its runtime first, then http, which the runtime
    // was given by address, and the directory last.
    media_test::TempDir docs;
    platform::ScriptedHttp http{docs.path};
    std::unique_ptr<media_test::Loop> loop;
    const std::string base = "http://127.0.0.1:8642/";

    void SetUp() override {
        platform::Services services;
        services.http = &http;
        loop = std::make_unique<media_test::Loop>(std::move(services));
        // Attaching has to wait until here, because the runtime exists only once the loop has been
        // made, and the loop needs the address of http first.
        http.attach(*loop->runtime);
    }
    platform::Runtime& rt() { return *loop->runtime; }
    // The default time-out of 10000 ms lies far beyond the time the tests that use it let pass, so
    // it never decides their result.
    RequestId send(const std::string& path, const std::string& file, Outcome& out,
                   int timeoutMs = 10000) {
        return http.get(base + path, file, timeoutMs, out.callback(rt()));
    }
};

// Runs the four kinds of scripted ending on one fixture. At 30 ms nothing may have happened, at 60
// ms the callback must have run, which brackets the 50 ms delay.
TEST_F(ScriptedHttpTest, ScriptedAnswersEndFiftyMillisecondsLater) {
    struct Case {
        const char* name;
        std::function<void(platform::ScriptedHttp&)> script;
        bool isError;
        std::optional<std::string> file;
    };
    const Case cases[] = {
        {"body", [](auto& h) { h.answer("addscore.php", "17\n"); }, false, "17\n"},
        {"empty body", [](auto& h) { h.answer("addscore.php", ""); }, false, ""},
        {"error", [](auto& h) { h.answerError("addscore.php"); }, true, std::nullopt},
        {"no file", [](auto& h) { h.answerNoFile("addscore.php"); }, false, std::nullopt},
    };
    for (const auto& c : cases) {
        // Clears the previous case's answer; otherwise the "17\n" or "" left by an earlier case
        // could be read back where the error and no-file cases expect nothing.
        std::filesystem::remove(docs.path / "addscore.ss");
        c.script(http);
        Outcome out;
        double sent = rt().now();
        send("addscore.php?name=J%C3%B6rg&score=5&hash=ab", "addscore.ss", out);
        loop->runFor(30);
        EXPECT_EQ(out.calls, 0) << c.name;
        loop->runFor(30);
        ASSERT_EQ(out.calls, 1) << c.name;
        // The callback can only run in a frame, so its time may be off the exact 50 ms by up to
        // one frame.
        EXPECT_NEAR(out.at - sent, 50, platform::kFrameMs) << c.name;
        EXPECT_EQ(out.result.isError, c.isError) << c.name;
        EXPECT_EQ(out.result.fileName, "addscore.ss") << c.name;
        if (c.isError) {
            EXPECT_EQ(out.result.error, "Couldn't connect to server") << c.name;
        }
        EXPECT_EQ(readFile(docs.path / "addscore.ss"), c.file) << c.name;
        // Runs well past the answer to show that it isn't delivered twice.
        loop->runFor(200);
        EXPECT_EQ(out.calls, 1) << c.name;
    }
    // Holds because the last case writes no file and the earlier ones were removed at the top of
    // the loop; a case with a body placed last would break it.
    EXPECT_EQ(filesIn(docs.path), std::vector<std::string>{});
}

// Stops at 7980 ms, just short of the 8000 ms limit, then goes on to 8020 ms. The error text is
// the same one the curl tests look for.
TEST_F(ScriptedHttpTest, UnscriptedRequestTimesOutOnTheVirtualClock) {
    Outcome out;
    double sent = rt().now();
    send("grabrank.php?name=x&hash=y", "grabrank.txt", out, 8000);
    loop->runFor(7980);
    EXPECT_EQ(out.calls, 0);
    loop->runFor(40);
    ASSERT_EQ(out.calls, 1);
    EXPECT_NEAR(out.at - sent, 8000, platform::kFrameMs);
    EXPECT_TRUE(out.result.isError);
    EXPECT_EQ(out.result.error, "Timeout was reached");
    EXPECT_FALSE(std::filesystem::exists(docs.path / "grabrank.txt"));
}

// The first addscore.php request takes the error, the second takes "3" and the third finds its
// queue empty. The topscores.php request in between uses up its own answer and none of theirs.
TEST_F(ScriptedHttpTest, AnswersAreUsedOnceInOrderPerPath) {
    http.answerError("addscore.php");
    http.answer("http://elsewhere/addscore.php", "3");  // matched on the last segment
    http.answer("topscores.php", "1\tann\t900\t12\n");
    Outcome first, second, third, list;
    send("addscore.php?score=1", "addscore.ss", first);
    send("topscores.php", "worldscore.csv", list);
    loop->runFor(100);
    send("addscore.php?score=1", "addscore.ss", second);
    loop->runFor(100);
    send("addscore.php?score=1", "addscore.ss", third, 1000);
    loop->runFor(100);
    EXPECT_TRUE(first.result.isError);
    EXPECT_FALSE(second.result.isError);
    EXPECT_EQ(readFile(docs.path / "addscore.ss"), "3");
    EXPECT_EQ(readFile(docs.path / "worldscore.csv"), "1\tann\t900\t12\n");
    EXPECT_EQ(third.calls, 0);  // nothing left for it: it waits for its time-out
    // The third request has waited 100 ms already, so this brings it to 1100 ms, past its limit of
    // 1000.
    loop->runFor(1000);
    EXPECT_EQ(third.result.error, "Timeout was reached");
}

TEST_F(ScriptedHttpTest, CancelledRequestNeverCallsBack) {
    http.answer("addscore.php", "3");
    Outcome answered, unanswered;
    // Taken before the requests are sent, so an equal count after the cancels means that neither
    // the answer's timer nor the time-out's is left.
    std::size_t timersBefore = rt().timers().pendingCount();
    RequestId a = send("addscore.php", "addscore.ss", answered);
    RequestId b = send("grabrank.php", "grabrank.txt", unanswered, 500);
    // Stays under the 50 ms delay, so the scripted answer is still on its way when it is
    // cancelled.
    loop->runFor(20);
    http.cancel(a);
    http.cancel(b);
    // Cancelling the same id again, or an id such as 999, must change nothing.
    http.cancel(b);
    http.cancel(999);
    EXPECT_EQ(rt().timers().pendingCount(), timersBefore);
    // Long enough for both the 50 ms answer and the 500 ms time-out to have fired, had they
    // survived.
    loop->runFor(1000);
    EXPECT_EQ(answered.calls + unanswered.calls, 0);
    EXPECT_EQ(filesIn(docs.path), std::vector<std::string>{});
}

TEST_F(ScriptedHttpTest, HttpGoingWithRequestsWaitingLeavesNoTimerAndNoCallback) {
    // A second instance on the same runtime, since the fixture's own http must outlive the loop
    // and can't be destroyed in the middle of a test.
    auto gone = std::make_unique<platform::ScriptedHttp>(docs.path);
    gone->attach(rt());
    // Counted after attach, so the comparison covers just the timers that the two requests add.
    const std::size_t before = rt().timers().pendingCount();
    Outcome answered, unanswered;
    gone->answer("addscore.php", "17\n");
    gone->get(base + "addscore.php", "addscore.ss", 10000, answered.callback(rt()));
    gone->get(base + "grabrank.php", "grabrank.txt", 1000, unanswered.callback(rt()));
    gone.reset();
    EXPECT_EQ(rt().timers().pendingCount(), before);
    loop->runFor(2000);
    EXPECT_EQ(answered.calls + unanswered.calls, 0);
    EXPECT_EQ(filesIn(docs.path), std::vector<std::string>{});
}

// URLs are recorded as soon as get is called: no frame runs here. Taking them also empties the
// list, so the second call returns nothing.
TEST_F(ScriptedHttpTest, RecordsEveryUrlUntilTaken) {
    Outcome a, b;
    send("checkupdate.php?q=currentVersion", "newestVersion.ss", a);
    send("topscores.php", "worldscore.csv", b);
    EXPECT_EQ(http.takeRequests(),
              (std::vector<std::string>{base + "checkupdate.php?q=currentVersion",
                                        base + "topscores.php"}));
    EXPECT_EQ(http.takeRequests(), std::vector<std::string>{});
}

// The query and fragment must be cut before looking for the last slash: in "addscore.php?x=1/2"
// the slash inside the query would otherwise give "2". A trailing slash is skipped, so "/dir/"
// gives "dir".
TEST(ScriptedHttpPathKey, IsTheLastPathSegmentWithoutQuery) {
    using platform::ScriptedHttp;
    EXPECT_EQ(ScriptedHttp::pathKey("http://h:1/a/b/addscore.php?x=1/2"), "addscore.php");
    EXPECT_EQ(ScriptedHttp::pathKey("addscore.php"), "addscore.php");
    EXPECT_EQ(ScriptedHttp::pathKey("/sourroundingranks.php#top"), "sourroundingranks.php");
    EXPECT_EQ(ScriptedHttp::pathKey("http://h/dir/"), "dir");
}

// ---- CurlHttp against the loopback server ----

struct CurlHttpTest : ::testing::Test {
    media_test::TempDir docs;
    // The third field keeps /slow.php from answering, which the time-out, cancel and shutdown
    // tests rely on. The server is declared before http, so it is still there while http shuts
    // down.
    LoopbackServer server{{
        {"/addscore.php", {200, "42\n"}},
        {"/empty.php", {200, ""}},
        {"/gone.php", {404, "7"}},
        {"/slow.php", {200, "", true}},
    }};
    // Declared before the loop so that it outlives the runtime, as a backend keeps it.
    platform::CurlHttp http{docs.path};
    std::unique_ptr<media_test::Loop> loop;

    void SetUp() override {
        platform::Services services;
        services.http = &http;
        loop = std::make_unique<media_test::Loop>(std::move(services));
        http.attach(*loop->runtime);
    }
    platform::Runtime& rt() { return *loop->runtime; }
};

TEST_F(CurlHttpTest, BodyLandsInTheAnswerFileWhateverTheStatus) {
    struct Case {
        const char* target;
        const char* file;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"/addscore.php?name=J%C3%B6rg%20B&score=12&hash=0f", "addscore.ss", 200, "42\n"},
        {"/empty.php", "empty.txt", 200, ""},
        {"/gone.php", "gone.txt", 404, "7"},  // an error status with a body still counts
    };
    for (const auto& c : cases) {
        Outcome out;
        http.get(server.url(c.target), c.file, 5000, out.callback(rt()));
        // Transfers finish in real time, so the tests wait on a condition instead of running a
        // fixed span as the scripted ones do.
        ASSERT_TRUE(loop->runUntil([&] { return out.calls > 0; })) << c.target;
        EXPECT_FALSE(out.result.isError) << c.target << ": " << out.result.error;
        EXPECT_EQ(out.result.status, c.status) << c.target;
        EXPECT_EQ(out.result.fileName, c.file) << c.target;
        EXPECT_EQ(readFile(docs.path / c.file), c.body) << c.target;
    }
    EXPECT_EQ(server.targets().front(), cases[0].target);  // the query arrives as sent
    // An exact listing, so it also shows that no partial or temporary file stays next to the
    // answers.
    EXPECT_EQ(filesIn(docs.path),
              (std::vector<std::string>{"addscore.ss", "empty.txt", "gone.txt"}));
    EXPECT_EQ(http.pendingCount(), 0u);
}

TEST_F(CurlHttpTest, FailuresLeaveNoAnswerFile) {
    // A file that no request names, to show that failures leave others alone. The temporary stream
    // closes at the end of this statement, so the file is complete before any request starts.
    std::ofstream(docs.path / "old.txt") << "stale";
    Outcome timedOut, refused;
    http.get(server.url("/slow.php"), "slow.txt", 300, timedOut.callback(rt()));
    http.get("http://127.0.0.1:" + std::to_string(closedPort()) + "/addscore.php", "refused.txt",
             5000, refused.callback(rt()));
    ASSERT_TRUE(loop->runUntil([&] { return timedOut.calls && refused.calls; }));
    EXPECT_TRUE(timedOut.result.isError);
    // libcurl's own words come first, as the scripted backend gives them.
    EXPECT_EQ(timedOut.result.error.rfind("Timeout was reached", 0), 0u) << timedOut.result.error;
    EXPECT_TRUE(refused.result.isError);
    // rfind from position 0 can match only at the very start, which makes this a prefix test;
    // further detail may follow the fixed words.
    EXPECT_EQ(refused.result.error.rfind("Couldn't connect to server", 0), 0u)
        << refused.result.error;
    EXPECT_EQ(filesIn(docs.path), std::vector<std::string>{"old.txt"});
}

// The slow request goes first on purpose: if transfers ran one after another, the quick one would
// have to wait out its 3000 ms.
TEST_F(CurlHttpTest, SlowRequestDoesNotHoldUpAnother) {
    Outcome slow, quick;
    http.get(server.url("/slow.php"), "slow.txt", 3000, slow.callback(rt()));
    http.get(server.url("/addscore.php"), "addscore.ss", 3000, quick.callback(rt()));
    ASSERT_TRUE(loop->runUntil([&] { return quick.calls > 0; }));
    EXPECT_EQ(slow.calls, 0);
    // The slow request is still pending when the test ends, and its Outcome goes before the
    // fixture does, so tearing down http must not run the callback.
    EXPECT_EQ(http.pendingCount(), 1u);
}

TEST_F(CurlHttpTest, CancelledRequestNeverCallsBack) {
    Outcome hanging, finished;
    RequestId a = http.get(server.url("/slow.php"), "slow.txt", 5000, hanging.callback(rt()));
    RequestId b =
        http.get(server.url("/addscore.php"), "addscore.ss", 5000, finished.callback(rt()));
    // Let both reach the server, and the quick one complete on the worker, without running a
    // frame: its completion is then already posted when it is cancelled.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The five-second bound keeps a request that never arrives from hanging the test.
    while (server.targets().size() < 2 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    http.cancel(a);
    http.cancel(b);
    http.cancel(b);
    EXPECT_EQ(http.pendingCount(), 0u);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // Used only to run frames for 300 ms of real time, so that a completion already posted gets
    // its chance to be delivered; the return value doesn't matter.
    loop->runUntil([&] { return std::chrono::steady_clock::now() > end; });
    EXPECT_EQ(hanging.calls + finished.calls, 0);
    // Covers the quick request too: its transfer may be complete, yet a cancelled request must
    // leave no answer file.
    EXPECT_EQ(filesIn(docs.path), std::vector<std::string>{});
}

TEST_F(CurlHttpTest, ShutsDownWithTransfersUnderWay) {
    auto extra = std::make_unique<platform::CurlHttp>(docs.path);
    extra->attach(rt());
    Outcome out;
    // With a limit of 60000 ms, a shutdown that waited for the transfer instead of aborting it
    // would stall here for up to a minute.
    extra->get(server.url("/slow.php"), "slow.txt", 60000, out.callback(rt()));
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits until the server has seen the request, so the reset below meets a transfer that has
    // really begun.
    while (server.targets().empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    extra.reset();  // aborts the transfer and joins the worker
    EXPECT_EQ(out.calls, 0);
    EXPECT_EQ(filesIn(docs.path), std::vector<std::string>{});
}

// What the client refuses to fetch ends in an error on the next frame, without a request.
TEST_F(CurlHttpTest, RefusesOtherSchemesAndTimeOutsThatAreNoTimeOut) {
    struct Case {
        std::string url;
        int timeoutMs;
        const char* error;
    };
    const std::string web = server.url("/addscore.php");
    // The last two cases use a URL that is fine in itself, so only the time-out can be the reason
    // for the refusal. An address without a scheme is refused too, not taken as http.
    const Case cases[] = {
        {"file:///etc/passwd", 5000, "only http and https URLs are fetched"},
        {"ftp://127.0.0.1/addscore.php", 5000, "only http and https URLs are fetched"},
        {"127.0.0.1/addscore.php", 5000, "only http and https URLs are fetched"},
        {web, 0, "the time-out must be positive"},
        {web, -1, "the time-out must be positive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " in " + std::to_string(c.timeoutMs) + " ms");
        Outcome out;
        http.get(c.url, "answer.txt", c.timeoutMs, out.callback(rt()));
        EXPECT_EQ(out.calls, 0) << "never from inside get()";
        // One frame is enough, as there is no transfer to wait for.
        rt().frame();
        ASSERT_EQ(out.calls, 1);
        EXPECT_TRUE(out.result.isError);
        EXPECT_EQ(out.result.error, c.error);
        EXPECT_EQ(out.result.fileName, "answer.txt");
    }
    EXPECT_EQ(http.pendingCount(), 0u);
    // Checked before the upper-case request below, which does reach the server.
    EXPECT_TRUE(server.targets().empty());
    Outcome upper;  // schemes are case-blind
    http.get("HTTP://127.0.0.1:" + web.substr(web.find(':', 5) + 1), "a.txt", 5000,
             upper.callback(rt()));
    ASSERT_TRUE(loop->runUntil([&] { return upper.calls > 0; }));
    EXPECT_FALSE(upper.result.isError) << upper.result.error;
    std::filesystem::remove(docs.path / "a.txt");
    EXPECT_EQ(filesIn(docs.path), std::vector<std::string>{});
}

// An answer may hold up to 1 MiB; beyond that the transfer ends as an error and leaves no
// file, whether the server announces the size or not.
TEST(CurlHttpLimits, AnAnswerBeyondTheBoundIsAnError) {
    // Exactly the bound, which must still pass; one more byte makes the smallest answer that must
    // fail.
    const std::string full(platform::CurlHttp::kMaxAnswerBytes, 'x');
    // The fourth field makes the server leave out the size, so the client can notice the excess
    // only while receiving. The last body is 8 << 20 bytes, eight times the bound.
    LoopbackServer server{{
        {"/full", {200, full}},
        {"/over", {200, full + "x"}},
        {"/over-unannounced", {200, full + "x", false, true}},
        {"/huge-unannounced", {200, std::string(8 << 20, 'y'), false, true}},
    }};
    media_test::TempDir docs;
    platform::CurlHttp http{docs.path};
    platform::Services services;
    services.http = &http;
    // Declared after http, so the loop and its runtime go first, in the same order as in the
    // fixtures.
    media_test::Loop loop(std::move(services));
    http.attach(*loop.runtime);
    struct Case {
        const char* target;
        bool isError;
    };
    for (const Case c : {Case{"/full", false}, Case{"/over", true}, Case{"/over-unannounced", true},
                         Case{"/huge-unannounced", true}}) {
        SCOPED_TRACE(c.target);
        Outcome out;
        http.get(server.url(c.target), "answer.txt", 10000, out.callback(*loop.runtime));
        ASSERT_TRUE(loop.runUntil([&] { return out.calls > 0; }, 10000));
        EXPECT_EQ(out.result.isError, c.isError) << out.result.error;
        if (c.isError) {
            EXPECT_EQ(out.result.error, "answer larger than 1048576 bytes");
            EXPECT_EQ(filesIn(docs.path), std::vector<std::string>{});
        } else {
            EXPECT_EQ(readFile(docs.path / "answer.txt"), full);
            // The cases after this one expect an empty directory, so the one answer that succeeds
            // has to be removed.
            std::filesystem::remove(docs.path / "answer.txt");
        }
    }
}

// ---- ScriptedHttp forwarding to the real service ----

TEST_F(CurlHttpTest, ScriptedHttpForwardsUnscriptedRequests) {
    platform::ScriptedHttp scripted{docs.path};
    scripted.attach(rt());
    scripted.forwardTo(http, "http://scores.invalid/", server.url("/"));
    // A scripted answer takes precedence over forwarding, so topscores.php must not show up among
    // the server's targets.
    scripted.answer("topscores.php", "1\tann\t5\t1\n");
    Outcome forwarded, answered;
    scripted.get("http://scores.invalid/addscore.php?score=3", "addscore.ss", 5000,
                 forwarded.callback(rt()));
    scripted.get("http://scores.invalid/topscores.php", "worldscore.csv", 5000,
                 answered.callback(rt()));
    EXPECT_TRUE(scripted.hasPending());
    ASSERT_TRUE(loop->runUntil([&] { return forwarded.calls && answered.calls; }));
    EXPECT_FALSE(scripted.hasPending());
    EXPECT_EQ(readFile(docs.path / "addscore.ss"), "42\n");
    EXPECT_EQ(server.targets(), std::vector<std::string>{"/addscore.php?score=3"});
    // Each as it was asked: the forwarded one at the real service, the scripted one as sent.
    EXPECT_EQ(scripted.takeRequests(),
              (std::vector<std::string>{server.url("/") + "addscore.php?score=3",
                                        "http://scores.invalid/topscores.php"}));

    scripted.get("http://scores.invalid/slow.php", "slow.txt", 5000, forwarded.callback(rt()));
    RequestId id =
        scripted.get("http://scores.invalid/slow.php", "slow.txt", 5000, forwarded.callback(rt()));
    // Forwarded requests count as pending in the real client as well, and the cancel below must
    // reach through to it: its count drops from 2 to 1.
    EXPECT_EQ(http.pendingCount(), 2u);
    scripted.cancel(id);
    EXPECT_EQ(http.pendingCount(), 1u);
    // The first of the two slow requests is still waiting, so cancelling one must not drop the
    // other, although both name the same URL and file.
    EXPECT_TRUE(scripted.hasPending());
}

}  // namespace

}  // namespace http_test
