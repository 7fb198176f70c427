#pragma once
// One exchange with the score service: the answer file deleted, the request sent, and on its
// end the file read. Callers keep their own busy flags and retry counts.
#include "online/score_answers.h"
#include "online/score_requests.h"
#include "platform/http.h"

#include <filesystem>
#include <functional>
#include <string>

namespace platform {
class Runtime;
}

namespace online {

struct ScoreAnswer {
    enum class Kind {
        Failed,  // no connection, time-out: the retry rule applies
        NoFile,  // the transfer ended, but no body arrived
        Body,    // the transfer ended with the answer file; its status code is not looked at
    };
    Kind kind = Kind::Failed;
    std::string body;            // the answer file's content (Body)
    std::filesystem::path file;  // the answer file's full path, for csv::read
    std::string error;           // what went wrong (Failed); names no query value
};

/// Deletes the request's answer file, then sends the request. `done` runs once on the event
/// thread, unless the request is cancelled through the runtime's HTTP service first; it runs
/// even when the screen that sent it is gone, so screens hand in a callback guarded by their
/// lifetime token. Nothing is logged: the query carries the password and the signature.
platform::RequestId sendRequest(platform::Runtime& rt, const ScoreRequest& request,
                                std::function<void(const ScoreAnswer&)> done);

/// The automatic retry: one, this long after a failure that was the first attempt of its
/// series (how a series is counted is the caller's: see `retriesAfter`).
inline constexpr double retryDelayMs = 2000;
/// Whether a failure after `attemptsInSeries` attempts is retried automatically.
inline bool retriesAfter(int attemptsInSeries) {
    return attemptsInSeries == 1;
}

}  // namespace online
