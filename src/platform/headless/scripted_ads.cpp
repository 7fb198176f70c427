/*
 * Records ad calls as text and plays the ad service's part by handing scripted events to the
 * listeners that init stored. Nothing happens on its own after a load or show: an event reaches
 * the game only through report, which picks a provider, updates the loaded set and runs the
 * listener before it returns. The listener map, the init order and the loaded set are keyed by
 * provider name, and release clears the provider from all three.
 */
#include "scripted_ads.h"

#include <algorithm>

namespace platform {

namespace {

const std::set<std::string> kVideoEvents = {"adStart", "adView", "adEnd", "cachedAdAvailable",
                                            "adLog"};
const std::set<std::string> kInterstitialEvents = {"loaded", "shown",  "displayed", "failed",
                                                   "closed", "hidden", "clicked",   "refreshed"};

}  // namespace

std::string ScriptedAds::kindOf(const std::string& provider) {
    if (provider == "admob") return "interstitial";
    if (provider == "vungle") return "rewardedVideo";
    return provider;
}

void ScriptedAds::record(const std::string& provider, const char* call) {
    m_calls.push_back(kindOf(provider) + ":" + call);
}

void ScriptedAds::init(const std::string& provider, const std::string&,
                       std::function<void(const AdEvent&)> listener) {
    record(provider, "init");
    m_listeners[provider] = std::move(listener);
    // Erasing first keeps each provider in the list once and moves a repeated init to the end:
    // init of a, b and a again leaves b, a.
    std::erase(m_initOrder, provider);
    m_initOrder.push_back(provider);
}

void ScriptedAds::load(const std::string& provider, const std::string&) {
    record(provider, "load");
}

void ScriptedAds::setCurrentProvider(const std::string& provider) {
    record(provider, "provider");
}

void ScriptedAds::show(const std::string& provider, const std::string&,
                       const AdShowOptions& options) {
    record(provider, "show");
    m_lastShow = options;
    // Showing uses the ad up, so isLoaded stays false until the script reports a new one.
    m_loaded.erase(provider);
}

bool ScriptedAds::isLoaded(const std::string& provider, const std::string&) const {
    return m_loaded.count(provider) > 0;
}

void ScriptedAds::release(const std::string& provider) {
    record(provider, "release");
    m_listeners.erase(provider);
    m_loaded.erase(provider);
    std::erase(m_initOrder, provider);
}

std::string ScriptedAds::providerFor(const std::string& event) const {
    auto has = [this](const char* p) { return m_listeners.count(p) > 0; };
    if (kVideoEvents.count(event) && has("vungle")) return "vungle";
    if (kInterstitialEvents.count(event) && has("admob")) return "admob";
    // Also reached by a listed event whose own provider has no listener: "adStart" with only
    // "admob" initialised goes to "admob".
    return m_initOrder.empty() ? std::string() : m_initOrder.back();
}

bool ScriptedAds::report(const std::string& event, bool isError) {
    std::string provider = providerFor(event);
    auto it = m_listeners.find(provider);
    // init may have stored an empty function, and calling that would throw, so it counts as no
    // listener.
    if (it == m_listeners.end() || !it->second) return false;
    // Marked before the listener runs, so a listener that asks isLoaded sees true, and one that
    // calls show clears the mark again.
    if (!isError && (event == "loaded" || event == "cachedAdAvailable")) m_loaded.insert(provider);
    // A copy: the listener may release or re-initialise its provider.
    auto listener = it->second;
    listener(AdEvent{provider, event, isError, isError ? "scripted error" : ""});
    return true;
}

std::vector<std::string> ScriptedAds::takeCalls() {
    std::vector<std::string> out;
    out.swap(m_calls);
    return out;
}

}  // namespace platform
