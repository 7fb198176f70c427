/*
 * Answers ad requests without a network: init keeps the provider's listener, and init, load and
 * show go through fail, which posts an error event to the runtime. A runtime has to be attached
 * before the first request.
 */
#include "ads_logging.h"

#include "runtime.h"

namespace platform {

void LoggingAds::attach(Runtime& runtime) {
    m_runtime = &runtime;
}

void LoggingAds::init(const std::string& provider, const std::string&,
                      std::function<void(const AdEvent&)> listener) {
    m_listeners[provider] = std::move(listener);
    fail(provider, "init");
}

void LoggingAds::load(const std::string& provider, const std::string&) {
    fail(provider, "loaded");
}

void LoggingAds::setCurrentProvider(const std::string&) {}

void LoggingAds::show(const std::string& provider, const std::string&, const AdShowOptions&) {
    fail(provider, provider == "vungle" ? "adStart" : "shown");
}

void LoggingAds::release(const std::string& provider) {
    m_listeners.erase(provider);
}

void LoggingAds::fail(const std::string& provider, const std::string& phase) {
    // Before attach the event is dropped, not kept for later.
    if (!m_runtime) return;
    // The listener is looked up when the event arrives, so a provider released meanwhile
    // hears nothing.
    m_runtime->post([this, provider, phase] {
        auto it = m_listeners.find(provider);
        if (it == m_listeners.end() || !it->second) return;
        // Called from a copy, since the listener may release its provider and so erase the map
        // entry.
        auto listener = it->second;
        listener(AdEvent{provider, phase, true, kResponse});
    });
}

}  // namespace platform
