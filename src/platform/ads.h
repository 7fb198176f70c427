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

/// How a rewarded video is shown.
struct AdShowOptions {
    bool backButtonDisabled = false;  // the device's back key does not end the video
    bool soundOn = true;
    std::string userName;  // passed on to the provider, which credits the reward to it
};

class Ads {
public:
    virtual ~Ads() = default;
    /// Sets up a provider; its events reach `listener` on the event thread.
    virtual void init(const std::string& provider, const std::string& appId,
                      std::function<void(const AdEvent&)> listener) = 0;
    virtual void load(const std::string& provider, const std::string& adType) = 0;
    /// The provider the next calls of the service are meant for, among those set up.
    virtual void setCurrentProvider(const std::string& provider) = 0;
    virtual void show(const std::string& provider, const std::string& adType,
                      const AdShowOptions& options = {}) = 0;
    virtual bool isLoaded(const std::string& provider, const std::string& adType) const = 0;
    /// Forgets the provider's listener; events still under way for it are dropped. Its next user
    /// sets it up afresh with init().
    virtual void release(const std::string& provider) = 0;
};

}  // namespace platform
