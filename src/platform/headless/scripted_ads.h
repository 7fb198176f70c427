#pragma once
// Ads for the driver and tests: calls are recorded, events come from the script.
#include "platform/ads.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform {

/// Calls are recorded as kind ":" call, the kind being "interstitial" for the provider "admob",
/// "rewardedVideo" for "vungle" and the provider's own name for any other; for example
/// "interstitial:init", "rewardedVideo:provider" (setCurrentProvider), "rewardedVideo:show".
class ScriptedAds : public Ads {
public:
    void init(const std::string& provider, const std::string& appId,
              std::function<void(const AdEvent&)> listener) override;
    void load(const std::string& provider, const std::string& adType) override;
    void setCurrentProvider(const std::string& provider) override;
    void show(const std::string& provider, const std::string& adType,
              const AdShowOptions& options = {}) override;
    /// True once the script has reported "loaded" or "cachedAdAvailable" without an error, until
    /// the next show.
    bool isLoaded(const std::string& provider, const std::string& adType) const override;
    void release(const std::string& provider) override;

    /// Delivers an event at once to the provider it belongs to: the video service's event types
    /// ("adStart", "adView", "adEnd", "cachedAdAvailable", "adLog") go to "vungle", the
    /// interstitial phases ("loaded", "shown", "failed", "closed", ...) to "admob", each when
    /// that provider has a listener; anything else to the provider initialised last. Returns
    /// false when no listener could take it.
    bool report(const std::string& event, bool isError);

    /// The options of the latest show.
    const AdShowOptions& lastShowOptions() const { return m_lastShow; }

    /// The calls since the last call, in order; the list is cleared.
    std::vector<std::string> takeCalls();

    static std::string kindOf(const std::string& provider);

private:
    void record(const std::string& provider, const char* call);
    std::string providerFor(const std::string& event) const;

    std::map<std::string, std::function<void(const AdEvent&)>> m_listeners;
    std::vector<std::string> m_initOrder;  // providers with a listener, oldest first
    std::set<std::string> m_loaded;
    std::vector<std::string> m_calls;
    AdShowOptions m_lastShow;
};

}  // namespace platform
