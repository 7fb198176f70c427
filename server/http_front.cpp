#include "http_front.h"

#include "rate_limit.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <httplib.h>
#include <mutex>

namespace scores {

namespace {

thread_local std::chrono::steady_clock::time_point requestStart;
thread_local std::string requestPlayer;

// Only names from the keyboard's set reach the log; anything else could forge log lines.
std::string loggable(const std::string& name) {
    return isValidName(name) ? name : "-";
}

std::string printable(const std::string& text) {
    std::string out = text.substr(0, 64);
    for (char& c : out) {
        if (c < 0x21 || c > 0x7e) c = '?';
    }
    return out;
}

}  // namespace

struct HttpFront::Impl {
    ScoreService& service;
    Config config;
    RateLimit limit;
    httplib::Server server;
    std::mutex logMutex;

    Impl(ScoreService& s, const Config& c) : service(s), config(c), limit(c.limitPerMinute) {}

    void logLine(const httplib::Request& req, const httplib::Response& res) {
        if (config.quiet) return;
        auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - requestStart)
                          .count();
        std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
        // Path only: the query holds the password and the signature.
        std::lock_guard lock(logMutex);
        std::fprintf(stderr, "%s %s %s %s %d %lld.%03lldms %s\n", stamp, req.remote_addr.c_str(),
                     printable(req.method).c_str(), printable(req.path).c_str(), res.status,
                     static_cast<long long>(micros / 1000), static_cast<long long>(micros % 1000),
                     loggable(requestPlayer).c_str());
    }
};

HttpFront::HttpFront(ScoreService& service, const Config& config)
    : impl_(std::make_unique<Impl>(service, config)) {
    auto& s = impl_->server;
    Impl* impl = impl_.get();
    int threads = config.threads;
    s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    s.set_keep_alive_max_count(100000);
    // Answers are one small write: without this, delayed acknowledgements add 40 ms to each.
    s.set_tcp_nodelay(true);
    // An idle connection holds a worker thread, and a stop waits for it: keep both short.
    s.set_keep_alive_timeout(2);
    s.set_payload_max_length(4096);
    // A browser build of the game calls from another origin; the answers hold nothing private.
    s.set_default_headers({{"Access-Control-Allow-Origin", "*"}});
    s.set_pre_routing_handler([impl](const httplib::Request& req, httplib::Response& res) {
        requestStart = std::chrono::steady_clock::now();
        requestPlayer.clear();
        if (impl->limit.allow(req.remote_addr, std::chrono::steady_clock::now())) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        res.status = 429;
        res.set_content(errors::tooMany, "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
    auto answer = [impl](const httplib::Request& req, httplib::Response& res) {
        auto q = req.target.find('?');
        std::string_view query = q == std::string::npos
                                     ? std::string_view{}
                                     : std::string_view(req.target).substr(q + 1);
        Answer a = impl->service.handle(req.path, query);
        requestPlayer = std::move(a.player);
        res.status = a.status;
        res.set_content(a.body, "text/plain");
    };
    for (const char* path : {"/addscore.php", "/changeusername.php", "/grabrank.php",
                             "/topscores.php", "/sourroundingranks.php", "/checkupdate.php"}) {
        s.Get(path, answer);
    }
    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) res.set_content(errors::notFound, "text/plain");
    });
    s.set_logger([impl](const httplib::Request& req, const httplib::Response& res) {
        impl->logLine(req, res);
    });
}

HttpFront::~HttpFront() = default;

int HttpFront::bind() {
    auto& s = impl_->server;
    // Without SO_REUSEPORT (the library's default sets it): a second service on a port taken
    // would otherwise start silently and share the requests with the first.
    s.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    if (impl_->config.port == 0) return s.bind_to_any_port(impl_->config.bind);
    return s.bind_to_port(impl_->config.bind, impl_->config.port) ? impl_->config.port : -1;
}

void HttpFront::serve() {
    impl_->server.listen_after_bind();
}

void HttpFront::stop() {
    impl_->server.stop();
}

}  // namespace scores
