/*
 * Checks two ad services that work without a real ad network. LoggingAds answers the init, load
 * and show calls made here with an error, but only once the attached runtime runs a frame, so its
 * tests go through a fixture that owns a loop. ScriptedAds writes down the calls it gets and lets
 * a test fire events through report, which reaches the listener at once without a frame. In both,
 * events come back through the listener given to init, and release cuts a provider off. Heard
 * turns each event into one line of text, so order, phase and error flag are compared together.
 */
#include "media_loop.h"
#include "platform/ads_logging.h"
#include "platform/headless/scripted_ads.h"

#include <gtest/gtest.h>

namespace ads_test {

using platform::AdEvent;

namespace {

/// Events as listeners heard them: provider, phase, error flag.
struct Heard {
    std::vector<std::string> events;
    // The returned function keeps a pointer to this object, so a Heard must stay in place for as
    // long as events can still arrive.
    std::function<void(const AdEvent&)> listener() {
        return [this](const AdEvent& e) {
            // An error with a response reads "admob init error: no ad network on desktop"; an
            // event with neither is just "vungle cachedAdAvailable".
            events.push_back(e.provider + " " + e.phase + (e.isError ? " error" : "") +
                             (e.response.empty() ? "" : ": " + e.response));
        };
    }
};

// The service is declared before the loop, so the runtime that was handed its address is destroyed
// first.
struct LoggingAdsTest : ::testing::Test {
    platform::LoggingAds ads;
    std::unique_ptr<media_test::Loop> loop;
    Heard heard;

    void SetUp() override {
        platform::Services services;
        services.ads = &ads;
        loop = std::make_unique<media_test::Loop>(std::move(services));
        ads.attach(*loop->runtime);
    }
};

TEST_F(LoggingAdsTest, EveryCallFailsOnALaterFrame) {
    ads.init("admob", "unit", heard.listener());
    ads.load("admob", "interstitial");
    ads.show("admob", "interstitial");
    ads.init("vungle", "app", heard.listener());
    ads.show("vungle", "incentivized", {.userName = "ann"});
    EXPECT_TRUE(heard.events.empty());  // never from inside the call
    EXPECT_FALSE(ads.isLoaded("admob", "interstitial"));
    // One frame delivers all five failures, in the order of the calls. The phase depends on the
    // provider: a failed show is "shown" for admob but "adStart" for vungle.
    loop->runtime->frame();
    EXPECT_EQ(heard.events, (std::vector<std::string>{
                                "admob init error: no ad network on desktop",
                                "admob loaded error: no ad network on desktop",
                                "admob shown error: no ad network on desktop",
                                "vungle init error: no ad network on desktop",
                                "vungle adStart error: no ad network on desktop",
                            }));
}

TEST_F(LoggingAdsTest, ReleasedProviderHearsNothingMore) {
    ads.init("vungle", "app", heard.listener());
    ads.show("vungle", "incentivized");
    // Both failures are still waiting for a frame here, and release must drop them as well as
    // silence the later show.
    ads.release("vungle");
    ads.show("vungle", "incentivized");
    ads.show("admob", "interstitial");  // never initialised
    loop->runtime->frame();
    EXPECT_TRUE(heard.events.empty());
}

TEST(ScriptedAds, RecordsCallsByKind) {
    platform::ScriptedAds ads;
    ads.init("admob", "unit", {});
    ads.load("admob", "interstitial");
    ads.show("admob", "interstitial");
    ads.init("vungle", "app", {});
    ads.setCurrentProvider("vungle");
    ads.show("vungle", "incentivized", {.backButtonDisabled = true, .userName = "ann"});
    ads.release("vungle");
    EXPECT_EQ(ads.takeCalls(), (std::vector<std::string>{
                                   "interstitial:init", "interstitial:load", "interstitial:show",
                                   "rewardedVideo:init", "rewardedVideo:provider",
                                   "rewardedVideo:show", "rewardedVideo:release"}));
    EXPECT_EQ(ads.lastShowOptions().userName, "ann");
    EXPECT_TRUE(ads.lastShowOptions().backButtonDisabled);
    EXPECT_TRUE(ads.takeCalls().empty());
}

TEST(ScriptedAds, ReportsReachTheProviderTheyBelongTo) {
    platform::ScriptedAds ads;
    Heard heard;
    EXPECT_FALSE(ads.report("adStart", true));  // nobody listens yet
    ads.init("vungle", "app", heard.listener());
    ads.init("admob", "unit", heard.listener());
    EXPECT_TRUE(ads.report("adStart", true));
    EXPECT_TRUE(ads.report("cachedAdAvailable", false));
    EXPECT_TRUE(ads.report("loaded", false));
    EXPECT_TRUE(ads.report("somethingNew", false));  // to the one initialised last
    ads.release("admob");
    // An admob phase goes to vungle once admob is released, so report still returns true.
    EXPECT_TRUE(ads.report("loaded", true));  // no admob: the last one left
    ads.release("vungle");
    EXPECT_FALSE(ads.report("adEnd", false));
    EXPECT_EQ(heard.events, (std::vector<std::string>{
                                "vungle adStart error: scripted error",
                                "vungle cachedAdAvailable",
                                "admob loaded",
                                "admob somethingNew",
                                "vungle loaded error: scripted error",
                            }));
}

TEST(ScriptedAds, LoadedUntilShown) {
    platform::ScriptedAds ads;
    ads.init("admob", "unit", [](const AdEvent&) {});
    ads.load("admob", "interstitial");
    EXPECT_FALSE(ads.isLoaded("admob", "interstitial"));
    ads.report("loaded", true);
    // Neither the load call nor a failed load counts as loaded; only a "loaded" report without an
    // error does.
    EXPECT_FALSE(ads.isLoaded("admob", "interstitial"));
    ads.report("loaded", false);
    EXPECT_TRUE(ads.isLoaded("admob", "interstitial"));
    EXPECT_FALSE(ads.isLoaded("vungle", "incentivized"));
    ads.show("admob", "interstitial");
    EXPECT_FALSE(ads.isLoaded("admob", "interstitial"));
}

TEST(ScriptedAds, ListenerMayReleaseItsProvider) {
    platform::ScriptedAds ads;
    int heard = 0;
    // The listener removes itself while it is being called, so report has to survive losing the
    // entry it is working on.
    ads.init("vungle", "app", [&](const AdEvent&) {
        ++heard;
        ads.release("vungle");
    });
    EXPECT_TRUE(ads.report("adEnd", false));
    EXPECT_FALSE(ads.report("adView", false));
    EXPECT_EQ(heard, 1);
}

}  // namespace

}  // namespace ads_test
