// The service's HTTP front against clients no game sends: slow, many, pipelining, idle through
// a stop; the per-address cap, the deadlines, the start-up checks and /metrics.
#include "config.h"
#include "protocol.h"
#include "service_process.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace front_test {

using namespace scores::testing;
using namespace std::chrono_literals;

namespace {

// A raw connection to `host`, from the loopback address `from` when given: the service sees
// each 127.x.y.z as a client of its own.
class Raw {
public:
    // Opens, optionally binds and connects in one go. A failure leaves fd_ at -1, which
    // connected() reports and which makes later sends return false, so the constructor never
    // throws for a refused connection.
    Raw(int port, const std::string& from = "", const std::string& host = "127.0.0.1") {
        // Only an IPv6 address contains a colon, so the host's text alone picks the address
        // family.
        bool v6 = host.find(':') != std::string::npos;
        fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        sockaddr_storage to{};
        socklen_t size;
        if (v6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&to);
            a->sin6_family = AF_INET6;
            a->sin6_port = htons(static_cast<std::uint16_t>(port));
            ::inet_pton(AF_INET6, host.c_str(), &a->sin6_addr);
            size = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&to);
            a->sin_family = AF_INET;
            a->sin_port = htons(static_cast<std::uint16_t>(port));
            ::inet_pton(AF_INET, host.c_str(), &a->sin_addr);
            size = sizeof *a;
        }
        // The port stays 0, so the system picks a free one and many connections can share one
        // source address.
        if (!from.empty()) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) close();
        }
        // A failed bind has already set fd_ to -1, so the connect is skipped.
        if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&to), size) != 0) close();
    }
    ~Raw() { close(); }
    // The destructor closes the descriptor; a copy would close it a second time, perhaps after the
    // number was reused.
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    bool connected() const { return fd_ >= 0; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        // Makes a second close, such as the destructor's after an explicit one, do nothing.
        fd_ = -1;
    }

    bool send(std::string_view text) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; the default
        // SIGPIPE would end the test process. A partial send counts as a failure too.
        return fd_ >= 0 && ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) ==
                               static_cast<ssize_t>(text.size());
    }

    /// Reads what arrives within `wait`, or until the service closes or `done` holds.
    std::string read(std::chrono::milliseconds wait,
                     const std::function<bool(const std::string&)>& done = {}) {
        auto until = std::chrono::steady_clock::now() + wait;
        // `done` is asked before polling and sees everything received since the connection opened,
        // so a call may return at once on bytes an earlier call read.
        while (fd_ >= 0 && !(done && done(received_))) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            // Clamped at 0 because a negative timeout makes poll wait forever. At 0 it still picks
            // up data or a close that has already arrived. A timeout and an error both end the
            // loop.
            if (::poll(&p, 1, static_cast<int>(std::max(left, 0ms).count())) <= 0) break;
            char buffer[4096];
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            // 0 is an orderly close and a negative value an error such as a reset; both count as
            // the service having ended the connection.
            if (n <= 0) {
                closedByPeer_ = true;
                close();
                break;
            }
            received_.append(buffer, static_cast<std::size_t>(n));
        }
        return received_;
    }

    /// Whether the service closed the connection within `wait`.
    bool closedWithin(std::chrono::milliseconds wait) {
        // Without a `done` this uses up the whole wait unless the connection ends, so a false
        // result costs the full time. The flag is set only in read(), so a close() by the test
        // itself does not count.
        read(wait);
        return closedByPeer_;
    }

private:
    int fd_ = -1;
    // Grows over the connection's whole life; read() returns all of it, not just the new bytes.
    std::string received_;
    bool closedByPeer_ = false;
};

