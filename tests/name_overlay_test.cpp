// The player name overlay: the caption's cut and trimming, the request it sends, every answer
// with its message, and its callers.
#include <gtest/gtest.h>

#include "hub_fixture.h"
#include "online/name_overlay.h"
#include "online/score_requests.h"

namespace name_overlay_test {

using hub_test::CallRecorder;
using hub_test::HubFixture;

using namespace platform;
using online::NameOverlay;

namespace {

// The centre from which the overlay's tap positions are counted: the field lies at y 258 and the
// buttons at y 380.
constexpr double kCx = 480, kCy = 262;
constexpr double kFieldY = kCy - 4, kButtonsY = kCy + 118;
// With both buttons shown, OK lies at x 550 and cancel at 410. When cancel is hidden OK stands in
// the centre, and the tests then pass kCx instead.
constexpr double kOkMenuX = kCx + 70, kCancelX = kCx - 70;
// The record's own password, not the one every install once shared.
constexpr const char* kOwnPassword = "5f9f0a2d447abbc990430bed095fac62";

TEST(NameRules, TheCaptionIsCutToTwelveCharacters) {
    // The umlaut takes two bytes in UTF-8. The name with the umlaut has 13 characters in 14 bytes
    // and loses only its last digit. In the last row 13 umlauts become 12, which is 24 bytes; a
    // cut after twelve bytes would leave just six.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"Ann", "Ann"},
        {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},
        {"ABCDEFGHIJKLM", "ABCDEFGHIJKL"},
        {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKL"},
        // Counted in characters: an umlaut of an older name is one, and never split.
        {"M\xc3\xbcllerMeier12", "M\xc3\xbcllerMeier1"},
        {"\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"
         "\xc3\xa4\xc3\xa4",
         "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"
         "\xc3\xa4"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(online::cutCaption(in), out) << in;
}

TEST(NameRules, OkTrimsBlanksAndOneCursorMark) {
    // The mark has to go before the blanks at the end: from \"Ann |\" it leaves \"Ann \", which is
    // then trimmed. In the other order a blank would stay behind. A mark at the front is part of
    // the name.
    const std::pair<const char*, const char*> cases[] = {
        {"Ann", "Ann"},     {"  Ann  ", "Ann"}, {"\tAnn\n", "Ann"},
        {"Ann B", "Ann B"},                                         // inner blanks stay
        {"Ann|", "Ann"},    {"Ann |", "Ann"},   {"Ann||", "Ann|"},  // only one mark is the kit's
        {"|Ann", "|Ann"},   {"   ", ""},        {" \t\r\n|", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(online::trimmedName(in), out) << in;
}

// Puts the overlay over a host scene that records the calls it receives, so a test can see which
// method the overlay calls when it closes. The names and passwords come from the record that open
// writes before the overlay is shown.
struct NameTest : ::testing::Test, HubFixture {
    CallRecorder::Calls calls;
    NameTest() {
        rt.scenes().registerScene("host",
                                  [this] { return std::make_unique<CallRecorder>(&calls); });
    }
    std::vector<std::string> methods() {
        std::vector<std::string> out;
        for (const auto& c : calls) out.push_back(c.first);
        return out;
    }
    // Starts from a new record and a new host, so a test may call it repeatedly, for example once
    // per row. The 1000 ms let the overlay finish growing. Both logs are emptied at the end, and
    // later counts begin at zero; the recorded calls are not cleared.
    void open(const std::string& username, const char* caller = "menu") {
        writeOptions([&](core::OptionsRecord& r) {
            r.set("username", username);
            r.set("password", kOwnPassword);
        });
        go("host");
        rt.scenes().showOverlay("name", Transition::none(), {{"callingFunction", caller}});
        runFor(1000);  // grown in
        sounds();
        env.http().takeRequests();
    }
    // Gives null when no overlay stands and also when another kind does, so comparing with nullptr
    // tells whether this one has closed.
    NameOverlay* overlay() { return dynamic_cast<NameOverlay*>(rt.scenes().overlay()); }
    std::string caption() { return state("name").find("caption")->asString(); }
    std::string error() {
        // The state is kept in a local, because the pointer found in it is read afterwards and
        // must not outlive it.
        const Json s = state("name");
        const Json* e = s.find("error");
        return e ? e->asString() : "";
    }
    void pressField() { tap(kCx, kFieldY); }
    void key(const std::string& label) {
        // Asks the kit where the key lies instead of repeating the layout. A label that is not on
        // the page now shown fails here, so digits need PAGE2 first.
        auto at = overlay()->kit()->keyCentre(label);
        ASSERT_TRUE(at) << label;
        tap(at->first, at->second);
    }
    void typeKeys(const std::vector<std::string>& labels) {
        for (const auto& l : labels) key(l);
    }
    /// Types `name` on the physical keyboard, closes the keyboard and presses OK.
    void submit(const std::string& name, double okX = kOkMenuX) {
        // The field is pressed only when the keyboard is hidden. The old caption is then deleted
        // key by key, which matters because typed text is added to what already stands there.
        if (!overlay()->kit()->isKeyboardShown()) pressField();
        while (!caption().empty()) key("DEL");
        rt.deliverKey({.key = KeyEvent::Key::Text, .text = name});
        // This OK belongs to the keyboard and only hides it. The name is sent by the tap that
        // follows, on the overlay's own button.
        key("OK");
        tap(okX, kButtonsY);
    }
};

TEST_F(NameTest, ThirteenthTypedCharacterIsCutAtOnce) {
    open("*none");
    pressField();
    typeKeys({"SHIFT", "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "A", "S"});
    // Shift holds for one letter only, so just the Q is a capital. The caption now has twelve
    // characters and is full.
    EXPECT_EQ(caption(), "Qwertyuiopas");
    key("D");
    EXPECT_EQ(caption(), "Qwertyuiopas");
    // Deleting the last letter leaves eleven, so the 7 fits in again as the twelfth.
    key("DEL");
    key("PAGE2");
    key("7");
    EXPECT_EQ(caption(), "Qwertyuiopa7");
    // Every typed key played tipped1, and the page key too; the kit's own sounds are off.
    const auto played = sounds();
    // 13 keys come from the list, with SHIFT among them, and four follow: D, DEL, PAGE2 and 7. D
    // sounds although its letter is cut, and pressing the field makes no sound.
    EXPECT_EQ(played.size(), 17u);
    EXPECT_TRUE(std::all_of(played.begin(), played.end(),
                            [](const std::string& s) { return s == "tipped1"; }));
}

TEST_F(NameTest, TheHintShowsForANamelessPlayerUntilTheFirstPress) {
    open("Ann");
    EXPECT_FALSE(flag("name", "hintShown"));
    EXPECT_EQ(caption(), "Ann");
    open("*none");
    EXPECT_TRUE(flag("name", "hintShown"));
    EXPECT_FALSE(flag("name", "keyboardShown"));
    pressField();
    EXPECT_FALSE(flag("name", "hintShown"));
    EXPECT_TRUE(flag("name", "keyboardShown"));
    key("OK");  // the keyboard's own OK only hides it
    EXPECT_FALSE(flag("name", "keyboardShown"));
    // The single sound is that of the OK key.
    EXPECT_EQ(sounds(), std::vector<std::string>{"tipped1"});
    EXPECT_TRUE(env.http().takeRequests().empty());
}

TEST_F(NameTest, EmptyOrUnchangedNamesSendNothing) {
    open("Ann");
    submit("   ");
    EXPECT_EQ(error(), "eEnterName");
    // The blank name is refused before a request begins, so the overlay is not left waiting for an
    // answer.
    EXPECT_EQ(overlay()->state().find("checking")->asBool(), false);
    // Showing the keyboard clears the error.
    pressField();
    EXPECT_EQ(error(), "");
    // Trimmed, this equals the current name. The overlay treats it as done and closes without
    // asking the service.
    submit(" Ann ");
    EXPECT_TRUE(env.http().takeRequests().empty());
    runFor(450);
    EXPECT_EQ(overlay(), nullptr);
    EXPECT_EQ(methods(), std::vector<std::string>{"toTitleScreen"});
}

TEST_F(NameTest, FirstRegistrationAndRenameSendTheirPasswordKey) {
    struct Case {
        const char* username;
        const char* typed;
        std::string query;
    };
    const std::string pw = kOwnPassword;
    // A player without a name sends an empty nameold and the password as passwordnew; one with a
    // name sends the old name and passwordold. The name is trimmed first, its inner blank becomes
    // %20 in the query, and the hash is made from the plain trimmed name.
    const Case cases[] = {
        {"*none", " Kim Lee ",
         "nameold=&namenew=Kim%20Lee&passwordnew=" + pw +
             "&hash=" + online::signature({"Kim Lee"})},
        {"Ann", "Ann-2",
         "nameold=Ann&namenew=Ann-2&passwordold=" + pw + "&hash=" + online::signature({"Ann-2"})},
    };
    for (const Case& c : cases) {
        open(c.username);
        submit(c.typed);
        const auto sent = env.http().takeRequests();
        ASSERT_EQ(sent.size(), 1u) << c.username;
        EXPECT_EQ(sent[0],
                  std::string(settings::scoreServiceBase) + "changeusername.php?" + c.query);
        EXPECT_TRUE(flag("name", "nameRequestBusy"));
        EXPECT_TRUE(flag("name", "checking"));
    }
}

TEST_F(NameTest, EveryAnswerGetsItsMessageAndOnlyOkSaves) {
    enum class Reply { Body, NoFile, Error };
    struct Case {
        Reply reply;
        const char* body;
        const char* error;  // "" for none
    };
    // Three kinds of failure lead to three messages: a refusal that names the cause, a missing
    // file on the server, and everything else as no connection. Even OK with a line end counts as
    // the last, so an unexpected page cannot register a name.
    const Case cases[] = {
        {Reply::Body, "error: username already exists", "eNameInUse"},
        {Reply::Body, "OK\n", "eNoConnection"},  // only exactly "OK" registers
        {Reply::Body, "<html>busy</html>", "eNoConnection"},
        {Reply::Body, "", "eNoConnection"},
        {Reply::NoFile, "", "eNameGeneralError"},
        {Reply::Error, "", "eNoConnection"},
    };
    for (const Case& c : cases) {
        open("Ann");
        if (c.reply == Reply::Body) env.http().answer("changeusername.php", c.body);
        if (c.reply == Reply::NoFile) env.http().answerNoFile("changeusername.php");
        if (c.reply == Reply::Error) env.http().answerError("changeusername.php");
        submit("Bea");
        runFor(100);
        EXPECT_EQ(error(), c.error) << c.body;
        EXPECT_FALSE(flag("name", "nameRequestBusy"));
        EXPECT_FALSE(flag("name", "checking"));
        // A failed request must leave the record as it was, with the old name and no hash. The
        // state's currentName has to agree, since the next rename sends it as the old name.
        EXPECT_EQ(options().getString("username"), "Ann");
        EXPECT_EQ(options().getString("usernameHash"), "none");
        EXPECT_EQ(state("name").find("currentName")->asString(), "Ann");
        EXPECT_TRUE(flag("name", "cancelShown"));  // from the menu throughout
    }
}

TEST_F(NameTest, AnAcceptedNameIsSavedAndTheOverlayClosesAfterTheCheck) {
    open("*none");
    env.http().answer("changeusername.php", "OK");
    submit("Kim");
    // While the request runs OK and cancel do nothing, and the keyboard still types.
    tap(kOkMenuX, kButtonsY);
    tap(kCancelX, kButtonsY);
    // One request in all: the second OK was ignored while the first was under way.
    EXPECT_EQ(env.http().takeRequests().size(), 1u);
    EXPECT_NE(overlay(), nullptr);
    runFor(60);
    EXPECT_TRUE(flag("name", "accepted"));
    EXPECT_TRUE(shows("greencheck.png"));
    EXPECT_EQ(options().getString("username"), "Kim");
    EXPECT_EQ(options().getString("usernameHash"), online::signature({"Kim"}));
    // Together with the 60 ms before, this makes 460 ms, just short of the check's 500. The next
    // 550 ms cover the rest and the closing.
    runFor(400);
    EXPECT_NE(overlay(), nullptr);  // the check stands for 500 ms
    runFor(550);
    EXPECT_EQ(overlay(), nullptr);
    EXPECT_EQ(methods(), std::vector<std::string>{"toTitleScreen"});
}

TEST_F(NameTest, TheGreenCheckLeavesTheLongestNameClear) {
    open("*none");
    env.http().answer("changeusername.php", "OK");
    // Twelve of the widest letters make the longest caption the field can hold.
    submit("WWWWWWWWWWWW");
    runFor(60);
    const Json objects = visibleObjects(rt.stage());
    const Json *name = nullptr, *check = nullptr;
    for (const Json& o : objects.items()) {
        if (const Json* t = o.find("text"); t && t->asString() == "WWWWWWWWWWWW") name = &o;
        if (const Json* i = o.find("image"); i && i->asString() == "greencheck.png") check = &o;
    }
    ASSERT_NE(name, nullptr);
    ASSERT_NE(check, nullptr);
    // An object's x is its centre, so half the width to either side gives an edge. With x 480 and
    // w 200, side 1 gives 580 and side -1 gives 380. The check's left edge must not lie before the
    // name's right one.
    auto edge = [](const Json* o, double side) {
        return o->find("x")->asNumber() + side * o->find("w")->asNumber() / 2;
    };
    EXPECT_GE(edge(check, -1), edge(name, 1));
}

TEST_F(NameTest, FromTheMatchCancelAppearsOnlyAfterAConnectionFailure) {
    open("*none", "level1");
    EXPECT_FALSE(flag("name", "cancelShown"));
    EXPECT_FALSE(shows("button-x.png"));
    env.http().answer("changeusername.php", "error: username already exists");
    // OK stands alone in the centre here, as a name is required after a match. A name already in
    // use can be answered with another one, so that error does not bring cancel.
    submit("Kim", kCx);
    runFor(100);
    EXPECT_EQ(error(), "eNameInUse");
    EXPECT_FALSE(flag("name", "cancelShown"));
    tap(kCancelX, kButtonsY);  // hidden: nothing
    EXPECT_NE(overlay(), nullptr);

    // Two errors are prepared: one for the name sent next and one for the OK tapped at its new
    // place.
    env.http().answerError("changeusername.php");
    env.http().answerError("changeusername.php");
    submit("Kim", kCx);
    runFor(100);
    EXPECT_EQ(error(), "eNoConnection");
    EXPECT_TRUE(flag("name", "cancelShown"));
    tap(kOkMenuX, kButtonsY);  // OK moved right of the centre
    // The refused name and the two failed attempts make three. The third shows that OK really
    // works where it has moved to.
    EXPECT_EQ(env.http().takeRequests().size(), 3u);
    runFor(100);
    EXPECT_FALSE(flag("name", "nameRequestBusy"));
    tap(kCancelX, kButtonsY);
    runFor(450);
    EXPECT_EQ(overlay(), nullptr);
    // The caller decides the method: level1 gets this one, where the menu gets toTitleScreen.
    EXPECT_EQ(methods(), std::vector<std::string>{"nameToGameOverScreen"});
    EXPECT_EQ(options().getString("username"), "*none");
}

TEST_F(NameTest, PhysicalKeysTypeOnlyWhatTheKeyboardOffers) {
    open("*none");
    // The first key presses the field: the hint goes and the keyboard shows.
    rt.deliverKey({.key = KeyEvent::Key::Text, .text = "J\xc3\xb6rg!"});
    EXPECT_TRUE(flag("name", "keyboardShown"));
    EXPECT_FALSE(flag("name", "hintShown"));
    // The umlaut and the exclamation mark are not on the keyboard and are dropped one by one,
    // while the rest of the same text is kept.
    EXPECT_EQ(caption(), "Jrg");
    rt.deliverKey({.key = KeyEvent::Key::Text, .text = " #-_.9&<>"});
    EXPECT_EQ(caption(), "Jrg #-_.9");
    rt.deliverKey({.key = KeyEvent::Key::Back, .erases = true});
    EXPECT_EQ(caption(), "Jrg #-_.");
    // Eight characters stand in the field, so only four of these ten still fit.
    rt.deliverKey({.key = KeyEvent::Key::Text, .text = "ABCDEFGHIJ"});
    EXPECT_EQ(caption(), "Jrg #-_.ABCD");
}

// A desktop keyboard as its window reports it: a key's down, the text it typed, tagged with the
// key, and its up. Space is the pitch's key: kicking with it until the overlay comes, or holding
// it through the overlay's arrival (its text repeats), used to fill the field with blanks that
// ate the twelve characters.
struct Keyboard {
    // Text carries the code of the key that made it, which lets the overlay match it to a press it
    // has seen. press sends the three events in the order of a real key.
    Runtime& rt;
    static constexpr int kSpace = 44;
    void down(KeyEvent::Key key, int code) { rt.deliverKey({.key = key, .code = code}); }
    void up(KeyEvent::Key key, int code) {
        rt.deliverKey({.phase = KeyEvent::Phase::Up, .key = key, .code = code});
    }
    void text(const std::string& t, int code) {
        rt.deliverKey({.key = KeyEvent::Key::Text, .text = t, .code = code});
    }
    void press(KeyEvent::Key key, int code, const std::string& t) {
        down(key, code);
        text(t, code);
        up(key, code);
    }
    void kick() { press(KeyEvent::Key::Space, kSpace, " "); }
    /// Each character as its own key (umlauts as one key each, as a German keyboard has them).
    void typeName(const std::string& name) {
        int code = 100;
        for (std::size_t i = 0; i < name.size(); ++code) {
            // A set high bit is taken as the start of a two-byte character. That holds for
            // umlauts; a longer character would be split, so the names typed here must not contain
            // one.
            std::size_t n = (static_cast<unsigned char>(name[i]) & 0x80) ? 2 : 1;
            const std::string ch = name.substr(i, n);
            press(ch == " " ? KeyEvent::Key::Space : KeyEvent::Key::Other,
                  ch == " " ? kSpace : code, ch);
            i += n;
        }
    }
};

TEST_F(NameTest, OnlyKeysPressedWhileTheFieldIsServedType) {
    struct Case {
        const char* what;
        std::function<void(Keyboard&)> before;  // the keys before the name is typed
    };
    const Case cases[] = {
        {"space held since the match",
         [](Keyboard& k) {
             // Text arrives without a key down before it, because the press happened before the
             // overlay came.
             for (int i = 0; i < 3; ++i) k.text(" ", Keyboard::kSpace);  // its repeats
             k.up(KeyEvent::Key::Space, Keyboard::kSpace);
         }},
        {"kicks before the field is served",
         [](Keyboard& k) {
             // These are complete presses, down, text and up, but space does not open the field,
             // so they must leave no blanks.
             for (int i = 0; i < 3; ++i) k.kick();
         }},
        {"nothing", [](Keyboard&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open("*none");
        Keyboard k{rt};
        c.before(k);
        EXPECT_EQ(caption(), "");
        EXPECT_FALSE(flag("name", "keyboardShown")) << "space is no key of the field's yet";
        // The first letter serves the field and types; blanks typed then are the name's own.
        k.typeName("J\xc3\xb6rg Zw\xc3\xb6lf-12");
        // Both umlauts are dropped and the inner blank is kept, which makes eleven characters. A
        // single blank left from before would show at the front.
        EXPECT_EQ(caption(), "Jrg Zwlf-12");
        EXPECT_TRUE(flag("name", "keyboardShown"));
    }
}

TEST_F(NameTest, EnterConfirmsAsOkDoes) {
    open("*none");
    Keyboard k{rt};
    k.press(KeyEvent::Key::Enter, 40, "");
    // Enter works without the keyboard shown and gives the same error as OK on an empty field.
    EXPECT_EQ(error(), "eEnterName");
    EXPECT_EQ(sounds(), std::vector<std::string>{"tipped1"});
    k.typeName("Kim");
    ASSERT_TRUE(flag("name", "keyboardShown"));
    k.press(KeyEvent::Key::Enter, 40, "");
    const auto sent = env.http().takeRequests();
    ASSERT_EQ(sent.size(), 1u);
    // The ampersand after the name proves that Enter added no character of its own.
    EXPECT_NE(sent[0].find("namenew=Kim&"), std::string::npos) << sent[0];
    EXPECT_TRUE(flag("name", "nameRequestBusy"));
    EXPECT_FALSE(flag("name", "keyboardShown")) << "the check's message shows below the field";
}

TEST_F(NameTest, AnAnswerForAGoneOverlayIsDropped) {
    open("Ann");
    env.http().answer("changeusername.php", "OK");
    submit("Bea");
    // The screen beneath is left at once: the overlay goes with it.
    rt.scenes().gotoScene("host", Transition::none());
    // Finishes the scene change before any time runs, so the overlay is gone when the answer
    // comes. The prepared OK would otherwise have saved Bea.
    rt.scenes().settle();
    runFor(200);
    EXPECT_EQ(options().getString("username"), "Ann");
    EXPECT_TRUE(calls.empty());
}

}  // namespace

}  // namespace name_overlay_test
