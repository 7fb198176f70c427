/*
 * Answers questions about the fixed box table and computes the running coin count. It keeps no
 * state: language and options record come in with each call.
 */
#include "shop/shop_items.h"

#include <cmath>
#include <stdexcept>

#include "core/languages.h"
#include "core/loadsave.h"
#include "core/skins.h"

namespace shop {

// Boxes count from 1 and the table from 0; 0 and 29 throw.
const ShopItem& shopItem(int box) {
    if (box < 1 || box > kBoxes) throw std::out_of_range("no shop box " + std::to_string(box));
    return kShopItems[static_cast<std::size_t>(box - 1)];
}

const std::string& captionText(const ShopItem& item, std::string_view lang) {
    return core::languages::text(item.captionKey, lang);
}

int captionSize(const ShopItem& item, std::string_view lang) {
    // Tested first, so a language's own size cannot bring back a caption that is not drawn.
    if (item.captionSize == 0) return 0;
    if (item.sizeKey)
        if (auto size = core::languages::number(item.sizeKey, lang)) return *size;
    return item.captionSize;
}

bool isOwned(const core::OptionsRecord& record, const ShopItem& item) {
    return !isBooster(item) && record.getString(item.skin, "") == "true";
}

std::string headImage(std::string_view skin) {
    return skin == "santa" ? core::shootHeadImage(skin) : core::headImage(skin);
}

int coinCountValue(int from, int to, double elapsedMs, double durationMs) {
    // Tested before the division, so a duration of 0 gives `to`.
    if (durationMs <= 0 || elapsedMs >= durationMs) return to;
    if (elapsedMs <= 0) return from;
    const double value = from + (to - from) * (elapsedMs / durationMs);
    // From 100 to 80 over 1000 ms, the value at 330 ms is 93.4, shown as 93.
    return static_cast<int>(std::trunc(value));
}

}  // namespace shop
