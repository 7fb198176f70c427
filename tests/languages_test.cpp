/*
 * Checks the table of texts through its lookup functions. One test walks all entries for duplicate
 * keys, gaps and broken encoding; the others compare chosen texts exactly and try the fallbacks
 * for unknown keys and codes. Entries come in two kinds: size keys hold a number and no text, the
 * rest hold texts and no number. `sizeKeys` decides which rule an entry is held to, so a new size
 * key has to be listed there as well.
 */
#include "core/languages.h"

#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace languages_test {

namespace {

namespace languages = core::languages;

// Keys whose entries hold a number: 23 in "de" and "vie", none in "en".
const std::vector<std::string> sizeKeys = {"sArgentina", "sAustria", "sFrance", "sGermany"};

bool isSizeKey(const std::string& key) {
    return std::find(sizeKeys.begin(), sizeKeys.end(), key) != sizeKeys.end();
}

// Well-formed UTF-8 without overlong forms or surrogates, so a slip of the source encoding shows.
bool isUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The leading byte gives the length of the sequence: 0xC3 shifted right by 5 is 6, so two
        // bytes. A continuation byte in this place, such as 0x96, matches no case and gives 0.
        size_t len = c < 0x80           ? 1
                     : (c >> 5) == 0x6  ? 2
                     : (c >> 4) == 0xe  ? 3
                     : (c >> 3) == 0x1e ? 4
                                        : 0;
        // Also keeps the loop below from reading past the end when the text stops inside a
        // character.
        if (len == 0 || i + len > s.size()) return false;
        // The mask strips the length marker from the leading byte. For "Ö", the bytes C3 96, it
        // leaves 0x03; the loop shifts that by 6 and adds 0x16, giving 0xD6.
        unsigned cp = len == 1 ? c : c & (0x7f >> len);
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc >> 6) != 0x2) return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        // Smallest code point that needs each length, indexed by the length. The bytes C0 80
        // decode to 0, below the 0x80 for two bytes, and are refused as overlong.
        const unsigned minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += len;
    }
    return true;
}

// Blank lines within the text are kept as empty strings. A newline at the very end adds no further
// line, and an empty text gives no lines at all.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(Languages, EveryTextKeyHasAllThreeTextsAndSizeKeysNoEnglish) {
    std::set<std::string> seen;
    for (const languages::Entry& e : languages::entries()) {
        SCOPED_TRACE(e.key);
        // `insert` reports false for a key that is already in the set, which catches an entry
        // listed twice.
        EXPECT_TRUE(seen.insert(e.key).second) << "key twice";
        for (size_t i = 0; i < languages::codes.size(); ++i) {
            const std::string_view code = languages::codes[i];
            if (isSizeKey(e.key)) {
                EXPECT_EQ(languages::number(e.key, code),
                          code == "en" ? std::nullopt : std::optional<int>(23))
                    << code;
                // Asking a size key for its text gives an empty string, not its number written
                // out.
                EXPECT_EQ(languages::text(e.key, code), "") << code;
            } else {
                const std::string& t = languages::text(e.key, code);
                EXPECT_FALSE(t.empty()) << code;
                EXPECT_TRUE(isUtf8(t)) << code;
                // Line breaks must be a bare newline; a carriage return could slip in from the
                // source file's own line endings.
                EXPECT_EQ(t.find('\r'), std::string::npos) << code;
                EXPECT_EQ(languages::number(e.key, code), std::nullopt) << code;
            }
        }
    }
    // The walk above checks the entries that exist, so a size key lost from the table would go
    // unnoticed without this.
    for (const std::string& key : sizeKeys) EXPECT_TRUE(languages::has(key)) << key;
    // Pins both ends of the table, so entries added before the first or after the last fail here.
    EXPECT_EQ(languages::entries().front().key, "infoScreen");
    EXPECT_EQ(languages::entries().back().key, "wsENoLoad2");
}

// Compares the two keys with each other, not with a fixed wording, so a change to one must be made
// to the other.
TEST(Languages, TheFortySecondTextRepeatsTheThirty) {
    for (std::string_view code : languages::codes) {
        EXPECT_EQ(languages::text("infoText40", code), languages::text("infoText30", code)) << code;
    }
}

