#include "menus/update_check.h"

#include <charconv>
#include <string>

#include "build_settings.h"
#include "menus/store_pages.h"
#include "platform/files.h"
#include "platform/runtime.h"

namespace menus {

namespace {
constexpr const char* kAnswerFile = "newestVersion.ss";
constexpr int kTimeoutMs = 5000;

// Until the score-service client serves the version request, the menu builds it here.
std::string versionUrl(bool android) {
    return std::string(settings::scoreServiceBase) +
           "checkupdate.php?q=" + (android ? "currentVersion" : "currentVersionIOS");
}
}  // namespace

std::optional<long> answeredVersion(std::string_view body) {
    const auto first = body.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return std::nullopt;
    body = body.substr(first, body.find_last_not_of(" \t\r\n") - first + 1);
    long v = 0;
    const char* end = body.data() + body.size();
    auto [ptr, ec] = std::from_chars(body.data(), end, v);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return v;
}

void UpdateCheck::start(std::function<void()> onNewer) {
    cancel();
    m_rt.files().remove(kAnswerFile);
    // The http service drops the callback of a cancelled request; the check cancels it before
    // it goes, so the callback never outlives it.
    m_pending =
        m_rt.http().get(versionUrl(isAndroid(m_rt)), kAnswerFile, kTimeoutMs,
                        [this, onNewer = std::move(onNewer)](const platform::HttpResult& r) {
                            m_pending = 0;
                            if (r.isError) return;
                            const auto body = m_rt.files().read(kAnswerFile);
                            if (!body) return;
                            const auto v = answeredVersion(*body);
                            if (v && *v > settings::installedVersion) onNewer();
                        });
}

void UpdateCheck::cancel() {
    if (m_pending) m_rt.http().cancel(m_pending);
    m_pending = 0;
}

}  // namespace menus
