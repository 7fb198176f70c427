/*
 * Asks for a yes or no on one shop item, or only reports that the coins fall short, and passes the
 * result to the scene beneath. create() reads the parameters and the saved options and picks one
 * of two layouts. The buttons and the back key share m_answered, so just the first answer counts,
 * and m_confirmed records whether it was a yes. That answer starts the fade, and didHide()
 * delivers it once the overlay has gone; nothing is bought or saved here.
 */
#include "shop/buy_overlay.h"

#include "core/languages.h"
#include "core/options.h"
#include "core/overlay_parts.h"
#include "core/sounds.h"
#include "platform/numbers.h"
#include "platform/runtime.h"
#include "platform/scope.h"
#include "shop/shop_items.h"

namespace shop {

using namespace platform;
using core::Sound;

namespace {

constexpr double kHideMs = 400;
const Color kInk = Color::hex(kInkHex);

}  // namespace

std::string buyQuestion(const std::string& skinName, const std::string& displayName,
                        const std::string& lang) {
    const char* lead = skinName == kBooster ? "buyA" : "buy";
    return core::languages::text(lead, lang) + " " + displayName + "?";
}

TryToBuyOverlay::TryToBuyOverlay() {
    actions().add("hwBackKey", [this](const Params&) { return Value(hwBackKey()); });
}

// The balance comes from the options file and not from the shop, so the shop must have saved its
// coins before it opens this overlay.
void TryToBuyOverlay::create(const Params& params) {
    m_boxNo = wholeParam(params, "boxNo", 0);
    m_skinName = get(params, "skinName").string();
    m_price = wholeParam(params, "price", 0);
    m_skinDisplayName = get(params, "skinDisplayName").string();
    m_options = core::loadOptions(runtime().files());
    m_lang = m_options.getString("language", "en");

    Group& v = view();
    core::dimScreen(scope(), v);
    v.newImage("buy-stuff-really-bg.png").setPosition(kCx, kCy);
    v.newImage(core::langImage("buy-stuff-really-title", m_lang)).setPosition(kCx, kCy - 110);

    // An exact match is enough: 100 coins buy an item priced at 100.
    m_enough = m_options.getNumber("coins") >= m_price;
    if (!m_enough) {
        Text& msg = v.newText({.text = core::languages::text("notEnoughCoins", m_lang),
                               .size = 35,
                               .boxWidth = 350,
                               .align = Align::Center,
                               .color = kInk});
        msg.setPosition(kCx, kCy - 20);
        m_message = msg.ref<Text>();
        // The single button counts as a no, so m_confirmed stays false and doBuy() cannot follow
        // from this layout.
        button("button-ok-big.png", kCx, kCy + 92, false);
        core::playSound(Sound::denied, m_options.getString("fxOn"));
        return;
    }
    Text& question = v.newText({.text = buyQuestion(m_skinName, m_skinDisplayName, m_lang),
                                .size = 55,
                                .boxWidth = 350,
                                .align = Align::Center,
                                .color = kInk});
    question.setPosition(kCx, kCy - 20);
    m_message = question.ref<Text>();
    button(core::langImage("button-nope", m_lang), kCx - 93, kCy + 92, false);
    button(core::langImage("button-yes", m_lang), kCx + 88, kCy + 92, true);
}

Image& TryToBuyOverlay::button(const std::string& file, double x, double y, bool yes) {
    Image& img = view().newImage(file);
    img.setPosition(x, y);
    img.setTouchHandler([this, yes](const TouchEvent& e) {
        if (e.phase != TouchEvent::Phase::Began || m_answered) return true;
        // Set before hide(), so that a second touch on either button, or the back key during the
        // fade, changes neither the answer nor the transition.
        m_answered = true;
        core::playSound(Sound::tipped1, m_options.getString("fxOn"));
        m_confirmed = yes;
        hide();
        return true;
    });
    return img;
}

bool TryToBuyOverlay::hwBackKey() {
    // A no; once a button is taken the overlay is on its way out already.
    if (!m_answered) {
        m_answered = true;
        hide();
    }
    return true;
}

void TryToBuyOverlay::hide() {
    runtime().scenes().hideOverlay(Transition::fade(kHideMs));
}

void TryToBuyOverlay::didHide() {
    // The parent is reached through the BuyParent interface; a parent that does not implement it
    // gets no answer.
    auto* shop = dynamic_cast<BuyParent*>(parentScene());
    if (!shop) return;
    if (m_confirmed)
        shop->doBuy(m_boxNo, m_skinName, m_price);
    else
        shop->toTitleScreen();
}

Json TryToBuyOverlay::state() const {
    Json s = Json::object();
    s.set("lang", m_lang);
    s.set("boxNo", m_boxNo);
    s.set("skinName", m_skinName);
    s.set("price", m_price);
    s.set("skinDisplayName", m_skinDisplayName);
    s.set("enoughCoins", m_enough);
    s.set("answered", m_answered);
    s.set("confirmed", m_confirmed);
    const Text* msg = m_message.get();
    s.set("message", msg ? msg->text() : "");
    return s;
}

}  // namespace shop
