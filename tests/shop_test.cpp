// The shop and its purchase confirmation on the headless platform: the catalogue's layout and
// captions, buying and wearing, the back key, and the rewarded video with its waiting panel.
#include "shop/shop_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/languages.h"
#include "hub_fixture.h"
#include "platform/headless/scripted_ads.h"
#include "shop/buy_overlay.h"
#include "shop/shop_items.h"

namespace shop_test {

using hub_test::HubFixture;

using namespace platform;

namespace {

// Canvas positions of the tap targets: the row of boxes, the two answers of the confirmation, and
// the bar with the main-menu button.
constexpr double kBoxY = 330, kYesX = 568, kNopeX = 387, kButtonY = 362, kMenuX = 55, kBarY = 58;
constexpr double kAbortY = 385;

// Centre of box k while its own page is shown. Box 10 is third on page 2: 9 % 7 = 2, so 83 + 264 =
// 347.
double boxX(int k) {
    return 83 + 132 * ((k - 1) % 7);
}

TEST(ShopCatalogue, SevenBoxesAPageAScreenWidthApart) {
    for (int k = 1; k <= shop::kBoxes; ++k) {
        const shop::ShopItem& item = shop::shopItem(k);
        EXPECT_EQ(item.box, k);
        // Integer division puts boxes 1 to 7 on page 1 and 8 to 14 on page 2. Box 8 therefore
        // stands at 83 + 960 = 1043 before any slide.
        EXPECT_EQ(item.page, (k - 1) / 7 + 1) << k;
        EXPECT_DOUBLE_EQ(shop::boxCentreX(k, item.page), boxX(k) + 960 * (item.page - 1)) << k;
    }
    // Boxes count from 1 to 28, so both neighbours of that range must be refused rather than read
    // past the table.
    EXPECT_THROW(shop::shopItem(0), std::out_of_range);
    EXPECT_THROW(shop::shopItem(29), std::out_of_range);
}

TEST(ShopCatalogue, TheCoinCountShowsTheWholePartAndEndsOnTheNewTotal) {
    struct Case {
        int from, to;
        double atMs;
        int shown;
    };
    // Values run in a straight line over the 1000 ms and are then cut to the whole part. At 1600
    // ms the same line would give 20 - 32 = -12, so the time has to be held at the end of the
    // count.
    const Case cases[] = {
        {20, 0, 0, 20},        // the old total first
        {20, 0, 16.7, 19},     // 19.666: the whole part, not the nearest
        {20, 0, 500, 10},      //
        {20, 0, 999, 0},       // 0.02
        {20, 0, 1000, 0},      // exactly down to 0
        {20, 0, 1600, 0},      // a late frame does not go below
        {120, 100, 990, 100},  // 100.2
        {100, 100, 500, 100},  // nothing to count
        {5, 0, 250, 3},        // 3.75
    };
    for (const Case& c : cases)
        EXPECT_EQ(shop::coinCountValue(c.from, c.to, c.atMs, 1000), c.shown)
            << c.from << " -> " << c.to << " at " << c.atMs;
}

TEST(ShopCatalogue, TheQuestionNamesTheItemInTheOverlaysLanguage) {
    struct Case {
        const char *skin, *lang, *question;
    };
    // The skin is passed along with its caption because the booster's question carries an article
    // and a skin's does not.
    const Case cases[] = {
        {"argentina", "en", "Buy Argentina?"},     {"boost", "en", "Buy a Booster?"},
        {"argentina", "de", "Kaufe Argentinien?"}, {"boost", "de", "Kaufe einen Booster?"},
        {"argentina", "vie", "Kauf Argentinien?"}, {"boost", "vie", "Kauf an Booster?"},
        {"chicken", "en", "Buy Chicken?"},         {"santa", "vie", "Kauf Weihnochtsmaxl?"},
    };
    for (const Case& c : cases) {
        const shop::ShopItem* item = nullptr;
        for (const shop::ShopItem& i : shop::kShopItems)
            if (std::string(i.skin) == c.skin) item = &i;
        // Stops here if the catalogue lacks the skin, since the next line dereferences the
        // pointer.
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(shop::buyQuestion(c.skin, shop::captionText(*item, c.lang), c.lang), c.question);
    }
}

struct ShopTest : ::testing::Test, HubFixture {
    // Takes the platform options so that a derived fixture can run the same shop on another device
    // model.
    explicit ShopTest(HeadlessOptions options = {}) : HubFixture(std::move(options)) {}

