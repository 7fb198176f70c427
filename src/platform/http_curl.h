#pragma once
// HTTP GET with libcurl: every transfer runs on one worker thread, completions on the loop.
#include "http.h"

#include <filesystem>
#include <memory>

namespace platform {

class Runtime;

/// Downloads run side by side on one worker thread. The body goes into a temporary file that is
/// renamed to the answer file on the event thread, just before the callback runs; a failed or
/// cancelled transfer leaves no answer file. Destroying the object aborts what is under way and
/// joins the worker.
class CurlHttp : public Http {
public:
    explicit CurlHttp(std::filesystem::path documentsDir);
    ~CurlHttp() override;
    CurlHttp(const CurlHttp&) = delete;
    CurlHttp& operator=(const CurlHttp&) = delete;

    /// Completions are posted to this runtime; call once it exists and before the first get().
    void attach(Runtime& runtime);

    RequestId get(const std::string& url, const std::string& fileName, int timeoutMs,
                  std::function<void(const HttpResult&)> done) override;
    void cancel(RequestId id) override;

    /// Requests whose callback has not yet run (event thread).
    std::size_t pendingCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace platform
