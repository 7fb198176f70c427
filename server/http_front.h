#pragma once
// The HTTP side of the service: cpp-httplib serving the six paths, the per-address limit, the
// CORS header and one log line per request.
#include "config.h"
#include "score_service.h"

#include <functional>
#include <memory>
#include <string>

namespace scores {

class HttpFront {
public:
    /// `service` is the caller's and must outlive the front.
    HttpFront(ScoreService& service, const Config& config);
    ~HttpFront();

    /// Binds the address and port (a free one for port 0); the port bound, or -1.
    int bind();
    /// Serves until stop(); requests under way when stop() is called are finished first.
    void serve();
    /// Safe from any thread.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace scores
