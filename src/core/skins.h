#pragma once
// The striker's skins: each name is both a value of `playerSkin` and the options key that holds
// "true" once the skin is owned.
#include <array>
#include <string_view>

namespace core {

inline constexpr std::array<std::string_view, 27> kSkinNames = {
    "argentina", "austria", "belgium",    "brazil", "colombia", "croatia",     "england",
    "france",    "germany", "italy",      "japan",  "mexico",   "netherlands", "poland",
    "portugal",  "russia",  "southkorea", "spain",  "sweden",   "switzerland", "usa",
    "rabbit",    "chicken", "sheep",      "panda",  "reindeer", "santa"};

/// The skins that switch a match to the winter look.
inline bool isWinterSkin(std::string_view skin) {
    return skin == "santa" || skin == "reindeer";
}

}  // namespace core
