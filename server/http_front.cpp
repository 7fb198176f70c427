#include "http_front.h"

#include "rate_limit.h"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <list>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace scores {

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

constexpr std::size_t headerLimit = 8192;
constexpr std::size_t bodyLimit = 4096;
constexpr auto stopGraceMax = std::chrono::seconds(3);

// Only names from the keyboard's set reach the log; anything else could forge log lines.
std::string loggable(const std::string& name) {
    return isValidName(name) ? name : "-";
}

std::string printable(std::string_view text) {
    std::string out(text.substr(0, 64));
    for (char& c : out) {
        if (c < 0x21 || c > 0x7e) c = '?';
    }
    return out;
}

const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Unknown";
    }
}

int coresWeMayUse() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

class Session;

// One thread's share of the connections. Everything in it is touched on that thread only, so a
// connection needs no lock and no strand.
struct Loop {
    asio::io_context ioc{1};
    asio::steady_timer sweep{ioc};
    std::list<Session*> sessions;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
};

class Front {
public:
    Front(ScoreService& s, Metrics& m, const Config& c);

    int bind();
    void serve();
    void stop();

    ScoreService& service;
    Metrics& metrics;
    const Config config;
    const Clock::duration headerDeadline;
    const Clock::duration requestDeadline;
    // A stop gives requests under way at most this much more.
    const Clock::duration stopGrace;
    // Deadlines are checked by one sweep a tick per thread rather than a timer per request,
    // which would cost a timer update on every request.
    const Clock::duration tick;
    // PostgreSQL's ranks wait for a round trip: they run beside the connection threads, which
    // meanwhile serve everything else. Writes need no thread of ours while they wait.
    const bool readsWait;
    RateLimit limit;
    std::atomic<bool> stopping{false};

    void releaseAddress(const std::string& address);
    void logLine(const std::string& address, std::string_view method, std::string_view path,
                 int status, Clock::duration took, const std::string& player);
    void sessionEnded(Loop& loop);

private:
    void accept();
    void admit(Loop& loop, tcp::socket socket);
    void arm(Loop& loop);

    std::mutex logMutex_;
    std::mutex addressMutex_;
    std::unordered_map<std::string, int> openPerAddress_;
    std::size_t nextLoop_ = 0;

public:
    asio::thread_pool storagePool;

private:
    // Declared last: destroyed first, while what the connections use still stands.
    std::vector<std::unique_ptr<Loop>> loops_;
    tcp::acceptor acceptor_;
    asio::steady_timer acceptPause_;
};

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(Front& front, Loop& loop, tcp::socket socket, std::string address)
        : front_(front), loop_(loop), socket_(std::move(socket)), address_(std::move(address)),
          buffer_(headerLimit + bodyLimit) {
        front_.metrics.openConnection();
    }

    ~Session() {
        front_.metrics.closeConnection();
        releaseAddress();
        if (listed_) {
            loop_.sessions.erase(at_);
            front_.sessionEnded(loop_);
        }
    }

    // On the loop's thread.
    void start() {
        // Accepted as the stop came, after the loop closed its idle ones: closed as one of
        // them, since the loop may no longer sweep.
        if (front_.stopping) return;
        at_ = loop_.sessions.insert(loop_.sessions.end(), this);
        listed_ = true;
        readRequest();
    }

    void sweep(Clock::time_point now) {
        bool late = false;
        if (phase_ == Phase::Reading) {
            if (front_.stopping && idle()) return close();
            late = (!parser_->is_header_done() && now >= headerDue_) || now >= requestDue_;
        } else if (phase_ == Phase::Writing) {
            late = now >= requestDue_;
        }
        if (late) {
            front_.metrics.countTimeout();
            close();
        }
    }

    // Idle connections close at once; a request under way keeps at most the stop's grace.
    void stopping(Clock::time_point now) {
        if (phase_ == Phase::Reading && idle()) return close();
        capDeadlines(now);
    }

