#pragma once
// The shop (scene "buy"): coins buy skins and boosters, owned skins are worn with one tap, and
// on Android the reindeer is earned by a rewarded video.
#include <array>
#include <string>

#include "core/loadsave.h"
#include "platform/display.h"
#include "platform/scene.h"
#include "platform/scope.h"
#include "shop/buy_overlay.h"
#include "shop/shop_items.h"

namespace platform {
struct AdEvent;
struct KeyEvent;
}  // namespace platform

namespace shop {

/// The confirmation reaches it through BuyParent. The driver's actions:
///   "doBuy" {boxNo, skinName, price}
///   "toTitleScreen" {}                 -> true
class ShopScene : public platform::Scene, public BuyParent {
public:
    ShopScene();
    void create(const platform::Params& params) override;
    void destroy() override;
    platform::Json state() const override;

    void doBuy(int boxNo, const std::string& skinName, int price) override;
    bool toTitleScreen() override;

private:
    /// What one box is drawn with; each may be missing (no caption, no preview on the booster).
    struct BoxView {
        platform::Ref<platform::Image> box, leg, head, picture, worn, priceLabel;
        platform::Ref<platform::Text> caption, price;
    };

    void buildTopBar();
    void buildBox(const ShopItem& item);
    void enterBoxes();
    void boxTouched(const ShopItem& item);
    void pageTouched(int page);
    void showShopPage(int page);
    void showOnlyPage(int page);
    void highlightPage(int page);
    void mainMenuTouched();
    bool onKey(const platform::KeyEvent& e);
    void askToBuy(const ShopItem& item);
    void wearSkin(int box, const std::string& skin);
    void showBought(int box);
    void animateCoinCounter(int from, int to, double ms);
    void showCoins(int value);
    void showBoosts();
    void save();
    std::string fxOn() const;
    int coins() const;
    bool videoForReindeer() const;

    // The rewarded video (shop_video.cpp).
    void setUpVideo();
    void askForVideo();
    void showVideo();
    void onVideoAdEvent(const platform::AdEvent& e);
    void showVideoWaitPanel();
    void spinLoadingBall(platform::Image& ball);
    void videoTick();
    void abortVideo();
    void removeVideoPanel();
    void grantVideoReward();

    core::OptionsRecord m_options;
    std::string m_lang = "en";
    int m_currentPage = 1;
    bool m_pageSliding = false;
    bool m_screenLocked = false;
    bool m_backKeyGuard = false;
    bool m_leaving = false;
    bool m_videoSetUp = false;
    bool m_waitingForVideo = false;
    bool m_videoPanelShown = false;
    int m_rewardBoxNo = 0;
    std::string m_rewardSkin;
    int m_videoWaitSeconds = 0;
    platform::ScopedTimer m_videoRetryTimer;
    platform::Registration m_coinCount;

    platform::Ref<platform::Group> m_boxes, m_panel;
    /// One group a page inside m_boxes: a wide screen would show the neighbours beside the page.
    std::array<platform::Ref<platform::Group>, kPages> m_pageGroups;
    std::array<BoxView, kBoxes> m_views;
    platform::Ref<platform::Text> m_coinText, m_boostsText, m_videoMessage;
    std::array<platform::Ref<platform::Image>, kPages> m_pagePlain, m_pageLit;
};

/// Registers the scene "buy" and the overlay "try-to-buy".
void registerScenes(platform::SceneManager& scenes);

}  // namespace shop
