#pragma once
// The shop's catalogue: 28 boxes on four pages, as one table, and where each box stands.
#include <array>
#include <string>
#include <string_view>

namespace core {
class OptionsRecord;
}

namespace shop {

inline constexpr double kCx = 480, kCy = 270, kW = 960;
inline constexpr int kBoxes = 28, kBoxesPerPage = 7, kPages = 4;
inline constexpr double kBoxStep = 132, kFirstBoxX = 83;

/// One box. `skin` is also the options key that holds "true" once the skin is owned; "boost" is
/// the booster, never owned, bought again and again.
struct ShopItem {
    int box;
    const char* skin;
    const char* captionKey;  // catalogue key of the caption
    int price;               // coins; the reindeer is a video on Android instead
    int captionSize;         // 0: drawn without a caption
    const char* sizeKey;     // catalogue size that replaces captionSize where it has a value
    int page;
};

/// The dark grey of every text in the shop and its confirmation.
inline constexpr const char* kInkHex = "#393939";

inline constexpr const char* kBooster = "boost";
inline constexpr const char* kVideoSkin = "reindeer";

inline constexpr std::array<ShopItem, kBoxes> kShopItems = {{
    {1, "boost", "booster", 20, 30, nullptr, 1},
    {2, "argentina", "argentina", 100, 30, "sArgentina", 1},
    {3, "austria", "austria", 100, 30, "sAustria", 1},
    {4, "belgium", "belgium", 100, 30, nullptr, 1},
    {5, "brazil", "brazil", 0, 30, nullptr, 1},
    {6, "colombia", "colombia", 100, 30, nullptr, 1},
    {7, "croatia", "croatia", 100, 30, nullptr, 1},
    {8, "england", "england", 100, 30, nullptr, 2},
    {9, "france", "france", 100, 30, "sFrance", 2},
    {10, "germany", "germany", 100, 30, "sGermany", 2},
    {11, "italy", "italy", 100, 30, nullptr, 2},
    {12, "japan", "japan", 100, 30, nullptr, 2},
    {13, "mexico", "mexico", 100, 30, nullptr, 2},
    {14, "netherlands", "netherlands", 100, 23, nullptr, 2},
    {15, "poland", "poland", 100, 30, nullptr, 3},
    {16, "portugal", "portugal", 100, 30, nullptr, 3},
    {17, "russia", "russia", 100, 30, nullptr, 3},
    {18, "southkorea", "southKorea", 100, 23, nullptr, 3},
    {19, "spain", "spain", 100, 30, nullptr, 3},
    {20, "sweden", "sweden", 100, 30, nullptr, 3},
    {21, "switzerland", "switzerland", 100, 23, nullptr, 3},
    {22, "usa", "usa", 100, 30, nullptr, 4},
    {23, "rabbit", "rabbit", 150, 0, nullptr, 4},
    {24, "chicken", "chicken", 200, 0, nullptr, 4},
    {25, "sheep", "sheep", 150, 0, nullptr, 4},
    {26, "panda", "panda", 150, 0, nullptr, 4},
    {27, "reindeer", "reindeer", 200, 0, nullptr, 4},
    {28, "santa", "santa", 100, 0, nullptr, 4},
}};

/// The row of box n (1 to 28).
const ShopItem& shopItem(int box);

inline bool isBooster(const ShopItem& item) {
    return std::string_view(item.skin) == kBooster;
}

/// The caption in lang; also for boxes drawn without one, since the confirmation names them.
const std::string& captionText(const ShopItem& item, std::string_view lang);
/// The caption's font size in lang; 0 for none.
int captionSize(const ShopItem& item, std::string_view lang);

/// The box's centre x while page 1 is shown: the pages stand side by side one screen width
/// apart, seven boxes on each.
constexpr double boxCentreX(int box, int page) {
    return kFirstBoxX + 36.0 * (page - 1) + kBoxStep * (box - 1);
}

/// Owned once the record holds "true" under the skin's name; the booster never is.
bool isOwned(const core::OptionsRecord& record, const ShopItem& item);

/// The head shown in a skin's box: Santa's is the shooting one.
std::string headImage(std::string_view skin);

/// The coin read-out at elapsedMs of a count from `from` to `to` over durationMs: the whole part
/// of the linearly moving value, `to` from the end on.
int coinCountValue(int from, int to, double elapsedMs, double durationMs);

}  // namespace shop
