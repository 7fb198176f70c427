#pragma once
// The score service's address the page chose (?service=URL, config.json), put in place of the
// build's: requests to the build's base go to the chosen one, with the rest of the path kept.
// Header-only, so the native tests hold it without a browser.
#include <string>
#include <utility>

namespace platform {

class ServiceBase {
public:
    /// `chosen` empty keeps the build's address. Paths are appended to the base, so the chosen
    /// one gets the build's trailing slash when it lacks one.
    ServiceBase(std::string built, std::string chosen) : m_from(std::move(built)) {
        if (chosen.empty() || m_from.empty()) return;
        if (m_from.back() == '/' && chosen.back() != '/') chosen += '/';
        m_to = std::move(chosen);
    }

    /// The address to fetch for `url`: on the chosen service when `url` is on the build's.
    std::string apply(const std::string& url) const {
        if (m_to.empty() || url.compare(0, m_from.size(), m_from) != 0) return url;
        return m_to + url.substr(m_from.size());
    }

private:
    std::string m_from, m_to;
};

}  // namespace platform
