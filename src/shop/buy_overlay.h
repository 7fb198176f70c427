#pragma once
// The purchase confirmation (overlay "try-to-buy"): asks whether to buy, or says that the coins
// are not enough, and calls the shop back with the answer once it has hidden.
#include <string>

#include "core/loadsave.h"
#include "platform/display.h"
#include "platform/scene.h"

namespace shop {

/// Parameters: boxNo, skinName ("boost" for the booster), price, skinDisplayName. Writes no
/// options. Method: "hwBackKey" {} -> true, a no without sound.
class TryToBuyOverlay : public platform::Scene {
public:
    void create(const platform::Params& params) override;
    void didHide() override;
    platform::Value call(const std::string& method, const platform::Params& args) override;
    platform::Json state() const override;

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
