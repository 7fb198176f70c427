// The widget kit: what its keys type, how its field draws a long caption, and that it takes all
// its widgets away at once.
#include <gtest/gtest.h>

#include "platform/headless/headless_env.h"
#include "platform/runtime.h"
#include "platform/scope.h"
#include "platform/widgets.h"

namespace widgets_test {

using namespace platform;

namespace {

// Single characters type themselves; SHIFT, DEL, SPACE and OK act, and PAGE1 and PAGE2 switch
// between the two pages. The digit is only on the second, so a test has to turn the page before
// tapping it.
const std::vector<KeyPage> kPages = {
    {{"Q", "W", "E"}, {"SHIFT", "A", "DEL"}, {"PAGE2", "SPACE", "OK"}},
    {{"1", "_"}, {"PAGE1", "DEL", "OK"}},
};

// Declaration order matters: the kit is built from the scope and the layer, and these from the
// runtime inside env, so destruction takes the kit down before what it uses.
struct KitTest : ::testing::Test {
    HeadlessEnv env;
    Runtime& rt = env.runtime();
    Scope scope{rt};
    Group& layer = rt.stage().root().newGroup();
    WidgetKit kit{scope, layer, WidgetTheme{}};
    std::vector<std::string> keys;
    int oks = 0;

    InputField& field(std::string caption = "") {
        return kit.addInputField({.x = 480,
                                  .y = 100,
                                  .width = 200,
                                  .height = 50,
                                  .fontSize = 40,
                                  .caption = std::move(caption)});
    }
    // With caseSetting 1 letters are small and SHIFT raises the next one only; with 0 they begin
    // as capitals and SHIFT stays in force, so Q, SHIFT, W, E type "Qwe".
    void show(InputField& f, int caseSetting) {
        kit.showKeyboard(f, {.caseSetting = caseSetting,
                             .pages = kPages,
                             .onKey = [this](const std::string& k) { keys.push_back(k); },
                             .onOk = [this] { ++oks; }});
    }
    // Presses and releases at the key's centre. The assert leaves only this helper when the label
    // has no key, so the calling test is marked failed but goes on.
    void tapKey(const std::string& label) {
        auto at = kit.keyCentre(label);
        ASSERT_TRUE(at) << label;
        rt.deliverTouch({TouchEvent::Phase::Began, at->first, at->second, 0});
        rt.deliverTouch({TouchEvent::Phase::Ended, at->first, at->second, 0});
    }
};

TEST_F(KitTest, KeysTypeInTheirCaseSetting) {
    struct Case {
        int caseSetting;
        std::vector<std::string> taps;
        const char* caption;
    };
    const Case cases[] = {
        {1, {"Q", "W"}, "qw"},
        {1, {"SHIFT", "Q", "W"}, "Qw"},        // one letter only
        {1, {"SHIFT", "SHIFT", "Q"}, "q"},     // undone
        {1, {"SHIFT", "SPACE", "Q"}, " Q"},    // a blank leaves it set
        {0, {"Q", "SHIFT", "W", "E"}, "Qwe"},  // a lock
        {1, {"Q", "PAGE2", "1", "_", "PAGE1", "A"}, "q1_a"},
        {1, {"Q", "W", "DEL", "DEL", "DEL"}, ""},  // nothing left to delete
    };
    for (const Case& c : cases) {
        InputField& f = field();
        show(f, c.caseSetting);
        for (const std::string& t : c.taps) tapKey(t);
        EXPECT_EQ(f.caption(), c.caption) << c.taps.size() << " keys, case " << c.caseSetting;
        // onKey hears SHIFT, page and DEL keys too, even a DEL on an empty caption.
        EXPECT_EQ(keys, c.taps);
        keys.clear();
        kit.removeAll();
    }
}

TEST_F(KitTest, DeleteTakesAWholeCharacterAndOkHidesTheKeyboard) {
    // The last two bytes are one character in UTF-8; deleting a single byte would leave half of it
    // behind.
    InputField& f = field("B\xc3\xa4");
    show(f, 1);
    EXPECT_TRUE(f.hasFocus());
    tapKey("DEL");
    EXPECT_EQ(f.caption(), "B");
    tapKey("OK");
    EXPECT_EQ(oks, 1);
    EXPECT_FALSE(kit.isKeyboardShown());
    EXPECT_FALSE(f.hasFocus());
    EXPECT_TRUE(keys == std::vector<std::string>{"DEL"});
}

TEST_F(KitTest, ALongCaptionStaysInsideTheFieldWithItsCursorMark) {
    InputField& f = field("WWWWWWWWWWWW");
    show(f, 1);
    const Bounds field = f.group()->contentBounds();
    const Group& g = *f.group();
    // The caption is kept whole, with the cursor mark added, so only its drawn bounds can show
    // that it was fitted: at least 11 units from either side.
    for (DisplayObject* o : g.liveChildren()) {
        if (o->kind() != DisplayKind::Text) continue;
        EXPECT_EQ(static_cast<Text*>(o)->text(), "WWWWWWWWWWWW_");
        const Bounds text = o->contentBounds();
        EXPECT_GE(text.xMin, field.xMin + 11);
        EXPECT_LE(text.xMax, field.xMax - 11);
    }
}

TEST_F(KitTest, RemoveAllTakesEveryWidgetAndLetsKeysPass) {
    int passed = 0;
    rt.addKeyListener([&](const KeyEvent&) { return ++passed > 0; });
    WidgetKit own(scope, layer, WidgetTheme{});  // asked before the listener above
    InputField* f = nullptr;
    f = &own.addInputField({.onPress = [&] { own.showKeyboard(*f, {.pages = kPages}); }});
    // A physical key presses the field, whose handler shows the keyboard, and then types.
    rt.deliverKey({.key = KeyEvent::Key::Text, .text = "q1"});
    // The 1 is not on the first page, yet a physical key types it, and the listener, which would
    // count it, is not asked.
    EXPECT_EQ(f->caption(), "q1");
    EXPECT_EQ(passed, 0);
    own.removeAll();
    EXPECT_TRUE(layer.liveChildren().empty());
    rt.deliverKey({.key = KeyEvent::Key::Text, .text = "q"});
    EXPECT_EQ(passed, 1);
}

}  // namespace

}  // namespace widgets_test