// The bodies of the complete answers in `raw`, in order.
std::vector<std::string> bodies(const std::string& raw) {
    // Walks the stream by Content-Length: the head ends at the blank line, the body starts 4 bytes
    // later, and the next answer starts right after the body. With a length of 3 and the blank
    // line at 100, the body is bytes 104 to 106 and the next head begins at 107.
    std::vector<std::string> out;
    std::size_t at = 0;
    while (true) {
        auto end = raw.find("\r\n\r\n", at);
        if (end == std::string::npos) break;
        std::string head = raw.substr(at, end - at);
        auto length = head.find("Content-Length: ");
        if (length == std::string::npos) break;
        // 16 is the length of "Content-Length: " with its space.
        auto size = std::stoul(head.substr(length + 16));
        // A body still arriving is left out, so callers can use the size of the result to tell
        // when enough answers are complete.
        if (raw.size() < end + 4 + size) break;
        out.push_back(raw.substr(end + 4, size));
        at = end + 4 + size;
    }
    return out;
}

// `more` must be whole header lines, each with its own line ending, because the blank line that
// ends the request is appended straight after it.
std::string get(const std::string& target, const std::string& more = "") {
    return "GET /" + target + " HTTP/1.1\r\nHost: scores\r\n" + more + "\r\n";
}

// One request on a fresh connection from `from`: its body, or "(none)" if no answer came in
// time. The wait is generous; what it catches is a service that does not answer at all.
std::string answer(int port, const std::string& target, const std::string& from = "") {
    Raw c(port, from);
    // Also the result when the connection itself failed, since send() returns false on a closed
    // descriptor.
    if (!c.send(get(target, "Connection: close\r\n"))) return "(not sent)";
    auto b = bodies(c.read(5s, [](const std::string& r) { return !bodies(r).empty(); }));
    return b.empty() ? "(none)" : b[0];
}

std::string loopback(int n) {  // 127.0.1.1, 127.0.1.2, ...: one address a client
    return "127.0." + std::to_string(1 + n / 250) + "." + std::to_string(1 + n % 250);
}

// Gives a test its own directory, named after the process and the test, so that runs side by side
// do not share a database. A service started twice within one test does share it, which is how a
// test checks what outlived a stop.
class Front : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("kelvarro-scores-front-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a killed run with the same process id may have left, so the test starts from
        // an empty store.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Starts a service on the test's database with `extra` after the common flags. A service that
    // fails to start surfaces as a std::runtime_error from here, which some tests expect.
    std::unique_ptr<ServiceProcess> start(std::vector<std::string> extra = {}) {
        std::vector<std::string> flags{"--db", (dir_ / "scores.sqlite").string(), "--limit", "0"};
        flags.insert(flags.end(), extra.begin(), extra.end());
        return std::make_unique<ServiceProcess>(flags);
    }

    std::filesystem::path dir_;
};

TEST_F(Front, PipelinedRequestsAreAnsweredInOrder) {
    auto service = start();
    Raw c(service->port());
    // Uploads wait on storage off the connection's thread while ranks are answered on it: the
    // answers must still leave in the order asked, each seeing the uploads before it.
    ASSERT_TRUE(c.send(get(uploadTarget({.name = "Pipe A", .score = 50})) +
                       get(grabRankTarget("Pipe A")) +
                       get(uploadTarget({.name = "Pipe B", .score = 60})) +
                       get(grabRankTarget("Pipe A")) + get("topscores.php")));
    // Returns as soon as five answers are complete; the 5 s matter only when one is missing.
    auto got = bodies(c.read(5s, [](const std::string& r) { return bodies(r).size() >= 5; }));
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], "1");
    EXPECT_EQ(got[1], "1");
    EXPECT_EQ(got[2], "1");
    // Pipe B's 60 has passed Pipe A's 50 by now, so the same question that gave 1 before gives 2.
    EXPECT_EQ(got[3], "2");
    // Only the first row is compared: cut at the first newline, it must show Pipe B in the lead.
    EXPECT_EQ(got[4].substr(0, got[4].find('\n')), "1\tPipe B\t60\t1");

    // The connection stays open for more.
    ASSERT_TRUE(c.send(get("checkupdate.php?q=currentVersion")));
    // Six, not one, because the five earlier answers are still in the connection's buffer.
    EXPECT_EQ(bodies(c.read(5s, [](const std::string& r) { return bodies(r).size() >= 6; })).size(),
              6u);
}

