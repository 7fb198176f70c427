#pragma once
// HTTP GET of a URL into a file of the documents directory.
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

struct HttpResult {
    bool isError = false;
    std::string error;     // what went wrong when isError
    int status = 0;        // HTTP status when the transfer ended
    std::string fileName;  // the answer file asked for
};

using RequestId = std::uint64_t;

class Http {
public:
    virtual ~Http() = default;
    /// Starts a download of `url` into `fileName` in the documents directory. The callback runs
    /// on the event thread once, unless the request is cancelled first.
    virtual RequestId get(const std::string& url, const std::string& fileName, int timeoutMs,
                          std::function<void(const HttpResult&)> done) = 0;
    virtual void cancel(RequestId id) = 0;
};

}  // namespace platform
