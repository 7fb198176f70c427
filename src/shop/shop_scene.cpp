/*
 * Runs the shop screen: four pages of boxes in one sliding group, a top bar with page buttons and
 * the coin read-out, and the purchases themselves. m_options holds the working record; the changes
 * made here are written back through save(), and the confirmation overlay reads that saved copy. A
 * touch on an unowned box sets m_screenLocked and opens the overlay, whose answer returns through
 * doBuy() or toTitleScreen(), and both release the lock. Page slides have their own flag,
 * m_pageSliding. Display objects are held as Refs and tested for null before later use.
 */
#include "shop/shop_scene.h"

#include <algorithm>

#include "core/languages.h"
#include "core/options.h"
#include "core/skins.h"
#include "core/sounds.h"
#include "platform/ads.h"
#include "platform/numbers.h"
#include "platform/runtime.h"
#include "shop/buy_overlay.h"

namespace shop {

using namespace platform;
using core::Sound;

namespace {

constexpr double kEntryMs = 500, kEntryStepMs = 50, kEntryShift = 10, kLockMs = 400;
constexpr double kSlideMs = 500, kCountMs = 1000, kBackGuardMs = 1000;
constexpr double kPageButtonScale = 0.8;
// The left edge is 960 - 60 - 70 = 830, and 120 units of room end at 950, which leaves 10 before
// the canvas edge.
constexpr double kCoinLeft = kW - 60 - 70, kCoinRoom = 120;
const Color kInk = Color::hex(kInkHex);
const Color kDarkened{0.55f, 0.55f, 0.55f};

Text& shopText(Group& g, std::string text, double size, Align align = Align::Center,
               double boxWidth = 0) {
    return g.newText({.text = std::move(text),
                      .size = size,
                      .boxWidth = boxWidth,
                      .align = align,
                      .color = kInk});
}

}  // namespace

void registerScenes(SceneManager& scenes) {
    scenes.registerScene("buy", [] { return std::make_unique<ShopScene>(); });
    scenes.registerScene("try-to-buy", [] { return std::make_unique<TryToBuyOverlay>(); });
}

// Exposes the two answers of the confirmation as actions too. A missing boxNo becomes 0, which
// doBuy() rejects before it touches the coins.
ShopScene::ShopScene() {
    actions().add("doBuy", [this](const Params& args) {
        doBuy(wholeParam(args, "boxNo", 0), get(args, "skinName").string(),
              wholeParam(args, "price", 0));
        return Value();
    });
    actions().add("toTitleScreen", [this](const Params&) { return Value(toTitleScreen()); });
}

// Order matters here: the options and language must be loaded before anything is built, since
// captions, button images and ownership depend on them. The page groups must exist before
// buildBox() dereferences them, and enterBoxes() needs the finished boxes because it animates from
// an offset to where they stand.
void ShopScene::create(const Params&) {
    Runtime& rt = runtime();
    m_options = core::loadOptions(rt.files());
    m_lang = m_options.getString("language", "en");
    // Written just on the first visit, so later visits cause no save at this point.
    if (m_options.getString("shopVisited") != "true") {
        m_options.set("shopVisited", "true");
        save();
    }
    if (videoForReindeer()) setUpVideo();

    view().newImage("buy-background.png").setPosition(kCx, kCy);
    buildTopBar();
    Group& boxes = view().newGroup();
    m_boxes = boxes.ref<Group>();
    for (auto& page : m_pageGroups) page = boxes.newGroup().ref<Group>();
    for (const ShopItem& item : kShopItems) buildBox(item);
    showOnlyPage(m_currentPage);
    enterBoxes();

    // Box and page touches are ignored for the first 400 ms; the main menu button and the back key
    // do not consult this lock.
    m_screenLocked = true;
    scope().after(kLockMs, [this] { m_screenLocked = false; });
    scope().onKey([this](const KeyEvent& e) { return onKey(e); });
}

void ShopScene::buildTopBar() {
    Group& bar = view().newGroup();
    // The bar hangs from the visible screen's top, which letter-boxing may raise.
    bar.holdToScreen(ScreenHold::HangFromTop, 58);
    bar.newImage("redeem-bg.png").setPosition(kCx, 0);
    Image& menu = bar.newImage("pause-tomainmenu.png");
    menu.setPosition(55, 0);
    menu.setTouchHandler([this](const TouchEvent& e) {
        if (e.phase == TouchEvent::Phase::Began) mainMenuTouched();
        return true;
    });
    // Each page number has a plain and a lit image at the same spot, and highlightPage() shows one
    // of the two. Their centres are 200, 344, 488 and 632. The touch handler sits on the plain
    // image alone, as the lit one stands for the page already chosen.
    for (int p = 1; p <= kPages; ++p) {
        const double x = kCx - 280 + 144.0 * (p - 1);
        const std::string n = std::to_string(p);
        Image& plain = bar.newImage(core::langImage("button-" + n, m_lang));
        Image& lit = bar.newImage(core::langImage("button-" + n + "h", m_lang));
        for (Image* img : {&plain, &lit}) {
            img->setPosition(x, 0);
            img->setScale(kPageButtonScale);
        }
        plain.setTouchHandler([this, p](const TouchEvent& e) {
            if (e.phase == TouchEvent::Phase::Began) pageTouched(p);
            return true;
        });
        m_pagePlain[p - 1] = plain.ref<Image>();
        m_pageLit[p - 1] = lit.ref<Image>();
    }
    highlightPage(1);
    // The read-out's box (centred at W - 60, 140 wide) starts at 830: the coin stands clear of
    // it, on its left.
    bar.newImage("no-of-coins.png").setPosition(kW - 162, 0);
    // Held by its left edge, where the box starts, so that a long number can be narrowed there.
    Text& readout = shopText(bar, "", 60);
    readout.setAnchor(0, 0.5);
    readout.setPosition(kCoinLeft, 0);
    m_coinText = readout.ref<Text>();
    showCoins(coins());
}

// The text is set before the scale because the scale is worked out from the new text's width. A
// width of 150 gives 120 / 150 = 0.8, while 120 or less keeps the full size.
void ShopScene::showCoins(int value) {
    Text* t = m_coinText.get();
    if (!t) return;
    t->setText(std::to_string(value));
    // The box reaches past the canvas's right edge: five digits end short of it at size 60,
    // a longer number is narrowed to the same room rather than cut off by the screen's edge.
    t->setScale(std::min(1.0, kCoinRoom / t->width));
}

// Builds one box inside its page's group and keeps Refs to its parts in m_views, indexed by box
// number - 1. Parts a box does not have, such as a caption of size 0 or the booster's leg and
// head, leave their Ref unset, which the code that reads them has to allow for. Centres are laid
// out for page 1 being in view: box 8 on page 2 stands at 83 + 36 + 7 * 132 = 1043, exactly 960 to
// the right of box 1.
void ShopScene::buildBox(const ShopItem& item) {
    Group& g = *m_pageGroups[item.page - 1].get();
    BoxView& v = m_views[item.box - 1];
    const double x = boxCentreX(item.box, item.page);
    const bool booster = isBooster(item);
    const bool owned = isOwned(m_options, item);

    Image& box = g.newImage(booster ? "playerbox-item.png" : "playerbox-bought.png");
    box.setPosition(x, kCy + 50);
    // The booster is never owned, so without the first test it would be darkened for good.
    if (!booster && !owned) box.tint = kDarkened;
    // The item is captured by reference, which holds because it is a row of the constant table and
    // outlives the scene. A copy local to the caller would not do.
    box.setTouchHandler([this, &item](const TouchEvent& e) {
        if (e.phase == TouchEvent::Phase::Began) boxTouched(item);
        return true;
    });
    v.box = box.ref<Image>();

    if (const int size = captionSize(item, m_lang); size > 0) {
        Text& caption = shopText(g, captionText(item, m_lang), size);
        caption.setPosition(x, kCy - 110);
        v.caption = caption.ref<Text>();
    }
    if (booster) {
        Image& pic = g.newImage("shop-boost.png");
        pic.setPosition(x, kCy + 20);
        v.picture = pic.ref<Image>();
    } else {
        const bool rabbit = std::string_view(item.skin) == "rabbit";
        Image& leg = g.newImage(core::legImage(item.skin));
        leg.setPosition(x, kCy + (rabbit ? 65 : 60));
        Image& head = g.newImage(headImage(item.skin));
        head.setPosition(x, kCy + (rabbit ? -44 : -49));
        v.leg = leg.ref<Image>();
        v.head = head.ref<Image>();
    }
    Image& worn = g.newImage("selected2.png");
    worn.setPosition(x, kCy + 200);
    // The mark is created for every box, hidden where it does not apply, so that wearSkin() has
    // just to switch visibility. The booster is bought but not worn.
    worn.isVisible = !booster && m_options.getString("playerSkin") == item.skin;
    v.worn = worn.ref<Image>();

    const bool video = std::string_view(item.skin) == kVideoSkin && videoForReindeer();
    const double labelY = kCy + (booster ? 160 : 205);
    Image& label = g.newImage(video ? core::langImage("button-video3", m_lang) : "coin-buy.png");
    // A coin image moves 28 to the left to make room for the price at x + 22; the video button has
    // no number beside it and stays centred.
    label.setPosition(video ? x : x - 28, labelY);
    Text& price = shopText(g, video ? "" : std::to_string(item.price), 30);
    price.setPosition(x + 22, labelY);
    // Both are still created for an owned item, merely hidden, so showBought() can treat a fresh
    // purchase the same way.
    label.isVisible = price.isVisible = !owned;
    v.priceLabel = label.ref<Image>();
    v.price = price.ref<Text>();

    if (booster) {
        Text& count = shopText(g, "", 30);
        count.setPosition(77, kCy + 217);
        m_boostsText = count.ref<Text>();
        // Has to follow the assignment of m_boostsText, as showBoosts() does nothing while that
        // Ref is empty.
        showBoosts();
    }
}

// Fades the first page's boxes in from 10 units to the left, one after another. Box 1 starts at
// once and box 7 after 6 * 50 = 300 ms, so the last one settles at 800 ms, after the 400 ms entry
// lock has ended. The other pages are hidden at this time and are left alone.
void ShopScene::enterBoxes() {
    for (const ShopItem& item : kShopItems) {
        if (item.page != 1) continue;
        const BoxView& v = m_views[item.box - 1];
        const double delay = (item.box - 1) * kEntryStepMs;
        auto enter = [&](DisplayObject* o) {
            if (o)
                scope().from(
                    *o,
                    {.x = o->x - kEntryShift, .alpha = 0.0, .timeMs = kEntryMs, .delayMs = delay});
        };
        for (DisplayObject* o : std::initializer_list<DisplayObject*>{
                 v.box.get(), v.caption.get(), v.leg.get(), v.head.get(), v.picture.get(),
                 v.worn.get(), v.priceLabel.get(), v.price.get()})
            enter(o);
        // The booster count is not part of BoxView, so it is added by hand to enter together with
        // box 1.
        if (item.box == 1) enter(m_boostsText.get());
    }
}

// Chooses between wearing, watching a video and buying. A touch on the skin already worn does
// nothing. The lock is taken before the choice; wearing releases it at once, whereas for a
// purchase it stays until the overlay has hidden and reported its answer. The booster reaches the
// purchase each time, since isOwned() is false for it.
void ShopScene::boxTouched(const ShopItem& item) {
    if (m_videoPanelShown || m_screenLocked) return;
    if (m_options.getString("playerSkin") == item.skin) return;
    m_screenLocked = true;
    if (isOwned(m_options, item)) {
        wearSkin(item.box, item.skin);
        core::playSound(Sound::tipped1, fxOn());
        m_screenLocked = false;
    } else if (std::string_view(item.skin) == kVideoSkin && videoForReindeer()) {
        askForVideo();
    } else {
        askToBuy(item);
        core::playSound(Sound::tipped1, fxOn());
    }
}

void ShopScene::askToBuy(const ShopItem& item) {
    // These keys are the ones TryToBuyOverlay::create() reads, and the overlay passes boxNo,
    // skinName and price back to doBuy() unchanged. The display name is already translated here.
    runtime().scenes().showOverlay("try-to-buy", Transition::fade(400),
                                   {{"boxNo", item.box},
                                    {"skinName", item.skin},
                                    {"price", item.price},
                                    {"skinDisplayName", captionText(item, m_lang)}});
}

// All marks are cleared before the new one is shown, so at most one box is marked without having
// to know which skin was worn before. The choice is saved straight away.
void ShopScene::wearSkin(int box, const std::string& skin) {
    for (BoxView& v : m_views)
        if (Image* worn = v.worn.get()) worn->isVisible = false;
    if (Image* worn = m_views[box - 1].worn.get()) worn->isVisible = true;
    m_options.set("playerSkin", skin);
    save();
}

// Changes the display alone; the caller records the ownership.
void ShopScene::showBought(int box) {
    BoxView& v = m_views[box - 1];
    if (Image* label = v.priceLabel.get()) label->isVisible = false;
    if (Text* price = v.price.get()) price->isVisible = false;
    if (Image* b = v.box.get()) b->tint = Color{};
}

// Carries out a purchase that has already been agreed to. It does not compare the price with the
// balance: the overlay did that before it offered a yes. With 250 coins and a price of 100, the
// record drops to 150 at once while the read-out counts down from 250. A skin is also marked as
// owned and put on.
void ShopScene::doBuy(int boxNo, const std::string& skinName, int price) {
    if (boxNo < 1 || boxNo > kBoxes) return;
    const int left = coins() - price;
    m_options.set("coins", left);
    if (skinName == kBooster) {
        m_options.set("boosts", m_options.getNumber("boosts") + 1);
        // Saved before the read-out moves: a shop left now keeps the purchase.
        save();
        animateCoinCounter(left + price, left, kCountMs);
        core::playSound(Sound::spendcoins, fxOn());
        showBoosts();
    } else {
        showBought(boxNo);
        // The skin's name is itself the options key for ownership, so this line is what makes
        // isOwned() true from now on.
        m_options.set(skinName, "true");
        save();
        animateCoinCounter(left + price, left, kCountMs);
        core::playSound(Sound::spendcoins, fxOn());
        // Saves a second time, now with the new skin as the one worn.
        wearSkin(boxNo, skinName);
    }
    m_screenLocked = false;
}

bool ShopScene::toTitleScreen() {
    m_screenLocked = false;
    return true;
}

// Counts the read-out from one value to the other by elapsed time, so the frame rate does not
// change how long it takes. From 250 to 150 over 1000 ms it shows 200 at 500 ms. A count still
// running is cancelled first, otherwise two callbacks would write to the same text.
void ShopScene::animateCoinCounter(int from, int to, double ms) {
    m_coinCount.cancel();
    const double start = runtime().now();
    auto show = [this](int value) { showCoins(value); };
    show(from);
    m_coinCount = scope().onFrame([this, show, from, to, ms, start] {
        const double elapsed = runtime().now() - start;
        // Shown before the end is tested, so the last frame puts the exact final value on screen
        // even when it comes late.
        show(coinCountValue(from, to, elapsed, ms));
        if (elapsed >= ms) m_coinCount.cancel();
    });
}

void ShopScene::showBoosts() {
    if (Text* t = m_boostsText.get())
        t->setText(core::languages::text("own", m_lang) + " " +
                   std::to_string(
                       platform::clampedInt(m_options.getNumber("boosts"), INT_MIN, INT_MAX, 0)));
}

// Rejects the current page as well as any touch during a slide. The button lights up at once,
// while m_currentPage follows at the end of the slide.
void ShopScene::pageTouched(int page) {
    if (m_videoPanelShown || m_pageSliding || page == m_currentPage || m_screenLocked) return;
    core::playSound(Sound::tipped1, fxOn());
    showShopPage(page);
    highlightPage(page);
}

void ShopScene::showShopPage(int page) {
    Group* boxes = m_boxes.get();
    if (!boxes) return;
    m_pageSliding = true;
    // Every page passes by on the way, so all of them are drawn while the slide runs.
    for (auto& p : m_pageGroups)
        if (Group* g = p.get()) g->isVisible = true;
    // The target is relative to the present position, so a slide must not start while another
    // runs; m_pageSliding sees to that. From page 1 to page 3 the group moves by (1 - 3) * 960 =
    // -1920.
    scope().to(*boxes, {.x = boxes->x + (m_currentPage - page) * kW,
                        .timeMs = kSlideMs,
                        .onComplete = [this, page] {
                            // Changed here and not earlier, because the distance above is worked
                            // out from the page being left.
                            m_currentPage = page;
                            m_pageSliding = false;
                            showOnlyPage(page);
                        }});
}

void ShopScene::showOnlyPage(int page) {
    for (int p = 1; p <= kPages; ++p)
        if (Group* g = m_pageGroups[p - 1].get()) g->isVisible = p == page;
}

void ShopScene::highlightPage(int page) {
    for (int p = 1; p <= kPages; ++p) {
        if (Image* plain = m_pagePlain[p - 1].get()) plain->isVisible = p != page;
        if (Image* lit = m_pageLit[p - 1].get()) lit->isVisible = p == page;
    }
}

void ShopScene::mainMenuTouched() {
    if (m_videoPanelShown || m_leaving) return;
    m_leaving = true;  // the scene goes between frames; a second request would build two menus
    save();
    runtime().scenes().gotoScene("menu", Transition::none());
    core::playSound(Sound::tipped1, fxOn());
    // Keeps boxes and pages from reacting in the time until the scene is replaced.
    m_screenLocked = true;
}

bool ShopScene::onKey(const KeyEvent& e) {
    // Every key is handled here. The back key acts as it goes up: acting on the way down would
    // leave the up to the menu, whose default for it leaves the game.
    if (e.key != KeyEvent::Key::Back || e.phase != KeyEvent::Phase::Up) return true;
    SceneManager& sm = runtime().scenes();
    // For 1000 ms after a back key went to an overlay, further ones are swallowed. The
    // confirmation takes 400 ms to fade, so a quick second press does not also leave the shop.
    if (m_backKeyGuard) return true;
    if (!sm.isOverlayShown()) {
        mainMenuTouched();
    } else if (Scene* overlay = sm.overlay()) {
        // Only the purchase confirmation is told of the key, but the guard below is set whichever
        // overlay is up.
        if (auto* confirm = dynamic_cast<TryToBuyOverlay*>(overlay)) confirm->hwBackKey();
        m_backKeyGuard = true;
        scope().after(kBackGuardMs, [this] { m_backKeyGuard = false; });
    }
    return true;
}

void ShopScene::save() {
    core::saveData(runtime().files(), m_options, core::optionsFileName);
}

std::string ShopScene::fxOn() const {
    return m_options.getString("fxOn");
}

int ShopScene::coins() const {
    // The stored number is brought into int range before any arithmetic or display uses it.
    return platform::clampedInt(m_options.getNumber("coins"), INT_MIN, INT_MAX, 0);
}

void ShopScene::destroy() {
    // The key handler and the timers go with the scope; the video service is handed back.
    if (m_videoSetUp) runtime().ads().release("vungle");
}

// Reports what is on screen rather than what the record holds, so during a count coinText still
// differs from the saved coins. Objects that are gone or were never built yield empty strings,
// zeros or false.
Json ShopScene::state() const {
    Json s = Json::object();
    s.set("lang", m_lang);
    s.set("currentPage", m_currentPage);
    s.set("pageSliding", m_pageSliding);
    s.set("screenLocked", m_screenLocked);
    s.set("backKeyGuard", m_backKeyGuard);
    s.set("waitingForVideo", m_waitingForVideo);
    s.set("videoPanelShown", m_videoPanelShown);
    s.set("rewardBoxNo", m_rewardBoxNo);
    s.set("rewardSkin", m_rewardSkin);
    s.set("videoWaitSeconds", m_videoWaitSeconds);
    s.set("videoRetryTimer", m_videoRetryTimer.isActive());
    const Text* coinsText = m_coinText.get();
    s.set("coinText", coinsText ? coinsText->text() : "");
    const Text* boosts = m_boostsText.get();
    s.set("boostsText", boosts ? boosts->text() : "");
    const Text* message = m_videoMessage.get();
    s.set("videoMessage", message ? message->text() : "");
    // Box positions are relative to the sliding group, so its offset is added to get the place on
    // the canvas: on page 2 the shift is -960 and box 8 reports 1043 - 960 = 83.
    const double shift = m_boxes.get() ? m_boxes.get()->x : 0;
    Json boxes = Json::array();
    for (const ShopItem& item : kShopItems) {
        const BoxView& v = m_views[item.box - 1];
        const Image* box = v.box.get();
        const Text* caption = v.caption.get();
        const Image* worn = v.worn.get();
        const Image* label = v.priceLabel.get();
        Json b = Json::object();
        b.set("box", item.box);
        b.set("skin", item.skin);
        b.set("x", box ? box->x + shift : 0);
        b.set("darkened", box && box->tint == kDarkened);
        b.set("caption", caption ? caption->text() : "");
        b.set("captionSize", caption ? caption->def().size : 0);
        b.set("worn", worn && worn->isVisible);
        b.set("priceLabel", label && label->isVisible ? label->file() : "");
        b.set("price", v.price.get() && v.price.get()->isVisible ? v.price.get()->text() : "");
        boxes.push(b);
    }
    s.set("boxes", boxes);
    return s;
}

}  // namespace shop