    /// Into the shop with the record changed, past the entry lock.
    void enterShop(const std::function<void(core::OptionsRecord&)>& change = {}) {
        // The record must be written before the scene is entered, because the shop builds its
        // boxes and read-outs from it. Each call starts from a fresh record, so nothing a test
        // bought earlier carries over.
        writeOptions(change);
        go("buy");
        runFor(450);
        // Drops the sounds and advertising calls caused by the entry itself, so later checks
        // compare just what the test's own taps caused. A test about the entry calls has to go to
        // the shop without this helper.
        sounds();
        env.ads().takeCalls();
    }
    Json shop() { return state("buy"); }
    // Returns a reference into the state passed in, so the caller must keep that state in a
    // variable, as the two helpers below do. Boxes count from 1 and the array from 0.
    const Json& box(const Json& s, int k) { return s.find("boxes")->items()[k - 1]; }
    std::string boxText(int k, const char* key) {
        const Json s = shop();
        return box(s, k).find(key)->asString();
    }
    bool boxFlag(int k, const char* key) {
        const Json s = shop();
        return box(s, k).find(key)->asBool();
    }
    double number(const std::string& screen, const char* key) {
        return state(screen).find(key)->asNumber();
    }
    std::string text(const std::string& screen, const char* key) {
        return state(screen).find(key)->asString();
    }
    // Works for a box whose page is showing. On another page the same tap would land on the box in
    // the same column there.
    void tapBox(int k) { tap(boxX(k), kBoxY); }
    // The page buttons stand 144 apart: page 1 at 200, 2 at 344, 3 at 488 and 4 at 632. The wait
    // outlasts the slide, during which further page taps are ignored.
    void slideTo(int page) {
        tap(200 + 144 * (page - 1), kBarY);
        runFor(520);
    }
    /// Taps a box on its page and waits for the confirmation to stand.
    void ask(int k) {
        const int page = (k - 1) / 7 + 1;
        // Slides just when needed and before tapping, because all pages share the same seven
        // columns.
        if (static_cast<int>(number("buy", "currentPage")) != page) slideTo(page);
        tapBox(k);
        runFor(450);
    }
    // Presses a button of the confirmation and waits until it has faded out and its result has
    // been applied.
    void answer(double x) {
        tap(x, kButtonY);
        runFor(450);
    }
    void back() {
        // Press and release each get a frame of their own, so the scene handles them as two
        // separate events.
        rt.deliverKey({KeyEvent::Phase::Down, KeyEvent::Key::Back});
        rt.frame();
        rt.deliverKey({KeyEvent::Phase::Up, KeyEvent::Key::Back});
        rt.frame();
    }
    int showCalls() {
        int n = 0;
        // Reading the calls empties the list, so the result counts the shows since the last
        // reading. Some tests call this without using the result, just to start again from zero.
        for (const std::string& c : env.ads().takeCalls()) n += c == "rewardedVideo:show";
        return n;
    }
};

TEST_F(ShopTest, EveryBoxStandsByTheFormulaAndAPageSlidesByWholeScreenWidths) {
    enterShop();
    runFor(400);  // the last box of page 1 comes in 300 ms late
    Json s = shop();
    for (int k = 1; k <= shop::kBoxes; ++k)
        EXPECT_DOUBLE_EQ(box(s, k).find("x")->asNumber(), boxX(k) + 960 * ((k - 1) / 7)) << k;

    // The button at 488 belongs to page 3, two pages away.
    tap(488, kBarY);
    runFor(250);
    EXPECT_TRUE(flag("buy", "pageSliding"));
    // The current page changes when the slide ends, so halfway through it is still the old one.
    EXPECT_EQ(number("buy", "currentPage"), 1);
    tap(632, kBarY);  // no second slide while one runs
    runFor(270);
    EXPECT_FALSE(flag("buy", "pageSliding"));
    EXPECT_EQ(number("buy", "currentPage"), 3);
    s = shop();
    // Two pages of 960 have moved all boxes left by 1920. Box 15 now stands at 83 + 1920 - 1920 =
    // 83, where box 1 was.
    for (int k = 1; k <= shop::kBoxes; ++k)
        EXPECT_DOUBLE_EQ(box(s, k).find("x")->asNumber(), boxX(k) + 960 * ((k - 1) / 7) - 1920)
            << k;
    EXPECT_TRUE(shows("button-3h_en.png"));
    EXPECT_FALSE(shows("button-3_en.png"));
    EXPECT_TRUE(shows("button-1_en.png"));
    // One sound for two taps: the tap refused during the slide is silent too.
    EXPECT_EQ(sounds(), (std::vector<std::string>{"tipped1"}));
}

// Box 8 has its centre at 1043, and the visible area ends near 960 + 104 = 1064. Position alone
// would therefore let it show beside page 1, so the neighbouring pages have to be hidden.
TEST_F(ShopTest, AWideScreenShowsOnlyThePageChosenBesideTheBarNotItsNeighbours) {
    // A phone of 19.5 by 9: about 104 units to spare left and right of the canvas, where the
    // neighbouring pages' outer boxes stand.
    rt.stage().setScreenSize(2436, 1125);
    enterShop();
    runFor(400);
    // Collects the leg pictures that overlap the visible width, even partly. Positions are
    // centres, so half the width is added on either side before comparing with the screen's edges.
    auto legsOnScreen = [&] {
        const double left = rt.stage().originX(), right = left + rt.stage().visibleWidth();
        std::vector<std::string> legs;
        const Json objects = visibleObjects(rt.stage());
        for (const Json& o : objects.items()) {
            const Json* img = o.find("image");
            if (!img || img->asString().rfind("leg-", 0) != 0) continue;
            const double x = o.find("x")->asNumber(), half = o.find("w")->asNumber() / 2;
            if (x + half > left && x - half < right) legs.push_back(img->asString());
        }
        return legs;
    };
    // The expected pictures in catalogue order. Boosters are left out because they have no leg,
    // and the comparison also depends on the order in which the objects are listed.
    auto legsOf = [](int page) {
        std::vector<std::string> legs;
        for (const shop::ShopItem& item : shop::kShopItems)
            if (item.page == page && !shop::isBooster(item))
                legs.push_back(std::string("leg-") + item.skin + ".png");
        return legs;
    };
    EXPECT_EQ(legsOnScreen(), legsOf(1));
    slideTo(2);
    EXPECT_EQ(legsOnScreen(), legsOf(2));
    tap(632, kBarY);
    runFor(250);  // pages 3 and 4 pass by while the slide runs
    // Hiding the neighbours must not blank the slide itself, so more than one page's worth of legs
    // is visible midway.
    EXPECT_GT(legsOnScreen().size(), legsOf(4).size());
    runFor(270);
    EXPECT_EQ(legsOnScreen(), legsOf(4));
}

TEST_F(ShopTest, TheCoinReadOutStaysOnTheCanvasHoweverManyCoins) {
    // Height of a single digit at full size, the measure for telling later whether the read-out
    // was made smaller.
    const double fullHeight = rt.stage().measurer().textSize("0", "Mecha", 60, 0).h;
    struct Case {
        int coins;
        bool fullSize;
    };
    // Five digits still fit at full size and seven do not. The largest int, with ten digits, is
    // the widest count that can occur.
    for (const Case& c : {Case{0, true}, {99999, true}, {1234567, false}, {INT_MAX, false}}) {
        enterShop([&](core::OptionsRecord& r) { r.set("coins", c.coins); });
        const std::string shown = std::to_string(c.coins);
        ASSERT_EQ(text("buy", "coinText"), shown);
        const Json objects = visibleObjects(rt.stage());
        const Json* readout = nullptr;
        // The read-out is found by its text, which the check above has already confirmed. The
        // pointer refers into the list, so the list has to outlive it.
        for (const Json& o : objects.items())
            if (const Json* t = o.find("text"); t && t->asString() == shown) readout = &o;
        ASSERT_NE(readout, nullptr) << c.coins;
        const double x = readout->find("x")->asNumber(), w = readout->find("w")->asNumber();
        EXPECT_NEAR(x - w / 2, 830, 0.5) << c.coins;  // where the box starts, beside the coin
        // The canvas is 960 wide, so this leaves at least 5 units to its right edge.
        EXPECT_LE(x + w / 2, 955) << c.coins;
        // Shrinks just when it must: the height matches the full one exactly in the cases marked
        // so.
        EXPECT_EQ(readout->find("h")->asNumber() == fullHeight, c.fullSize) << c.coins;
    }
}

TEST_F(ShopTest, WhatStandsOnABoxStaysInsideItsFrame) {
    // The box recipe's frame: 5 of outline and 7 of border on every side, with 4 rows of drop
    // shadow under it.
    constexpr double kSide = 12, kBottom = 16;
    // German and three boosts give the booster's count line the text looked up below.
    enterShop([](core::OptionsRecord& r) {
        r.set("language", "de");
        r.set("boosts", 3);
    });
    runFor(400);
    struct Bounds {
        double left, top, right, bottom;
        double centreX() const { return (left + right) / 2; }
    };
    const Json objects = visibleObjects(rt.stage());
    // Every object drawn with this image or text; by x, left to right.
    auto all = [&](const char* key, const std::string& value) {
        std::vector<Bounds> found;
        for (const Json& o : objects.items())
            if (const Json* v = o.find(key); v && v->asString() == value) {
                const double x = o.find("x")->asNumber(), y = o.find("y")->asNumber(),
                             w = o.find("w")->asNumber(), h = o.find("h")->asNumber();
                // Stage positions are centres, so the edges lie half a width and half a height
                // away.
                found.push_back({x - w / 2, y - h / 2, x + w / 2, y + h / 2});
            }
        return found;
    };
    struct Case {
        const char *box, *key, *item;
    };
    // What lies lowest on the boxes: the booster's count and price, a skin's price and the
    // worn marker.
    const Case cases[] = {{"playerbox-item.png", "text", "Anzahl 3"},
                          {"playerbox-item.png", "image", "coin-buy.png"},
                          {"playerbox-bought.png", "image", "coin-buy.png"},
                          {"playerbox-bought.png", "image", "selected2.png"}};
    for (const Case& c : cases) {
        const std::vector<Bounds> boxes = all("image", c.box), items = all(c.key, c.item);
        // Without a box or an item of this kind the loop below would check nothing and still pass.
        ASSERT_FALSE(boxes.empty() || items.empty()) << c.item;
        for (const Bounds& i : items) {
            // Items are not tied to their box in the list, so the owner is taken to be the box
            // whose centre is nearest horizontally.
            const Bounds* b = &boxes.front();
            for (const Bounds& candidate : boxes)
                if (std::abs(candidate.centreX() - i.centreX()) <
                    std::abs(b->centreX() - i.centreX()))
                    b = &candidate;
            // Boxes stand 132 apart, so half of that, 66, bounds a column. The same coin picture
            // lies on booster and skin boxes alike, and one further away belongs to a box of the
            // kind not being checked in this case.
            if (std::abs(b->centreX() - i.centreX()) > 66) continue;  // on another kind of box
            EXPECT_LE(i.bottom, b->bottom - kBottom) << c.item << " at " << i.centreX();
            EXPECT_GE(i.left, b->left + kSide) << c.item << " at " << i.centreX();
            EXPECT_LE(i.right, b->right - kSide) << c.item << " at " << i.centreX();
        }
    }
}

TEST_F(ShopTest, CaptionSizesFollowTheCatalogueInEveryLanguage) {
    // Box by box; 0 is a box without a caption.
    const std::vector<int> en = {30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 23,
                                 30, 30, 30, 23, 30, 30, 23, 30, 0,  0,  0,  0,  0,  0};
    std::vector<int> longer = en;  // German and dialect: Argentina, Austria, France, Germany
    // Box numbers start at 1 while the vector starts at 0, hence the shift.
    for (int k : {2, 3, 9, 10}) longer[k - 1] = 23;
    for (const auto& [lang, sizes] : {std::pair{"en", en}, {"de", longer}, {"vie", longer}}) {
        // The init-capture gives the lambda a copy under the same name, which also works where a
        // compiler refuses to capture a structured binding directly.
        enterShop([lang = lang](core::OptionsRecord& r) { r.set("language", lang); });
        const Json s = shop();
        for (int k = 1; k <= shop::kBoxes; ++k) {
            EXPECT_EQ(box(s, k).find("captionSize")->asNumber(), sizes[k - 1])
                << lang << " box " << k;
            // Size 0 and an empty caption must go together, in both directions.
            EXPECT_EQ(box(s, k).find("caption")->asString().empty(), sizes[k - 1] == 0);
        }
    }
}

TEST_F(ShopTest, UnownedSkinsAreDarkenedAndPricedOwnedOnesWornWithOneTap) {
    // Ownership is stored as the text "true" and not as a boolean, and the other tests read it
    // back the same way.
    enterShop([](core::OptionsRecord& r) { r.set("germany", "true"); });
    EXPECT_TRUE(boxFlag(2, "darkened"));
    EXPECT_EQ(boxText(2, "price"), "100");
    EXPECT_FALSE(boxFlag(5, "darkened"));  // brazil, owned and worn
    EXPECT_TRUE(boxFlag(5, "worn"));
    EXPECT_EQ(boxText(5, "priceLabel"), "");
    EXPECT_FALSE(boxFlag(1, "darkened"));  // the booster is never owned, always priced
    EXPECT_EQ(boxText(1, "price"), "20");

    tapBox(5);  // the worn skin: nothing, not even a sound
    EXPECT_TRUE(sounds().empty());
    EXPECT_FALSE(flag("buy", "screenLocked"));

    slideTo(2);
    // Discards the sound of the page button, so the next check hears the tap on the box alone.
    sounds();
    tapBox(10);  // germany, owned: worn without a question
    EXPECT_EQ(overlay(), "");
    EXPECT_EQ(sounds(), (std::vector<std::string>{"tipped1"}));
    EXPECT_TRUE(boxFlag(10, "worn"));
    EXPECT_FALSE(boxFlag(5, "worn"));
    EXPECT_EQ(options().getString("playerSkin"), "germany");
    // Putting on an owned skin opens no confirmation, so nothing may stay locked afterwards.
    EXPECT_FALSE(flag("buy", "screenLocked"));
}

TEST_F(ShopTest, TheBoosterWithExactlyItsPriceCountsTheReadOutDownToZero) {
    // Exactly the price of 20, the edge where a purchase is still allowed.
    enterShop([](core::OptionsRecord& r) {
        r.set("coins", 20);
        r.set("boosts", 2);
    });
    EXPECT_EQ(text("buy", "boostsText"), "Earned 2");
    ask(1);
    ASSERT_EQ(overlay(), "try-to-buy");
    EXPECT_EQ(text("try-to-buy", "message"), "Buy a Booster?");
    EXPECT_TRUE(flag("buy", "screenLocked"));
    tap(kYesX, kButtonY);
    // Stops shortly after the purchase so that the read-out has barely started. The helper's
    // longer wait would blur the difference between the saved total and the shown one.
    runFor(420);  // the fade, then doBuy
    ASSERT_EQ(overlay(), "");

    // Saved before the read-out moves: a program that died now would keep the purchase.
    EXPECT_EQ(options().getNumber("coins"), 0);
    EXPECT_EQ(options().getNumber("boosts"), 3);
    const int midway = std::stoi(text("buy", "coinText"));
    // The record already says 0 while the read-out is still above it, which shows that saving does
    // not wait for the animation.
    EXPECT_GT(midway, 0);
    EXPECT_EQ(text("buy", "boostsText"), "Earned 3");
    EXPECT_FALSE(flag("buy", "screenLocked"));
    runFor(500);
    const int later = std::stoi(text("buy", "coinText"));
    EXPECT_LT(later, midway);
    EXPECT_GT(later, 0);
    // Together with the 500 ms before, this passes the full second of the count.
    runFor(600);
    EXPECT_EQ(text("buy", "coinText"), "0");
    // One tap on the box, one on the yes button, then the coins. The count itself adds no further
    // sound.
    EXPECT_EQ(sounds(), (std::vector<std::string>{"tipped1", "tipped1", "spendcoins"}));

    // Again and again: each purchase adds one.
    enterShop([](core::OptionsRecord& r) { r.set("coins", 45); });
    for (int i = 0; i < 2; ++i) {
        ask(1);
        answer(kYesX);
    }
    EXPECT_EQ(options().getNumber("coins"), 5);
    EXPECT_EQ(options().getNumber("boosts"), 2);
    EXPECT_EQ(text("buy", "boostsText"), "Earned 2");
}

TEST_F(ShopTest, OneCoinTooFewSaysSoAndChangesNothing) {
    enterShop([](core::OptionsRecord& r) { r.set("coins", 19); });
    // Taken after entering, because the entry itself saves that the shop was visited and would
    // otherwise look like a change.
    const core::OptionsRecord before = options();
    ask(1);
    ASSERT_EQ(overlay(), "try-to-buy");
    EXPECT_EQ(text("try-to-buy", "message"), core::languages::text("notEnoughCoins", "en"));
    // The refusal sounds when the confirmation opens, before any button is pressed.
    EXPECT_EQ(sounds(), (std::vector<std::string>{"tipped1", "denied"}));
    EXPECT_TRUE(shows("button-ok-big.png"));
    EXPECT_FALSE(shows("button-yes_en.png"));
    // The single OK button stands at the centre, between the places of yes and no.
    answer(480);
    EXPECT_EQ(overlay(), "");
    EXPECT_FALSE(flag("buy", "screenLocked"));
    EXPECT_EQ(options(), before);
    EXPECT_EQ(text("buy", "coinText"), "19");
}

// A number such as 1e300 fits no int, and converting it unchecked is undefined in C++, so the
// overlay has to limit it first.
TEST_F(ShopTest, APriceNoIntHoldsIsHeldToTheLargestAndIsTooDear) {
    enterShop([](core::OptionsRecord& r) { r.set("coins", 130); });
    // Opened directly with its own parameters, because the catalogue holds no such price. The 130
    // coins would cover the usual 100 for this skin, so the refusal must come from the number
    // passed in.
    rt.scenes().showOverlay("try-to-buy", Transition::none(),
                            {{"boxNo", 2},
                             {"skinName", "argentina"},
                             {"price", 1e300},
                             {"skinDisplayName", "Argentina"}});
    runFor(450);
    ASSERT_EQ(overlay(), "try-to-buy");
    EXPECT_EQ(number("try-to-buy", "price"), INT_MAX);
    EXPECT_EQ(text("try-to-buy", "message"), core::languages::text("notEnoughCoins", "en"));
}

TEST_F(ShopTest, ABoughtSkinIsWornAtOnceAndTheNextMatchShowsIt) {
    enterShop([](core::OptionsRecord& r) { r.set("coins", 130); });
    ask(2);
    EXPECT_EQ(text("try-to-buy", "message"), "Buy Argentina?");
    answer(kYesX);
    EXPECT_FALSE(boxFlag(2, "darkened"));
    EXPECT_EQ(boxText(2, "price"), "");
    // Buying also puts the skin on, which takes the worn mark from box 5.
    EXPECT_TRUE(boxFlag(2, "worn"));
    EXPECT_FALSE(boxFlag(5, "worn"));
    // Left at once, before the count has ended: the file has the purchase.
    tap(kMenuX, kBarY);
    ASSERT_EQ(scene(), "menu");
    const core::OptionsRecord saved = options();
    EXPECT_EQ(saved.getString("argentina"), "true");
    EXPECT_EQ(saved.getString("playerSkin"), "argentina");
    // 130 - 100 = 30, the final total, although the read-out was still on its way there.
    EXPECT_EQ(saved.getNumber("coins"), 30);

    // The match gets no skin among its parameters, so the leg it shows has to come from the saved
    // record.
    go("level1", {{"mode", "arcade"}, {"santa", false}, {"fadeDuration", 400}, {"lang", "en"}});
    runFor(2000);
    EXPECT_TRUE(shows("leg-argentina.png"));
    EXPECT_FALSE(shows("leg-brazil.png"));
}

TEST_F(ShopTest, OnlyTheFirstButtonTakenCounts) {
    enterShop([](core::OptionsRecord& r) { r.set("coins", 500); });
    ask(3);
    tap(kNopeX, kButtonY);
    // The confirmation is still visible while it fades, so this tap reaches it and has to be
    // ignored. Otherwise a refused purchase would go through.
    tap(kYesX, kButtonY);  // during the fade
    runFor(450);
    EXPECT_EQ(options().getString("austria"), "false");
    EXPECT_EQ(options().getNumber("coins"), 500);
    EXPECT_FALSE(flag("buy", "screenLocked"));

    ask(3);
    tap(kYesX, kButtonY);
    // The reverse order: a late no must not undo a yes, and the price is taken once, 500 - 100 =
    // 400.
    tap(kNopeX, kButtonY);
    runFor(450);
    EXPECT_EQ(options().getString("austria"), "true");
    EXPECT_EQ(options().getNumber("coins"), 400);
}

TEST_F(ShopTest, TheBackKeyClosesTheConfirmationAsANoThenWaitsASecondThenLeaves) {
    enterShop([](core::OptionsRecord& r) { r.set("coins", 500); });
    ask(4);
    sounds();
    back();
    // The answer is fixed at the key press, while the overlay itself goes away after its fade.
    EXPECT_TRUE(flag("try-to-buy", "answered"));
    EXPECT_FALSE(flag("try-to-buy", "confirmed"));
    runFor(450);
    EXPECT_EQ(overlay(), "");
    EXPECT_TRUE(sounds().empty());  // a no without sound
    EXPECT_FALSE(flag("buy", "screenLocked"));
    EXPECT_EQ(options().getString("belgium"), "false");
    back();  // within 1000 ms of the first
    EXPECT_EQ(scene(), "buy");
    // 450 + 550 ms, with the frames of the key presses on top, passes the 1000 ms since the first
    // press.
    runFor(550);
    int defaults = 0;  // the platform's own handling, which leaves the game from the menu
    // Counts the presses the game leaves unhandled, so the test can tell that the shop used this
    // one up.
    rt.setDefaultKeyAction([&](const KeyEvent&) { ++defaults; });
    back();
    EXPECT_EQ(scene(), "menu");
    EXPECT_EQ(defaults, 0);  // one press leaves the shop, not the game
}

TEST_F(ShopTest, TapsWaitForTheEntryLockButTheMainMenuButtonDoesNot) {
    writeOptions([](core::OptionsRecord& r) { r.set("coins", 500); });
    go("buy");
    // The visit is already saved while taps are still locked.
    EXPECT_TRUE(options().getString("shopVisited") == "true");
    // Earlier than the 450 ms the entry helper waits, so the lock still holds for the box and the
    // page button.
    runFor(300);
    tapBox(2);
    tap(344, kBarY);
    EXPECT_EQ(overlay(), "");
    EXPECT_EQ(number("buy", "currentPage"), 1);
    EXPECT_FALSE(flag("buy", "pageSliding"));
    tap(kMenuX, kBarY);
    EXPECT_EQ(scene(), "menu");
}

struct ShopVideoTest : ShopTest {
    /// Taps the reindeer and lets the service answer that no video can start.
    void waitForVideo() {
        slideTo(4);
        tapBox(27);
        EXPECT_EQ(showCalls(), 1);
        EXPECT_TRUE(flag("buy", "waitingForVideo"));
        EXPECT_TRUE(flag("buy", "screenLocked"));
        ASSERT_TRUE(env.ads().report("adStart", true));
        ASSERT_TRUE(flag("buy", "videoPanelShown"));
    }
};

TEST_F(ShopVideoTest, OnAndroidTheReindeerIsAVideoWithItsLabelAndNoPrice) {
    writeOptions();
    // Entered without the helper, which would have discarded the very calls checked next.
    go("buy");
    EXPECT_EQ(env.ads().takeCalls(),
              (std::vector<std::string>{"rewardedVideo:init", "rewardedVideo:provider"}));
    EXPECT_EQ(boxText(27, "priceLabel"), "button-video3_en.png");
    EXPECT_EQ(boxText(27, "price"), "");
    go("menu");
    EXPECT_EQ(env.ads().takeCalls(), (std::vector<std::string>{"rewardedVideo:release"}));

    // With the skin owned there is nothing to earn, so neither entry nor exit touches the service.
    writeOptions([](core::OptionsRecord& r) { r.set("reindeer", "true"); });
    go("buy");
    go("menu");
    EXPECT_TRUE(env.ads().takeCalls().empty());  // owned: the video service is left alone
}

// The waiting panel is part of the shop, not a scene overlay: it stands whole in the frame the
// video fails to start, so the first tap after it finds it (the overlays' side of this is in
// OverlayModality).
TEST_F(ShopVideoTest, TheWaitingPanelTakesTapsFromItsFirstFrame) {
    enterShop();
    waitForVideo();
    tap(kMenuX, kBarY);
    // Box 26 is on the page now showing, so the panel alone keeps this tap from reaching it.
    tapBox(26);
    EXPECT_EQ(scene(), "buy");
    EXPECT_EQ(overlay(), "");
    EXPECT_TRUE(flag("buy", "videoPanelShown"));
}

TEST_F(ShopVideoTest, TheWaitingPanelRetriesEverySecondAndChangesItsMessageUpToSixtySeconds) {
    // Both values must be set before the video is asked for, because they are passed along with
    // the show request.
    enterShop([](core::OptionsRecord& r) {
        r.set("username", "ann");
        r.set("fxOn", "false");
    });
    waitForVideo();
    EXPECT_EQ(env.ads().lastShowOptions().userName, "ann");
    EXPECT_TRUE(env.ads().lastShowOptions().backButtonDisabled);
    EXPECT_FALSE(env.ads().lastShowOptions().soundOn);
    EXPECT_TRUE(shows("loading-video-title_en.png"));
    EXPECT_EQ(text("buy", "videoMessage"), core::languages::text("infoText1", "en"));
    // While waiting, each failed attempt reports the same error again. It must neither stack a
    // second panel nor restart the wait.
    ASSERT_TRUE(env.ads().report("adStart", true));  // a retry's answer: one panel only
    struct Step {
        double second;
        const char* key;
    };
    // Half a second before and after each change, so that a frame more or less at the full second
    // does not matter. After 60 seconds the message stays, as the step at 95.5 shows.
    const Step steps[] = {{9.5, "infoText1"},   {10.5, "infoText10"}, {19.5, "infoText10"},
                          {20.5, "infoText20"}, {30.5, "infoText30"}, {40.5, "infoText40"},
                          {50.5, "infoText50"}, {60.5, "infoText60"}, {95.5, "infoText60"}};
    double at = 0;
    int retries = 0;
    for (const Step& s : steps) {
        // The steps hold times since the panel appeared, so each run covers just the difference
        // from the step before.
        runFor((s.second - at) * 1000);
        at = s.second;
        retries += showCalls();
        EXPECT_EQ(text("buy", "videoMessage"), core::languages::text(s.key, "en")) << s.second;
    }
    // One retry per full second in 95.5 seconds. The first request is not among them, since the
    // waiting helper has already counted and removed it.
    EXPECT_EQ(retries, 95);
    EXPECT_EQ(number("buy", "videoWaitSeconds"), 95);

    // Nothing but the abort button acts while the panel stands.
    back();
    tap(kMenuX, kBarY);
    tapBox(26);
    EXPECT_EQ(scene(), "buy");
    EXPECT_EQ(overlay(), "");

    tap(480, kAbortY);
    EXPECT_FALSE(flag("buy", "videoPanelShown"));
    EXPECT_FALSE(flag("buy", "waitingForVideo"));
    EXPECT_FALSE(shows("loading-video-bg.png"));
    // Aborting removes the panel at once but releases the lock slightly later, within the next 120
    // ms.
    EXPECT_TRUE(flag("buy", "screenLocked"));
    runFor(120);
    EXPECT_FALSE(flag("buy", "screenLocked"));
    runFor(3000);
    // No timer survives the abort, or three more requests would show up here.
    EXPECT_EQ(showCalls(), 0);
}

TEST_F(ShopVideoTest, AdEndGrantsTheReindeerOnceAndNoFurtherVideoIsAskedFor) {
    enterShop();
    waitForVideo();
    runFor(2500);
    // False means no error: the video ran to its end, which earns the skin without any coins.
    ASSERT_TRUE(env.ads().report("adEnd", false));
    EXPECT_FALSE(flag("buy", "videoPanelShown"));
    EXPECT_FALSE(flag("buy", "screenLocked"));
    EXPECT_TRUE(boxFlag(27, "worn"));
    EXPECT_FALSE(boxFlag(27, "darkened"));
    EXPECT_EQ(boxText(27, "priceLabel"), "");
    EXPECT_EQ(options().getString("reindeer"), "true");
    EXPECT_EQ(options().getString("playerSkin"), "reindeer");
    EXPECT_EQ(options().getNumber("coins"), 0);
    // Drops the retries made during the 2.5 seconds, so the next count covers just the time after
    // the reward.
    showCalls();
    runFor(3000);
    EXPECT_EQ(showCalls(), 0);

    // The same video's second event changes nothing, even after another skin was put on.
    tapBox(28);
    ASSERT_EQ(options().getString("playerSkin"), "santa");
    // Were the reward granted again, the reindeer would replace the skin chosen in between.
    ASSERT_TRUE(env.ads().report("adView", false));
    EXPECT_EQ(options().getString("playerSkin"), "santa");
    EXPECT_TRUE(boxFlag(28, "worn"));
}

TEST_F(ShopVideoTest, AReadyVideoIsShownAndEndsTheRetries) {
    enterShop();
    waitForVideo();
    runFor(1500);
    // Removes the retry made so far, so the single call below is the one caused by the
    // announcement.
    showCalls();
    ASSERT_TRUE(env.ads().report("cachedAdAvailable", false));
    EXPECT_EQ(showCalls(), 1);
    // The timer has to stop once a video is available, or it would ask for another one while the
    // first is playing.
    EXPECT_FALSE(flag("buy", "videoRetryTimer"));
    runFor(3000);
    EXPECT_EQ(showCalls(), 0);
}

TEST_F(ShopVideoTest, EventsNobodyAskedForOrThatComeAfterTheShopGrantNothing) {
    enterShop();
    // The shop is listening, so the event arrives, but it grants nothing without a request from
    // the player.
    ASSERT_TRUE(env.ads().report("adEnd", false));  // no video was asked for
    // The fallback text tells a missing entry apart from one stored as false, so even an unwanted
    // write would be noticed.
    EXPECT_EQ(options().getString("reindeer", "absent"), "absent");
    EXPECT_EQ(options().getString("playerSkin"), "brazil");
    EXPECT_TRUE(boxFlag(5, "worn"));

    slideTo(4);
    tapBox(27);
    tap(kMenuX, kBarY);  // the service never answered: the main-menu button still leaves
    ASSERT_EQ(scene(), "menu");
    // The result tells whether anyone was listening. After leaving, the shop no longer is, so a
    // late reward goes nowhere.
    EXPECT_FALSE(env.ads().report("adEnd", false));
    EXPECT_EQ(options().getString("reindeer", "absent"), "absent");
}

TEST_F(ShopVideoTest, LeavingMidwayLeavesNothingBehind) {
    writeOptions([](core::OptionsRecord& r) { r.set("coins", 500); });
    // Moves to a neutral scene, lets it come to rest and counts listeners, timers, tweens and
    // stage objects. Equal counts before and after mean the shop took down all it had set up of
    // these kinds.
    auto settled = [&] {
        go("restart", {{"startLevel", 1}});
        runFor(100);
        return std::vector<std::size_t>{rt.listenerCount(), rt.timers().pendingCount(),
                                        rt.tweens().activeCount(),
                                        rt.stage().root().liveChildren().size()};
    };
    // The yardstick is taken before the shop is first entered, in the same scene and after the
    // same wait as the later counts.
    const auto before = settled();
    // Each case stops while something is still running. The answer's 450 ms, for example, is
    // mostly fade, so the one-second coin count has just begun when the shop is left.
    const std::function<void()> midway[] = {
        [&] {  // the waiting panel, retrying, its ball turning
            waitForVideo();
            runFor(1500);
        },
        [&] { ask(2); },  // the confirmation standing
        [&] {             // the read-out counting
            ask(1);
            answer(kYesX);
        },
        [&] {  // a page sliding
            tap(344, kBarY);
            runFor(200);
        },
    };
    for (const auto& leaveFrom : midway) {
        // Entered without the helper so that the record with 500 coins stays as written instead of
        // being replaced.
        go("buy");
        runFor(450);
        leaveFrom();
        EXPECT_EQ(settled(), before);
    }
    EXPECT_FALSE(env.ads().report("adStart", true));  // the service was handed back
}

struct AppleShopTest : ShopTest {
    // An Apple model makes the shop sell the reindeer for coins instead of offering a video.
    AppleShopTest() : ShopTest(HeadlessOptions{.model = "iPhone10,1"}) {}
};

TEST_F(AppleShopTest, TheReindeerCostsTwoHundredCoinsThroughTheConfirmation) {
    enterShop([](core::OptionsRecord& r) { r.set("coins", 200); });
    EXPECT_TRUE(env.ads().takeCalls().empty());
    EXPECT_EQ(boxText(27, "priceLabel"), "coin-buy.png");
    EXPECT_EQ(boxText(27, "price"), "200");
    // The first tap on this box leads to the ordinary confirmation, where the video variant would
    // have sent a show request.
    ask(27);
    ASSERT_EQ(overlay(), "try-to-buy");
    EXPECT_EQ(number("try-to-buy", "price"), 200);
    EXPECT_EQ(text("try-to-buy", "message"), "Buy Reindeer?");
    answer(kYesX);
    EXPECT_EQ(options().getString("reindeer"), "true");
    // 200 coins for a price of 200, so the total ends exactly at 0.
    EXPECT_EQ(options().getNumber("coins"), 0);
    EXPECT_TRUE(env.ads().takeCalls().empty());
}

}  // namespace

}  // namespace shop_test
