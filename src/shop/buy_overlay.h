#pragma once
// The purchase confirmation (overlay "try-to-buy"): asks whether to buy, or says that the coins
// are not enough, and hands the answer to the shop once it has hidden.
#include <string>

#include "core/loadsave.h"
#include "platform/display.h"
#include "platform/scene.h"

namespace shop {

/// The shop beneath the purchase confirmation.
class BuyParent {
public:
    virtual ~BuyParent() = default;
    /// A yes with enough coins.
    virtual void doBuy(int boxNo, const std::string& skinName, int price) = 0;
    /// Any other answer: the shop takes touches again.
    virtual bool toTitleScreen() = 0;
};

/// Parameters: boxNo, skinName ("boost" for the booster), price, skinDisplayName. Writes no
/// options. The driver's action: "hwBackKey" {} -> true, a no without sound.
class TryToBuyOverlay : public platform::Scene {
public:
    TryToBuyOverlay();
    void create(const platform::Params& params) override;
    void didHide() override;
    platform::Json state() const override;

    /// The back key, which the shop hands on while the overlay stands.
    bool hwBackKey();

private:
    platform::Image& button(const std::string& file, double x, double y, bool yes);
    void hide();

    core::OptionsRecord m_options;
    std::string m_lang = "en";
    int m_boxNo = 0;
    std::string m_skinName, m_skinDisplayName;
    int m_price = 0;
    bool m_enough = false;
    bool m_answered = false;
    bool m_confirmed = false;
    platform::Ref<platform::Text> m_message;
};

/// The question for an item: `buy` (skins) or `buyA` (the booster), a blank, the name and "?".
std::string buyQuestion(const std::string& skinName, const std::string& displayName,
                        const std::string& lang);

}  // namespace shop
