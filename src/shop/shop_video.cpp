// The shop's rewarded video: the reindeer on Android, the waiting panel and the reward.
#include <iostream>

#include "build_settings.h"
#include "core/device.h"
#include "core/languages.h"
#include "core/overlay_parts.h"
#include "core/sounds.h"
#include "platform/ads.h"
#include "platform/runtime.h"
#include "shop/shop_scene.h"

namespace shop {

using namespace platform;
using core::Sound;

namespace {

constexpr const char* kProvider = "vungle";
constexpr const char* kAdType = "incentivized";
constexpr double kRetryMs = 1000, kSpinMs = 1000, kUnlockAfterAbortMs = 100;
constexpr int kLastMessageSecond = 60;

}  // namespace

// Asked when the box is drawn and again when it is tapped. Both must get the same answer, or a box
// with a video button would open the purchase.
bool ShopScene::videoForReindeer() const {
    return core::deviceProfile(runtime().device().model, runtime().device().environment).isAndroid;
}

void ShopScene::setUpVideo() {
    // Once the reindeer is owned no video is needed; m_videoSetUp stays false and destroy() then
    // leaves the service alone.
    if (m_options.getString(kVideoSkin, "") == "true") return;
    Ads& ads = runtime().ads();
    // Events may come after the shop has gone; the guard drops them then.
    ads.init(kProvider, settings::storePackageId,
             scope().guard([this](const AdEvent& e) { onVideoAdEvent(e); }));
    ads.setCurrentProvider(kProvider);
    m_videoSetUp = true;
}

// The waiting flag and the reward are set before the video is requested, because the events that
// answer the request read them.
void ShopScene::askForVideo() {
    m_videoWaitSeconds = 0;
    m_waitingForVideo = true;
    m_rewardSkin = kVideoSkin;
    // Must be the box that kShopItems gives kVideoSkin: showBought and wearSkin find the box by
    // this number alone, here m_views[26].
    m_rewardBoxNo = 27;
    showVideo();
    core::playSound(Sound::tipped1, fxOn());
}

// Gives no result itself; success or failure arrives later in onVideoAdEvent.
void ShopScene::showVideo() {
    runtime().ads().show(kProvider, kAdType,
                         {.backButtonDisabled = true,
                          .soundOn = fxOn() == "true",
                          .userName = m_options.getString("username")});
}

void ShopScene::onVideoAdEvent(const AdEvent& e) {
    if (e.isError) std::cerr << "Message from the ads library: " << e.response << "\n";
    if (e.phase == "adStart") {
        // The first failed start opens the panel. Failures of the later retries find it already
        // shown and change nothing.
        if (e.isError && m_waitingForVideo && !m_videoPanelShown) showVideoWaitPanel();
    } else if (e.phase == "cachedAdAvailable") {
        if (m_waitingForVideo) {
            showVideo();
            // Without the timer no further tick asks for another showing on top of this one.
            m_videoRetryTimer.cancel();
        }
    } else if (e.phase == "adView" || e.phase == "adEnd") {
        grantVideoReward();
    }
}

void ShopScene::showVideoWaitPanel() {
    // While this is set, boxes, page buttons and the way to the menu ignore touches, so the abort
    // button is the way out.
    m_videoPanelShown = true;
    Group& panel = view().newGroup();
    m_panel = panel.ref<Group>();
    core::blackScreen(panel, 0.6);
    panel.newImage("loading-video-bg.png").setPosition(kCx, kCy);
    panel.newImage(core::langImage("loading-video-title", m_lang)).setPosition(kCx, kCy - 109);
    Text& message = panel.newText({.text = core::languages::text("infoText1", m_lang),
                                   .size = 35,
                                   .boxWidth = 350,
                                   .align = Align::Center,
                                   .color = Color::hex(kInkHex)});
    message.setPosition(kCx, kCy - 20);
    m_videoMessage = message.ref<Text>();
    Image& ball = panel.newImage("ball-loading.png");
    ball.setPosition(kCx, kCy + 66);
    spinLoadingBall(ball);
    Image& abort = panel.newImage(core::langImage("button-abort", m_lang));
    abort.width = 121;
    abort.height = 38;
    abort.setPosition(kCx, kCy + 115);
    abort.setTouchHandler([this](const TouchEvent& e) {
        if (e.phase == TouchEvent::Phase::Began) abortVideo();
        return true;
    });

    m_videoRetryTimer.cancel();
    // Fires once a second, and goes on until a cached ad arrives or the panel is removed.
    m_videoRetryTimer =
        scope().start({.delayMs = kRetryMs, .iterations = 0, .action = [this] { videoTick(); }});
}

// Turns the ball to 360 degrees in a second, back to 0 in the next, then starts over. Each step
// looks the ball up through its Ref, so the chain ends by itself when the panel is gone.
void ShopScene::spinLoadingBall(Image& ball) {
    scope().to(ball, {.rotation = 360.0,
                      .timeMs = kSpinMs,
                      .easing = Easing::OutQuart,
                      .onComplete = [this, ref = ball.ref<Image>()] {
                          if (Image* b = ref.get())
                              scope().to(*b, {.rotation = 0.0,
                                              .timeMs = kSpinMs,
                                              .easing = Easing::OutQuart,
                                              .onComplete = [this, ref] {
                                                  if (Image* again = ref.get())
                                                      spinLoadingBall(*again);
                                              }});
                      }});
}

// Every tick asks for the video again. The text changes at 10, 20 and so on up to 60 seconds,
// using keys such as infoText10; at 70 the text of second 60 stays.
void ShopScene::videoTick() {
    ++m_videoWaitSeconds;
    if (m_videoWaitSeconds % 10 == 0 && m_videoWaitSeconds <= kLastMessageSecond)
        if (Text* message = m_videoMessage.get())
            message->setText(
                core::languages::text("infoText" + std::to_string(m_videoWaitSeconds), m_lang));
    showVideo();
}

// Boxes and pages stay locked for 100 ms after the panel has gone. m_rewardSkin is kept, so an
// "adView" or "adEnd" that comes later still grants the skin.
void ShopScene::abortVideo() {
    core::playSound(Sound::tipped1, fxOn());
    m_waitingForVideo = false;
    removeVideoPanel();
    scope().after(kUnlockAfterAbortMs, [this] { m_screenLocked = false; });
}

// Shared by abort and reward. The timer stops first, so no tick runs for a panel that is gone; the
// Refs are then cleared and touches elsewhere are let through again.
void ShopScene::removeVideoPanel() {
    m_videoRetryTimer.cancel();
    if (Group* panel = m_panel.get()) panel->removeSelf();
    m_panel.reset();
    m_videoMessage.reset();
    m_videoPanelShown = false;
}

void ShopScene::grantVideoReward() {
    // Only a skin the shop asked a video for, and once: a second event of the same video (both
    // "adView" and "adEnd") finds it owned.
    if (m_rewardSkin.empty() || m_options.getString(m_rewardSkin, "") == "true") return;
    m_waitingForVideo = false;
    if (m_videoPanelShown) removeVideoPanel();
    showBought(m_rewardBoxNo);
    // Ownership is saved before the skin is put on, and from here on it makes the test at the top
    // refuse a second reward. wearSkin saves once more with the worn skin.
    m_options.set(m_rewardSkin, "true");
    save();
    wearSkin(m_rewardBoxNo, m_rewardSkin);
    m_screenLocked = false;
}

}  // namespace shop
