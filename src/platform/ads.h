#pragma once
// Ad services: interstitials in the match, rewarded videos in the shop.
#include <functional>
#include <string>

namespace platform {

struct AdEvent {
    std::string provider;  // "admob", "vungle"
    std::string
        phase;  // such as "init", "loaded", "shown", "adStart", "adEnd", "cachedAdAvailable"
    bool isError = false;
    std::string response;  // the service's message
};

class Ads {
public:
    virtual ~Ads() = default;
    /// Sets up a provider; its events reach `listener` on the event thread.
    virtual void init(const std::string& provider, const std::string& appId,
                      std::function<void(const AdEvent&)> listener) = 0;
    virtual void load(const std::string& provider, const std::string& adType) = 0;
    virtual void show(const std::string& provider, const std::string& adType,
                      const std::string& userName = {}) = 0;
    virtual bool isLoaded(const std::string& provider, const std::string& adType) const = 0;
    /// Forgets the provider's listener; events still under way for it are dropped. Its next user
    /// sets it up afresh with init().
    virtual void release(const std::string& provider) = 0;
};

}  // namespace platform
