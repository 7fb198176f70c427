#pragma once
// The HTTP side of the service: the six paths and /metrics over HTTP/1.1 with keep-alive and
// pipelining, the per-address caps, the deadlines, the CORS header and one log line per request.
// Event-driven (Asio, with Beast's parser): a few threads serve every connection, so a slow or
// idle client holds a little memory and no thread.
#include "config.h"
#include "metrics.h"
#include "score_service.h"

#include <memory>

namespace scores {

class HttpFront {
public:
    /// `service` and `metrics` are the caller's and must outlive the front.
    HttpFront(ScoreService& service, Metrics& metrics, const Config& config);
    ~HttpFront();

    /// Binds the address and port (a free one for port 0); the port bound, or -1.
    int bind();
    /// Serves until stop(). After a stop, idle connections close at once; requests under way
    /// finish, or meet their deadline, which a stop brings to at most min(header deadline, 3 s)
    /// away; then serve() returns.
    void serve();
    /// Safe from any thread, and before serve(): serve() then returns at once.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace scores
