#pragma once
// HTTP GET with libcurl: every transfer runs on one worker thread, completions on the loop.
#include "http.h"

#include <cstddef>
#include <filesystem>
#include <memory>

namespace platform {

class Runtime;

/// Downloads run side by side on one worker thread. The body goes into a temporary file that is
/// renamed to the answer file on the event thread, just before the callback runs; a failed or
/// cancelled transfer leaves no answer file. Only http and https URLs are fetched, a time-out
/// must be positive, and an answer beyond kMaxAnswerBytes ends as an error; each of these
/// completes with an error without waiting.
///
/// Teardown in either order is safe: completions go through the runtime's poster, so a worker
/// that outlives the runtime drops them, and close() (also run by the destructor) stops the
/// worker and drops whatever completion is still waiting on the loop.
class CurlHttp : public Http {
public:
    static constexpr std::size_t kMaxAnswerBytes = 1 << 20;

    explicit CurlHttp(std::filesystem::path documentsDir);
    ~CurlHttp() override;
    CurlHttp(const CurlHttp&) = delete;
    CurlHttp& operator=(const CurlHttp&) = delete;

    /// Completions are posted to this runtime; call once it exists and before the first get().
    void attach(Runtime& runtime);

    RequestId get(const std::string& url, const std::string& fileName, int timeoutMs,
                  std::function<void(const HttpResult&)> done) override;
    void cancel(RequestId id) override;

    /// Aborts every transfer, joins the worker and drops every completion not yet run; no
    /// callback runs afterwards and later requests never call back. Event thread.
    void close();

    /// Requests whose callback has not yet run (event thread).
    std::size_t pendingCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace platform