private:
    enum class Phase { Reading, Working, Writing };

    void capDeadlines(Clock::time_point now) {
        headerDue_ = std::min(headerDue_, now + front_.stopGrace);
        requestDue_ = std::min(requestDue_, now + front_.stopGrace);
    }

    bool idle() const { return buffer_.size() == 0 && !parser_->got_some(); }

    // Gives the connection's place under the per-address cap back once: before its last answer
    // goes out, so a client that reads it and connects again is never refused for it.
    void releaseAddress() {
        if (released_) return;
        released_ = true;
        front_.releaseAddress(address_);
    }

    void close() {
        releaseAddress();
        error_code ignored;
        socket_.close(ignored);  // the pending read or write ends, and with it the session
    }

    void readRequest() {
        phase_ = Phase::Reading;
        auto now = Clock::now();
        headerDue_ = now + front_.headerDeadline;
        requestDue_ = now + front_.requestDeadline;
        if (front_.stopping) capDeadlines(now);
        parser_.emplace();
        parser_->header_limit(headerLimit);
        parser_->body_limit(bodyLimit);
        // A request already in the buffer (pipelined behind the last) is parsed before reading.
        http::async_read(
            socket_, buffer_, *parser_,
            [self = shared_from_this()](error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(error_code ec) {
        if (ec == asio::error::operation_aborted || ec == http::error::end_of_stream ||
            ec == http::error::partial_message || ec == asio::error::eof ||
            ec == asio::error::connection_reset || !socket_.is_open()) {
            return;
        }
        auto start = Clock::now();
        phase_ = Phase::Working;
        if (ec) {
            // Malformed, or past the limits: answered once, then the connection closes, since
            // where the next request would start is unknown.
            keepAlive_ = false;
            int status = ec == http::error::body_limit     ? 413
                         : ec == http::error::header_limit ? 431
                                                           : 400;
            return respond({.status = status, .body = errors::badRequest}, "-", "other", start);
        }
        auto& req = parser_->get();
        keepAlive_ = req.keep_alive();
        head_ = req.method() == http::verb::head;
        // Views into the parser's message, which nothing touches until the answer is written.
        std::string_view method(req.method_string().data(), req.method_string().size());
        std::string_view target(req.target().data(), req.target().size());
        auto q = target.find('?');
        std::string_view path = target.substr(0, q);
        std::string_view query = q == target.npos ? std::string_view() : target.substr(q + 1);

        if (!front_.limit.allow(address_, start)) {
            return respond({.status = 429, .body = errors::tooMany}, method, path, start);
        }
        if (req.method() != http::verb::get && !head_) {
            return respond({.status = 404, .body = errors::notFound}, method, path, start);
        }
        if (path == "/metrics") {
            return respond({.body = front_.metrics.exposition()}, method, path, start,
                           "text/plain; version=0.0.4");
        }
        if (ScoreService::writes(path)) {
            // The store answers from a thread of its own once the commit is on disk; no thread
            // waits for it meanwhile.
            return front_.service.handle(
                path, query,
                [self = shared_from_this(), method, path, start](Answer a) mutable {
                    // Moved, so the last reference to the session drops on its own thread.
                    auto& ioc = self->loop_.ioc;
                    asio::post(ioc, [self = std::move(self), a = std::move(a), method, path,
                                     start]() mutable {
                        self->respond(std::move(a), method, path, start);
                    });
                });
        }
        if (!front_.readsWait) {
            return respond(front_.service.handle(path, query), method, path, start);
        }
        asio::post(
            front_.storagePool, [self = shared_from_this(), method, path, query, start]() mutable {
                Answer a = self->front_.service.handle(path, query);
                // Moved, so the last reference to the session drops on its own thread.
                auto& ioc = self->loop_.ioc;
                asio::post(ioc,
                           [self = std::move(self), a = std::move(a), method, path,
                            start]() mutable { self->respond(std::move(a), method, path, start); });
            });
    }

    void respond(Answer a, std::string_view method, std::string_view path, Clock::time_point start,
                 const char* contentType = "text/plain") {
        auto took = Clock::now() - start;
        front_.metrics.countRequest(path, a.status, a.body, took);
        front_.logLine(address_, method, path, a.status, took, a.player);
        if (front_.stopping) keepAlive_ = false;

        out_.clear();
        out_ += "HTTP/1.1 ";
        out_ += std::to_string(a.status);
        out_ += ' ';
        out_ += reason(a.status);
        // A browser build of the game calls from another origin; the answers hold nothing
        // private.
        out_ += "\r\nAccess-Control-Allow-Origin: *\r\nContent-Type: ";
        out_ += contentType;
        out_ += "\r\nContent-Length: ";
        out_ += std::to_string(a.body.size());
        out_ += keepAlive_ ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n";
        if (!head_) out_ += a.body;

        phase_ = Phase::Writing;
        if (!keepAlive_) releaseAddress();
        asio::async_write(
            socket_, asio::buffer(out_),
            [self = shared_from_this()](error_code ec, std::size_t) { self->onWrite(ec); });
    }

    void onWrite(error_code ec) {
        if (ec) return;
        if (keepAlive_ && !front_.stopping) return readRequest();
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        socket_.close(ignored);
    }

    Front& front_;
    Loop& loop_;
    tcp::socket socket_;
    std::string address_;
    boost::beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string out_;
    Phase phase_ = Phase::Reading;
    Clock::time_point headerDue_;
    Clock::time_point requestDue_;
    bool keepAlive_ = true;
    bool head_ = false;
    bool listed_ = false;
    bool released_ = false;
    std::list<Session*>::iterator at_;
};

Front::Front(ScoreService& s, Metrics& m, const Config& c)
    : service(s), metrics(m), config(c),
      headerDeadline(std::chrono::milliseconds(c.headerDeadlineMs)),
      requestDeadline(std::chrono::milliseconds(c.requestDeadlineMs)),
      stopGrace(std::min<Clock::duration>(headerDeadline, stopGraceMax)),
      tick(std::clamp<Clock::duration>(std::min(headerDeadline, requestDeadline) / 10,
                                       std::chrono::milliseconds(10),
                                       std::chrono::milliseconds(250))),
      readsWait(c.db.rfind("postgres", 0) == 0), limit(c.limitPerMinute),
      storagePool(readsWait ? static_cast<std::size_t>(c.threads) : 1), loops_([&] {
          std::vector<std::unique_ptr<Loop>> loops;
          int n = c.ioThreads > 0 ? c.ioThreads : coresWeMayUse();
          for (int i = 0; i < n; ++i) loops.push_back(std::make_unique<Loop>());
          return loops;
      }()),
      acceptor_(loops_[0]->ioc), acceptPause_(loops_[0]->ioc) {}

int Front::bind() {
    error_code ec;
    tcp::endpoint endpoint;
    if (auto address = asio::ip::make_address(config.bind, ec); !ec) {
        endpoint = tcp::endpoint(address, static_cast<unsigned short>(config.port));
    } else {  // a host name, such as localhost
        tcp::resolver resolver(loops_[0]->ioc);
        auto found =
            resolver.resolve(config.bind, std::to_string(config.port), tcp::resolver::passive, ec);
        if (ec || found.empty()) return -1;
        endpoint = found.begin()->endpoint();
    }
    // SO_REUSEADDR but not SO_REUSEPORT: a second service on a port taken must fail to start
    // rather than share the requests with the first.
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return -1;
    return acceptor_.local_endpoint().port();
}

void Front::accept() {
    Loop& loop = *loops_[nextLoop_++ % loops_.size()];
    acceptor_.async_accept(loop.ioc, [this, &loop](error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || stopping) return;
        if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
            ec == asio::error::no_memory) {
            // Out of descriptors: accepting again at once would spin. Give closes a moment.
            acceptPause_.expires_after(std::chrono::milliseconds(50));
            acceptPause_.async_wait([this](error_code e) {
                if (!e && !stopping) accept();
            });
            return;
        }
        if (!ec) admit(loop, std::move(socket));
        accept();
    });
}

