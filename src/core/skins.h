#pragma once
// The striker's skins: each name is both a value of `playerSkin` and the options key that holds
// "true" once the skin is owned.
#include <array>
#include <string>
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

/// The skins drawn with a head of their own; the others wear the common one.
inline bool hasOwnHead(std::string_view skin) {
    for (std::string_view own : {"chicken", "sheep", "panda", "rabbit", "reindeer", "santa"})
        if (skin == own) return true;
    return false;
}

/// A skin's leg, and its head at rest and while shooting.
inline std::string legImage(std::string_view skin) {
    return "leg-" + std::string(skin) + ".png";
}
inline std::string headImage(std::string_view skin) {
    return hasOwnHead(skin) ? "head_" + std::string(skin) + ".png" : "head.png";
}
inline std::string shootHeadImage(std::string_view skin) {
    return hasOwnHead(skin) ? "head_" + std::string(skin) + "-shoot.png" : "head-shoot.png";
}

}  // namespace core
