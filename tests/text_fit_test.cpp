// Every text that stands in a fixed box fits it in the shipped font, measured by the asset store
// that lays out and draws the game's texts, and every catalogue text is drawn whole.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/languages.h"
#include "online/gameover_overlay.h"
#include "online/worldscore_overlay.h"
#include "platform/sdl/asset_store.h"
#include "shop/buy_overlay.h"
#include "shop/shop_items.h"
#include "test_paths.h"

namespace text_fit_test {

using online::kRankingColumns;
using online::rankSlotWidth;
using platform::AssetStore;
using platform::TextLayout;

namespace {

const std::string kAssets = KELVARRO_BINARY_DIR "/assets";

/// A text in a fixed box. "{key}" stands for the catalogue text of key, and the row is checked in
/// every language; "#" stands for the font's widest digit. Give the longest value the text can
/// take: the widest case decides, not a typical one.
struct FitRow {
    const char* where;
    const char* text;
    double size;
    double boxWidth;  // 0: no box, one line, at most `maxWidth` wide
    int lines;        // lines allowed
    double maxWidth = 0;
};

// One row a text; a new screen adds its own.
const FitRow kFixedBoxes[] = {
    {"match scoreText, 7 digits", "{score} #######", 40, 220, 1},
    {"match levelNoText", "{level} 65", 40, 150, 1},
    {"language chooser and selector", "English", 40, 300, 1},
    {"language chooser and selector", "Deutsch", 40, 300, 1},
    {"language chooser and selector", "Mundart\nWienerisch", 40, 300, 2},
    {"preload read-out", "{textProgress} 100%", 40, 0, 1, 460},
    {"level grid number", "##", 55, 62, 1},
    {"credits on Android", "{infoScreen}", 30, 350, 8},
    {"credits elsewhere", "{infoScreenIOS}", 30, 350, 8},
    {"loading before a match", "{l1Loading}", 64, 0, 1, 900},
    {"game-over score line", "{score} ########", 42, 0, 1, 400},
    {"game-over goals line", "{goalsShot} ###", 34, 0, 1, 400},
    {"game-over levels line", "{levelsCompleted} ###", 34, 0, 1, 400},
    // Shrunk into the face's slot where longer, but never below 70 % of its size.
    {"game-over rank of 0, in the face's slot", "{tryHarder}", 29, 0, 1, rankSlotWidth / 0.7},
    {"game-over world rank, beside the globe", "#######", 40, 0, 1, rankSlotWidth},
    {"game-over rank change, beside the globe", "+######", 35, 0, 1, rankSlotWidth},
    {"game-over coins won", "+####", 42, 0, 1, 160},
    {"game-over coin total, beside the coin", "######", 42, 0, 1, 170},
    {"name field hint", "{tapHere}", 35, 0, 1, 301},
    {"name error box", "{eNoConnection}", 25, 0, 1, 380},
    {"name error box", "{eNameInUse}", 25, 0, 1, 380},
    {"name error box", "{eNameGeneralError}", 25, 0, 1, 380},
    {"name error box", "{eEnterName}", 25, 0, 1, 380},
    {"name checking line, beside the ball", "{checking}...", 25, 0, 1, 380},
    {"name keyboard key", "W", 40, 0, 1, 90},
    {"name keyboard page key", "ABC", 40, 0, 1, 130},
    // The ranking's columns shrink what is wider; these are the widths they hold unshrunk.
    {"ranking rank column", "#######", 39, 0, 1, kRankingColumns[0].width()},
    {"ranking name column, 12 characters", "WWWWWWWWWWWW", 39, 0, 1, kRankingColumns[1].width()},
    {"ranking levels column", "####", 39, 0, 1, kRankingColumns[2].width()},
    {"ranking score column, 9 digits", "#########", 39, 0, 1, kRankingColumns[3].width()},
    {"ranking score column", "##########", 39, 0, 1, kRankingColumns[3].width()},
    {"ranking heads", "{wsRank}", 39, 0, 1, kRankingColumns[0].width()},
    {"ranking heads", "{wsName}", 39, 0, 1, kRankingColumns[1].width()},
    {"ranking heads", "{wsLevels}", 39, 0, 1, kRankingColumns[2].width()},
    {"ranking heads", "{wsScore}", 39, 0, 1, kRankingColumns[3].width()},
    {"ranking status line", "{wsENoConnection}", 55, 680, 3},
    {"ranking status line", "{wsENoLoad}", 55, 680, 3},
    {"ranking status line", "{wsENoLoad2}", 55, 680, 3},
    {"ranking status line, beside the ball", "{wsLoading}", 55, 0, 1, 560},
    {"shop coin read-out", "#####", 60, 140, 1},
    {"shop price, beside its coin inside the box", "###", 30, 0, 1, 66},
    {"shop booster count, within the booster's box", "{own} ###", 30, 0, 1, 112},
    {"shop waiting panel", "{infoText1}", 35, 350, 3},
    {"shop waiting panel", "{infoText10}", 35, 350, 3},
    {"shop waiting panel", "{infoText20}", 35, 350, 3},
    {"shop waiting panel", "{infoText30}", 35, 350, 3},
    {"shop waiting panel", "{infoText40}", 35, 350, 3},
    {"shop waiting panel", "{infoText50}", 35, 350, 3},
    {"shop waiting panel", "{infoText60}", 35, 350, 3},
    {"purchase confirmation, too few coins", "{notEnoughCoins}", 35, 350, 3},
};

std::string widestDigit(AssetStore& store, double size) {
    std::string best = "0";
    for (char d = '0'; d <= '9'; ++d)
        if (store.textSize(std::string(1, d), "Mecha", size, 0).w >
            store.textSize(best, "Mecha", size, 0).w)
            best = std::string(1, d);
    return best;
}

/// The row's text in lang, with keys and digits filled in.
std::string expand(AssetStore& store, const FitRow& row, std::string_view lang) {
    std::string out;
    for (const char* p = row.text; *p; ++p) {
        if (*p == '#') {
            out += widestDigit(store, row.size);
        } else if (*p == '{') {
            const char* end = std::strchr(p, '}');
            out += core::languages::text(std::string_view(p + 1, end - p - 1), lang);
            p = end;
        } else {
            out += *p;
        }
    }
    return out;
}

/// What does not fit, one message a text and language; empty when all fit.
std::vector<std::string> fitProblems(AssetStore& store, const std::vector<FitRow>& rows) {
    std::vector<std::string> problems;
    for (const FitRow& row : rows) {
        const bool perLanguage = std::strchr(row.text, '{') != nullptr;
        for (std::string_view lang : core::languages::codes) {
            const std::string text = expand(store, row, lang);
            TextLayout layout = store.layoutText(text, "Mecha", row.size, row.boxWidth);
            const double widest =
                *std::max_element(layout.lineWidths.begin(), layout.lineWidths.end());
            const double allowed = row.boxWidth > 0 ? row.boxWidth : row.maxWidth;
            if (static_cast<int>(layout.lines.size()) > row.lines || widest > allowed) {
                std::ostringstream msg;
                msg << row.where << " (" << lang << "): \"" << text << "\" needs "
                    << layout.lines.size() << " lines and " << widest << " units; allowed "
                    << row.lines << " and " << allowed;
                problems.push_back(msg.str());
            }
            if (!perLanguage) break;
        }
    }
    return problems;
}

/// The rows of the surface that carry ink (alpha above 0): first and last, -1 when blank.
std::pair<int, int> inkRows(SDL_Surface* s) {
    int first = -1, last = -1;
    for (int y = 0; y < s->h; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if (row[x] >> 24) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    }
    return {first, last};
}

/// Empty when the ink stays off the surface's top and bottom rows, where a renderer that sized
/// the surface too small would have cut it.
std::string cutProblem(SDL_Surface* s) {
    auto [first, last] = inkRows(s);
    if (first == 0) return "ink on the top row";
    if (last >= 0 && last == s->h - 1) return "ink on the bottom row";
    return "";
}

struct TextFit : ::testing::Test {
    AssetStore store{kAssets};
    void SetUp() override {
        ASSERT_NE(store.font("Mecha", 40), nullptr);
        // The fallback would measure some other font: only the shipped one counts.
        ASSERT_TRUE(std::filesystem::exists(kAssets + "/Mecha.otf"));
    }
};

TEST_F(TextFit, EveryTextInAFixedBoxFitsItInEveryLanguage) {
    std::vector<std::string> problems =
        fitProblems(store, {std::begin(kFixedBoxes), std::end(kFixedBoxes)});
    for (const std::string& p : problems) ADD_FAILURE() << p;
}

TEST_F(TextFit, ShopCaptionsAndQuestionsFitInEveryLanguage) {
    // Captions within the box's inner width, at their size in that language; the question of
    // every box in the confirmation's box.
    std::vector<std::string> texts;
    texts.reserve(2 * shop::kBoxes * core::languages::codes.size());
    std::vector<FitRow> rows;
    for (const shop::ShopItem& item : shop::kShopItems)
        for (std::string_view lang : core::languages::codes) {
            const std::string name = shop::captionText(item, lang);
            texts.push_back(shop::buyQuestion(item.skin, name, std::string(lang)));
            rows.push_back({"confirmation question", texts.back().c_str(), 55, 350, 2});
            if (const int size = shop::captionSize(item, lang); size > 0) {
                texts.push_back(name);
                rows.push_back({"shop caption", texts.back().c_str(), double(size), 0, 1, 110});
            }
        }
    for (const std::string& p : fitProblems(store, rows)) ADD_FAILURE() << p;
}

TEST_F(TextFit, ALongerTextIsCaught) {
    const std::vector<FitRow> fixture = {
        {"too wide for one line", "{level} 6565656565", 40, 150, 1},
        {"a word wider than its box", "Fußballweltmeisterschaft", 40, 150, 2},
        {"three lines where two are allowed", "Mundart\nWienerisch\nMundart", 40, 300, 2},
        {"unboxed and too wide", "{textProgress} {textProgress} {textProgress} 100%", 40, 0, 1,
         460},
    };
    for (const FitRow& row : fixture) {
        SCOPED_TRACE(row.where);
        EXPECT_FALSE(fitProblems(store, {row}).empty());
    }
}

TEST_F(TextFit, EveryCatalogueTextIsDrawnWhole) {
    std::vector<std::string> texts = {"ÄÖÜäöüß", "Österreich", "Spü's", "Spü’s"};
    for (const auto& entry : core::languages::entries())
        for (const auto& value : entry.values)
            if (const auto* s = std::get_if<std::string>(&value)) texts.push_back(*s);
    for (double scale : {1.0, 2.25}) {
        for (const std::string& text : texts) {
            if (text.empty()) continue;
            platform::TextImage img = store.renderText({.text = text, .size = 40}, scale);
            ASSERT_NE(img.surface, nullptr) << text;
            const std::string problem = cutProblem(img.surface.get());
            EXPECT_EQ(problem, "") << "\"" << text << "\" at scale " << scale;
            // The ink lies inside the measured box, so the box is what the text takes up.
            auto [first, last] = inkRows(img.surface.get());
            TextLayout layout = store.layoutText(text, "Mecha", 40, 0);
            EXPECT_GE(img.top + first / scale, -1.0 / scale) << text;
            EXPECT_LE(img.top + (last + 1) / scale, layout.height + 1.0 / scale) << text;
        }
    }
}

TEST_F(TextFit, TheCutCheckSeesInkOnTheEdgeRows) {
    // A surface sized by the ascent alone: the dots of "Ö" land on its top row.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 6, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(s, nullptr);
    auto put = [&](int y) {
        SDL_FillRect(s, nullptr, 0);
        SDL_Rect px = {3, y, 1, 1};
        SDL_FillRect(s, &px, 0x40FFFFFFu);
        return cutProblem(s);
    };
    EXPECT_EQ(put(0), "ink on the top row");
    EXPECT_EQ(put(5), "ink on the bottom row");
    EXPECT_EQ(put(2), "");
    SDL_FreeSurface(s);
}

TEST_F(TextFit, LinesKeepOneBaselineWhateverLettersTheyHold) {
    // "Punkte" and "Punktä" side by side in the HUD: the umlaut must not push its line down.
    auto baselineRow = [&](const char* text) {
        platform::TextImage img = store.renderText({.text = text, .size = 40}, 1);
        return inkRows(img.surface.get()).second + img.top;
    };
    EXPECT_EQ(baselineRow("Punkte"), baselineRow("Punktä"));
    EXPECT_EQ(baselineRow("Level"), baselineRow("Österreich"));
}

}  // namespace

}  // namespace text_fit_test