void Front::admit(Loop& loop, tcp::socket socket) {
    error_code ec;
    auto peer = socket.remote_endpoint(ec);
    if (ec) return;
    std::string address = peer.address().to_string();
    {
        std::lock_guard lock(addressMutex_);
        int& open = openPerAddress_[address];
        if (config.perAddress > 0 && open >= config.perAddress) {
            metrics.countRefused();
            return;  // the socket closes as it goes out of scope
        }
        ++open;
    }
    // Answers are one small write: without this, delayed acknowledgements add 40 ms to each.
    socket.set_option(tcp::no_delay(true), ec);
    auto session = std::make_shared<Session>(*this, loop, std::move(socket), std::move(address));
    asio::post(loop.ioc, [session = std::move(session)] { session->start(); });
}

void Front::releaseAddress(const std::string& address) {
    std::lock_guard lock(addressMutex_);
    auto it = openPerAddress_.find(address);
    if (it != openPerAddress_.end() && --it->second <= 0) openPerAddress_.erase(it);
}

void Front::sessionEnded(Loop& loop) {
    if (stopping && loop.sessions.empty()) {
        loop.work.reset();
        loop.sweep.cancel();
    }
}

void Front::arm(Loop& loop) {
    loop.sweep.expires_after(tick);
    loop.sweep.async_wait([this, &loop](error_code) {
        auto now = Clock::now();
        for (auto it = loop.sessions.begin(); it != loop.sessions.end();) {
            (*it++)->sweep(now);  // a close ends the session later, never inside the loop
        }
        if (stopping && loop.sessions.empty()) {
            loop.work.reset();
            return;
        }
        arm(loop);
    });
}