TEST_F(Front, SlowClientsLeaveOthersAnswered) {
    // More slow connections than the old front had threads, from one address and from many;
    // each sends half a request and stalls. Everyone else must still be answered.
    constexpr int slow = 300;
    // `from` maps a connection's number to its source address, so one loop covers both the single
    // and the spread case.
    struct Case {
        const char* name;
        std::function<std::string(int)> from;
    };
    for (const Case& k : {Case{"one address", [](int) { return std::string("127.0.0.2"); }},
                          Case{"many addresses", loopback}}) {
        SCOPED_TRACE(k.name);
        // The cap is raised above 300, or the single-address case would have its connections
        // refused instead of stalled.
        auto service = start({"--per-address", "1000"});
        std::vector<std::unique_ptr<Raw>> stalled;
        for (int i = 0; i < slow; ++i) {
            // Held by pointer because a Raw can be neither copied nor moved.
            stalled.push_back(std::make_unique<Raw>(service->port(), k.from(i)));
            // The blank line that would end the headers is missing, so the service has to keep
            // waiting for the rest.
            ASSERT_TRUE(stalled.back()->send("GET /topscores.php HTTP/1.1\r\nHost: x\r\n"));
        }
        for (int i = 0; i < 10; ++i) {
            // The score rises from 5 to 14 over the rounds. Busy is the only player, so the rank
            // stays 1.
            ASSERT_EQ(answer(service->port(), uploadTarget({.name = "Busy", .score = 5 + i})), "1");
            ASSERT_EQ(answer(service->port(), grabRankTarget("Busy")), "1");
        }
        // The stalled ones are still there, and are answered once their requests end.
        for (int i = 0; i < slow; i += 50) {
            // Ends the headers at last. Every fiftieth connection is tried, six in all, to keep
            // the test short.
            ASSERT_TRUE(stalled[i]->send("\r\n")) << i;
            EXPECT_EQ(bodies(stalled[i]->read(
                                 5s, [](const std::string& r) { return !bodies(r).empty(); }))
                          .size(),
                      1u)
                << i;
        }
    }
}

TEST_F(Front, CapsOpenConnectionsPerAddress) {
    auto service = start({"--per-address", "3"});
    std::vector<std::unique_ptr<Raw>> held;
    for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<Raw>(service->port(), "127.0.0.5"));
    // The connections are accepted in order; the first three stay, the fourth is closed at once.
    for (auto& h : held) EXPECT_FALSE(h->closedWithin(100ms));
    // The checks above also gave the service time to accept the first three, so this one is the
    // one over the cap.
    Raw fourth(service->port(), "127.0.0.5");
    EXPECT_TRUE(fourth.closedWithin(3s));
    EXPECT_EQ(answer(service->port(), "checkupdate.php?q=currentVersion", "127.0.0.6"), "242");

    // A slot freed is a slot again.
    held[0]->close();
    std::string body;
    // The service notices the freed slot a little after the client closes, so the request is
    // retried for a while. The other two connections are still held, so an answer proves that the
    // third slot came back.
    for (int i = 0; i < 50 && body != "242"; ++i) {
        body = answer(service->port(), "checkupdate.php?q=currentVersion", "127.0.0.5");
        if (body != "242") std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(body, "242");
}

