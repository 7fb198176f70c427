#pragma once
// HTTP for the driver and tests: answers come from the script, on the virtual clock.
#include "platform/http.h"
#include "platform/ref.h"
#include "platform/timers.h"

#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Runtime;

/// A request whose path has a queued answer ends 50 ms later as scripted; any other request
/// fails with a time-out error once its time-out has run out, unless a real service was given
/// (forwardTo). Paths are matched on the URL's last path segment, without the query.
class ScriptedHttp : public Http {
public:
    static constexpr double kAnswerDelayMs = 50;

    explicit ScriptedHttp(std::filesystem::path documentsDir);
    ~ScriptedHttp() override;

    /// Answers and time-outs run on this runtime's timers; call once it exists. Requests still
    /// waiting when the HTTP goes are cancelled; those of a runtime that has gone went with it.
    void attach(Runtime& runtime);

    /// The next request to `path` ends with `body` written to its answer file.
    void answer(const std::string& path, std::string body);
    /// The next request to `path` fails with a connection error.
    void answerError(const std::string& path);
    /// The next request to `path` ends without an answer file.
    void answerNoFile(const std::string& path);

    /// Sends requests without a scripted answer to `real` instead, with a leading `fromBase` of
    /// their URL replaced by `toBase`. `real` is owned by the caller and must outlive this.
    void forwardTo(Http& real, std::string fromBase, std::string toBase);
    /// True while a request sent to the real service has not completed (the driver then lets
    /// virtual time run no faster than real time).
    bool hasPending() const { return !m_forwarded.empty(); }

    /// Every URL asked for since the last call, as it was asked: a forwarded request with the
    /// real service's base; the list is cleared.
    std::vector<std::string> takeRequests();

    RequestId get(const std::string& url, const std::string& fileName, int timeoutMs,
                  std::function<void(const HttpResult&)> done) override;
    void cancel(RequestId id) override;

    /// The part of a URL that answers are matched on: its last path segment.
    static std::string pathKey(const std::string& urlOrPath);

private:
    enum class Outcome { Body, Error, NoFile };
    struct Answer {
        Outcome outcome;
        std::string body;
    };
    // Takes copies: the timer action that calls it may be gone once `done` starts new timers.
    void finish(RequestId id, std::string fileName, std::optional<Answer> answer,
                std::function<void(const HttpResult&)> done);
    bool writeAnswer(const std::string& fileName, const std::string& body) const;

    std::filesystem::path m_dir;
    Ref<Runtime> m_runtime;
    std::map<std::string, std::deque<Answer>> m_answers;
    std::vector<std::string> m_requests;
    RequestId m_nextId = 1;
    std::map<RequestId, TimerHandle> m_timers;
    Http* m_real = nullptr;
    std::string m_fromBase, m_toBase;
    std::map<RequestId, RequestId> m_forwarded;  // our id -> the real service's
};

}  // namespace platform