void Front::serve() {
    accept();
    for (auto& loop : loops_) {
        loop->work.emplace(loop->ioc.get_executor());
        arm(*loop);
    }
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < loops_.size(); ++i) {
        threads.emplace_back([&loop = *loops_[i]] {
            pthread_setname_np(pthread_self(), "io");
            loop.ioc.run();
        });
    }
    pthread_setname_np(pthread_self(), "io");  // for top -H and perf
    loops_[0]->ioc.run();
    for (auto& t : threads) t.join();
    storagePool.join();
}

void Front::stop() {
    if (stopping.exchange(true)) return;
    asio::post(loops_[0]->ioc, [this] {
        error_code ignored;
        acceptor_.close(ignored);
        acceptPause_.cancel();
    });
    for (auto& l : loops_) {
        asio::post(l->ioc, [this, &loop = *l] {
            auto now = Clock::now();
            for (auto it = loop.sessions.begin(); it != loop.sessions.end();) {
                (*it++)->stopping(now);
            }
            sessionEnded(loop);
        });
    }
}

void Front::logLine(const std::string& address, std::string_view method, std::string_view path,
                    int status, Clock::duration took, const std::string& player) {
    if (config.quiet) return;
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    // Path only: the query holds the password and the signature.
    std::lock_guard lock(logMutex_);
    std::fprintf(stderr, "%s %s %s %s %d %lld.%03lldms %s\n", stamp, address.c_str(),
                 printable(method).c_str(), printable(path).c_str(), status,
                 static_cast<long long>(micros / 1000), static_cast<long long>(micros % 1000),
                 loggable(player).c_str());
}

}  // namespace

struct HttpFront::Impl {
    Impl(ScoreService& s, Metrics& m, const Config& c) : front(s, m, c) {}
    Front front;
};

HttpFront::HttpFront(ScoreService& service, Metrics& metrics, const Config& config)
    : impl_(std::make_unique<Impl>(service, metrics, config)) {}

HttpFront::~HttpFront() = default;

int HttpFront::bind() {
    return impl_->front.bind();
}

void HttpFront::serve() {
    impl_->front.serve();
}

void HttpFront::stop() {
    impl_->front.stop();
}

}  // namespace scores