// Starts a service for each case with short deadlines, sends an opening and then either trickles
// bytes until the connection closes or finishes the request in time. Trickling shows that steady
// traffic does not extend a deadline.
TEST_F(Front, DeadlinesCloseRequestsThatDoNotEnd) {
    struct Case {
        const char* name;
        std::vector<std::string> flags;
        std::string opening;  // sent at once
        std::string trickle;  // then one of these every 50 ms, for 3 s or until closed
        bool closed;
    };
    const std::string upload = uploadTarget({.name = "Trickle", .score = 3});
    // In the body case the header deadline of 5000 ms lies beyond the 3 s of trickling, so only
    // the request deadline of 400 ms can make it pass.
    const Case cases[] = {
        {"headers that never end",
         {"--header-deadline", "300"},
         "GET /topscores.php HTTP/1.1\r\n",
         "X-Slow: 1\r\n",
         true},
        {"a body that never ends",
         {"--header-deadline", "5000", "--request-deadline", "400"},
         "GET /topscores.php HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n",
         "x",
         true},
        {"a connection idle after its answer",
         {"--header-deadline", "300"},
         get("checkupdate.php?q=currentVersion"),
         "",
         true},
        // Slow but within the deadline is served.
        {"a slow request that ends in time",
         {"--header-deadline", "2000"},
         "GET /" + upload.substr(0, 20),
         "",
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto service = start(k.flags);
        Raw c(service->port());
        ASSERT_TRUE(c.send(k.opening));
        bool closed = false;
        if (k.closed) {
            for (int i = 0; i < 60 && !closed; ++i) {
                // Either sign will do: the close is seen while reading, or a send fails. An empty
                // trickle sends nothing, which leaves the connection idle.
                closed = c.closedWithin(50ms) || (!k.trickle.empty() && !c.send(k.trickle));
            }
            EXPECT_TRUE(closed);
            // The service is none the worse for it.
            EXPECT_EQ(answer(service->port(), "checkupdate.php?q=currentVersion"), "242");
        } else {
            // Continues after the 20 characters in the opening. A target of 100 characters takes
            // two more pieces, at 20 and 60, and so about 100 ms of the 2000 allowed.
            for (std::size_t at = 20; at < upload.size(); at += 40) {
                std::this_thread::sleep_for(50ms);
                ASSERT_TRUE(c.send(upload.substr(at, 40)));
            }
            // Completes the request line begun in the opening, then ends the headers.
            ASSERT_TRUE(c.send(" HTTP/1.1\r\nHost: x\r\n\r\n"));
            auto got = bodies(c.read(5s, [](const std::string& r) { return !bodies(r).empty(); }));
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0], "1");
        }
    }
}

TEST_F(Front, SigtermEndsTheServiceWhateverClientsDo) {
    // Deadlines far off but for the headers: the stop's grace, not a deadline, must end it.
    auto service = start({"--header-deadline", "800", "--request-deadline", "600000"});
    // Answered before the stop, so this score must still be there after the restart at the end.
    ASSERT_EQ(answer(service->port(), uploadTarget({.name = "Acked", .score = 40})), "1");

    // Three connections in different states face the stop: this one idle after its answer, one in
    // the middle of a body and one in the middle of its headers.
    Raw idle(service->port());
    ASSERT_TRUE(idle.send(get("checkupdate.php?q=currentVersion")));
    ASSERT_EQ(bodies(idle.read(5s, [](const std::string& r) { return !bodies(r).empty(); })).size(),
              1u);
    Raw slowBody(service->port());
    ASSERT_TRUE(
        slowBody.send("GET /topscores.php HTTP/1.1\r\nHost: x\r\nContent-Length: 4000\r\n\r\n"));
    Raw slowHeaders(service->port());
    ASSERT_TRUE(slowHeaders.send("GET /topscores.php HTTP/1.1\r\n"));

    auto asked = std::chrono::steady_clock::now();
    int status = -1;
    // Runs on a thread of its own so that this one can keep sending while the service stops.
    // `status` is read only after the join, so it needs no lock.
    std::thread stopper([&] { status = service->stop(SIGTERM); });
    bool bodyEnded = false, headersEnded = false;
    for (int i = 0; i < 200 && !(bodyEnded && headersEnded); ++i) {  // for up to 10 s
        std::this_thread::sleep_for(50ms);
        // Once a send has failed the result sticks and nothing more is sent on that connection.
        // The first send after a close can still succeed locally, which is why the loop keeps
        // trying.
        bodyEnded = bodyEnded || !slowBody.send("x");
        headersEnded = headersEnded || !slowHeaders.send("X-Slow: 1\r\n");
    }
    stopper.join();
    auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_EQ(status, 0);
    // Far below the request deadline of 600 s, so waiting for that deadline would fail here.
    EXPECT_LT(took, 5s);
    // A wait of 0 is enough: the process has ended, and read() still polls once and finds the
    // close.
    EXPECT_TRUE(idle.closedWithin(0ms));
    EXPECT_NE(service->log().find("stopped"), std::string::npos) << service->log();

    // Same directory and so the same database: the rank can only come from what the first service
    // stored.
    service = start();
    EXPECT_EQ(answer(service->port(), grabRankTarget("Acked")), "1");
}

