#pragma once
// Ads on the desktop, where there is no ad network: every call is answered with an error.
#include "ads.h"

#include <map>
#include <string>

namespace platform {

class Runtime;

/// Never blocks and never shows anything: init, load and show each report an error event to
/// the provider's listener on a later frame. A rewarded video that cannot be shown is reported
/// the way the video service reports it, as "adStart" with an error.
class LoggingAds : public Ads {
public:
    static constexpr const char* kResponse = "no ad network on desktop";

    /// Events are posted to this runtime; call once it exists.
    void attach(Runtime& runtime);

    void init(const std::string& provider, const std::string& appId,
              std::function<void(const AdEvent&)> listener) override;
    void load(const std::string& provider, const std::string& adType) override;
    void setCurrentProvider(const std::string& provider) override;
    void show(const std::string& provider, const std::string& adType,
              const AdShowOptions& options = {}) override;
    bool isLoaded(const std::string&, const std::string&) const override { return false; }
    void release(const std::string& provider) override;

private:
    void fail(const std::string& provider, const std::string& phase);

    Runtime* m_runtime = nullptr;
    std::map<std::string, std::function<void(const AdEvent&)>> m_listeners;
};

}  // namespace platform
