#pragma once
// HTTP GET in the browser, through emscripten_fetch, with the completion contract of CurlHttp.
#include "platform/http.h"
#include "service_base.h"

#include <filesystem>
#include <memory>

namespace platform {

class Runtime;

/// The browser does the transfer; its answer is held in memory until the next frame, where it is
/// written to a temporary file that is renamed to the answer file just before the callback runs.
/// Like CurlHttp: an answer with any HTTP status counts as the end of the transfer, a failed
/// (no answer, time-out) or cancelled request leaves no answer file, and the callback runs at
/// most once. Destroying the object aborts what is under way without calling back.
class FetchHttp : public Http {
public:
    explicit FetchHttp(std::filesystem::path documentsDir);
    ~FetchHttp() override;
    FetchHttp(const FetchHttp&) = delete;
    FetchHttp& operator=(const FetchHttp&) = delete;

    /// Completions are posted to this runtime; call once it exists and before the first get().
    void attach(Runtime& runtime);
    /// Requests to the build's score service go where `base` says from now on.
    void setServiceBase(ServiceBase base);

    RequestId get(const std::string& url, const std::string& fileName, int timeoutMs,
                  std::function<void(const HttpResult&)> done) override;
    void cancel(RequestId id) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace platform