TEST_F(Front, RefusesToStartOnAnEmptySaltAndPrintsIpv6InBrackets) {
    try {
        // The failure is expected in the constructor of the service process, whose exception
        // carries the message checked below.
        start({"--salt", ""});
        ADD_FAILURE() << "started with an empty salt";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("--salt must not be empty"), std::string::npos)
            << e.what();
    }

    std::unique_ptr<ServiceProcess> v6;
    try {
        v6 = start({"--bind", "::1"});
    } catch (const std::runtime_error& e) {
        // A machine without IPv6 skips the rest; the salt check above has already run by then.
        GTEST_SKIP() << "no IPv6 loopback here: " << e.what();
    }
    EXPECT_NE(v6->log().find("listening on http://[::1]:" + std::to_string(v6->port()) + "/"),
              std::string::npos)
        << v6->log();
    Raw c(v6->port(), "", "::1");
    ASSERT_TRUE(c.send(get("checkupdate.php?q=currentVersion")));
    auto got = bodies(c.read(5s, [](const std::string& r) { return !bodies(r).empty(); }));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "242");
    EXPECT_EQ(v6->stop(SIGTERM), 0);
    // The request carried a query, but the log line shows the path followed directly by the
    // status.
    EXPECT_NE(v6->log().find("GET /checkupdate.php 200"), std::string::npos) << v6->log();
    // The brackets belong to the URL only; the client's address is logged bare, between spaces.
    EXPECT_NE(v6->log().find(" ::1 "), std::string::npos) << v6->log();
}

TEST(FrontFlags, ReadsTheLimitsAndRefusesValuesThatCannotWork) {
    auto parsed = scores::parseArgs({"--per-address", "0", "--header-deadline", "250",
                                     "--request-deadline", "900", "--io-threads", "3"});
    ASSERT_TRUE(parsed.config) << parsed.message;
    EXPECT_EQ(parsed.config->perAddress, 0);  // no cap
    EXPECT_EQ(parsed.config->headerDeadlineMs, 250);
    EXPECT_EQ(parsed.config->requestDeadlineMs, 900);
    EXPECT_EQ(parsed.config->ioThreads, 3);

    // A deadline of 0 would close every connection at once; 0 threads would serve none.
    for (const auto& bad : std::vector<std::vector<std::string>>{{"--header-deadline", "0"},
                                                                 {"--request-deadline", "0"},
                                                                 {"--request-deadline", "1.5"},
                                                                 {"--per-address", "-1"},
                                                                 {"--io-threads", "0"}}) {
        auto p = scores::parseArgs(bad);
        EXPECT_FALSE(p.config) << bad[0] << " " << bad[1];
        // The message must name the offending flag, so that whoever starts the service can tell
        // which one to change.
        EXPECT_NE(p.message.find(bad[0]), std::string::npos) << p.message;
    }
}

// Returns the value of one series as text. The newline before and the space after make the match
// exact, so a name that merely begins or ends like another is not taken for it. The first line of
// a page matches only if the caller puts a newline in front.
std::string sample(const std::string& page, const std::string& series) {
    auto at = page.find("\n" + series + " ");
    if (at == std::string::npos) return "(missing)";
    // Skips the newline, the series and the space: for "\nabc 7\n" and "abc" that is 0 + 5, where
    // the 7 stands.
    at += series.size() + 2;
    return page.substr(at, page.find('\n', at) - at);
}