// The comparison is byte for byte, so line breaks, umlauts, spacing and smileys all count.
TEST(Languages, TextsAreVerbatim) {
    struct Case {
        const char* key;
        const char* code;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"austria", "de", "Österreich"},
        {"austria", "vie", "Österreich"},
        {"southKorea", "de", "Südkorea"},
        {"score", "vie", "Punktä"},
        {"textProgress", "vie", "I lod amoi des Spü"},
        {"notEnoughCoins", "en", "Sorry,\nnot enough coins!\nShoot more goals :-)"},
        {"notEnoughCoins", "de", "Nicht genug Münzen!\nSchieß mehr Tore :-)"},
        {"notEnoughCoins", "vie", "Dir föht no a Marie!\nSchiaß afoch mehr Toa!"},
        {"infoText1", "en", "Hang on a sec'.\nI'm loading the video.\nJust for you! :-)"},
        {"infoText20", "vie", "I probiers wieda...\nBitte schau, daß't online bist."},
        {"infoText50", "vie", "Geh bitte schau nochamoi,\nob Du eh online bist.:-)"},
        {"wsENoConnection", "vie", "Do hots wos - de Vabindung zur Wödronglistn hot net hinghaut."},
        {"tryHarder", "de", "Probier's nochmal :)"},
        {"checking", "de", "Prüfe"},
        {"usa", "en", "USA"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(languages::text(c.key, c.code), c.text) << c.key << " " << c.code;
    }
}

// The two blank lines count towards the eight. The version and the years depend on the key, the
// wording on the language.
TEST(Languages, CreditsHaveEightLinesByPlatformAndLanguage) {
    struct Case {
        const char* key;
        const char* code;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"infoScreen",
         "en",
         {"Kelvarro v2.4.3", "2014 - 2018", "", "created by", "Brightfen", "Kelvarro Crew", "",
          "Thanks for playing! :)"}},
        {"infoScreen",
         "de",
         {"Kelvarro v2.4.3", "2014 - 2018", "", "kreiert von", "Brightfen", "Kelvarro Crew", "",
          "Danke für's spielen! :)"}},
        {"infoScreenIOS",
         "vie",
         {"Kelvarro v1.0", "2014 - 2016", "", "zommbastlt vo", "Brightfen", "Kelvarro Crew", "",
          "Dongsche fias spün! :)"}},
        {"infoScreenIOS",
         "en",
         {"Kelvarro v1.0", "2014 - 2016", "", "created by", "Brightfen", "Kelvarro Crew", "",
          "Thanks for playing! :)"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lines(languages::text(c.key, c.code)), c.lines) << c.key << " " << c.code;
    }
}

TEST(Languages, UnknownKeysAndCodes) {
    EXPECT_EQ(languages::text("noSuchKey", "de"), "");
    EXPECT_EQ(languages::number("noSuchKey", "de"), std::nullopt);
    EXPECT_FALSE(languages::has("noSuchKey"));
    // Before a language is chosen, or with a damaged options value, texts are English.
    for (const char* code : {"", "fr", "EN", "vie "}) {
        // Codes must match exactly: "EN" is not folded to lower case and the space in "vie " is
        // not trimmed, so both end up in English.
        EXPECT_EQ(languages::text("buyA", code), "Buy a") << code;
        // Numbers fall back to English as well, where size keys have none, so the 23 of "de" must
        // not appear.
        EXPECT_EQ(languages::number("sGermany", code), std::nullopt) << code;
    }
}

// The name is built as base, underscore, code and ".png". A code that is empty or unknown becomes
// "en", so the result still names one of the known languages.
TEST(Languages, LanguageBoundImageNames) {
    EXPECT_EQ(core::langImage("gameoverscreen-title", "de"), "gameoverscreen-title_de.png");
    EXPECT_EQ(core::langImage("flag", "vie"), "flag_vie.png");
    EXPECT_EQ(core::langImage("button-worldrank-3u", "en"), "button-worldrank-3u_en.png");
    EXPECT_EQ(core::langImage("sorry", ""), "sorry_en.png") << "no language chosen yet";
    EXPECT_EQ(core::langImage("sorry", "fr"), "sorry_en.png");
}

}  // namespace

}  // namespace languages_test