// Makes a known set of requests and connections, then checks the page against those counts. The
// totals are exact, so a request added before the page is fetched changes the expected numbers
// below.
TEST_F(Front, MetricsCountRequestsLatencyPlayersAndUploads) {
    auto service = start({"--per-address", "2"});
    ASSERT_EQ(answer(service->port(), uploadTarget({.name = "Metric A", .score = 9})), "1");
    ASSERT_EQ(answer(service->port(), uploadTarget({.name = "Metric B", .score = 8})), "2");
    // Signed for other content, so it is refused: it shows up under status 403 and not among the
    // uploads.
    ASSERT_EQ(
        answer(service->port(), uploadTarget({.name = "Metric B", .score = 7, .hash = sign("x")})),
        "error: bad signature");
    ASSERT_EQ(answer(service->port(), "no/such/path%00.php"), "error: not found");
    ASSERT_EQ(answer(service->port(), grabRankTarget("Metric A")), "1");
    // These two fill the cap of 2 for their address, and the wait on the second lets both be
    // accepted before the third connects. They send nothing, so they add no requests.
    Raw held1(service->port(), "127.0.0.7"), held2(service->port(), "127.0.0.7");
    ASSERT_FALSE(held2.closedWithin(100ms));
    Raw refused(service->port(), "127.0.0.7");
    ASSERT_TRUE(refused.closedWithin(3s));

    // The newline in front lets sample() find a series on the very first line.
    std::string page = "\n" + answer(service->port(), "metrics");
    EXPECT_EQ(sample(page, "kelvarro_scores_requests_total{path=\"/addscore.php\",status=\"200\"}"),
              "2");
    EXPECT_EQ(sample(page, "kelvarro_scores_requests_total{path=\"/addscore.php\",status=\"403\"}"),
              "1");
    EXPECT_EQ(sample(page, "kelvarro_scores_requests_total{path=\"/grabrank.php\",status=\"200\"}"),
              "1");
    // Paths outside the protocol share one label, whatever they hold.
    EXPECT_EQ(sample(page, "kelvarro_scores_requests_total{path=\"other\",status=\"404\"}"), "1");
    EXPECT_EQ(page.find("no/such"), std::string::npos);
    // Metric A and Metric B; the refused upload named an existing player and adds none.
    EXPECT_EQ(sample(page, "kelvarro_scores_players"), "2");
    EXPECT_EQ(sample(page, "kelvarro_scores_uploads_total"), "2");
    EXPECT_EQ(sample(page, "kelvarro_scores_storage_errors_total"), "0");
    EXPECT_EQ(sample(page, "kelvarro_scores_refused_connections_total"), "1");
    // The two held and this one; others may be closing still.
    EXPECT_GE(std::stoi(sample(page, "kelvarro_scores_open_connections")), 3);
    EXPECT_EQ(page.find("notice_lag"), std::string::npos);  // PostgreSQL only

    // The histogram's buckets grow to the count, which is every request answered before.
    const std::string bucket = "kelvarro_scores_request_duration_seconds_bucket{le=\"";
    long previous = 0;
    int buckets = 0;
    // Visits the buckets in page order. Their counts are cumulative, so a drop from one to the
    // next would mean a broken histogram.
    for (auto at = page.find(bucket); at != std::string::npos; at = page.find(bucket, at + 1)) {
        long n = std::stol(page.substr(page.find("} ", at) + 2));
        EXPECT_GE(n, previous);
        previous = n;
        ++buckets;
    }
    EXPECT_GT(buckets, 5);
    // Three uploads, one unknown path and one rank make 5; the request for this page is not yet
    // counted in its own answer.
    EXPECT_EQ(sample(page, bucket + "+Inf\"}"), "5");
    EXPECT_EQ(sample(page, "kelvarro_scores_request_duration_seconds_count"), "5");

    // Prometheus's text format: every sample has a TYPE above it and a number after it.
    const std::regex line(R"(([a-z_]+)(\{[a-z]+="[^"]*"(,[a-z]+="[^"]*")*\})? [0-9.e+-]+)");
    // Drops the newline added above, which would otherwise give an empty first line that fails the
    // pattern.
    std::istringstream lines(page.substr(1));
    std::string l;
    while (std::getline(lines, l)) {
        if (l.rfind("# ", 0) == 0) continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, line)) << l;
        std::string family = m[1].str();
        for (const char* suffix : {"_bucket", "_sum", "_count"}) {
            // A histogram's samples carry suffixes that its TYPE line lacks, so
            // "..._duration_seconds_bucket" is looked up as "..._duration_seconds". Other families
            // keep their full name.
            if (family.ends_with(suffix) && family.find("duration") != std::string::npos) {
                family.resize(family.size() - std::strlen(suffix));
            }
        }
        EXPECT_NE(page.find("# TYPE " + family + " "), std::string::npos) << l;
    }
}

}  // namespace

}  // namespace front_test
