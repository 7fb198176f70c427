#pragma once
// The requests as the game sends them: keys in the game's order, marked values escaped, the
// signature over the raw values and the salt. Stands in for the game's client in these tests.
#include "platform/crypto.h"

#include <cstdint>
#include <string>

namespace scores::testing {

inline constexpr const char* salt = "k3lv4rr";
inline constexpr const char* password = "e4a91f07b3c58d26f0b7e13a9c54d820";

struct Upload {
    std::string name;
    std::int64_t score = 0;
    std::int64_t level = 1;
    std::int64_t goals = 0;
    std::int64_t levelsCompleted = 0;
    std::string password = testing::password;
    std::string hash;  // empty: the right signature
};

inline std::string sign(const std::string& parts) {
    return platform::md5Hex(parts + salt);
}

inline std::string uploadTarget(const Upload& u) {
    using platform::percentEncode;
    std::string score = std::to_string(u.score);
    return "addscore.php?name=" + percentEncode(u.name) + "&deviceid=" + percentEncode("dev-1") +
           "&password=" + u.password + "&score=" + score + "&level=" + std::to_string(u.level) +
           "&goalsshot=" + std::to_string(u.goals) +
           "&levelscompleted=" + std::to_string(u.levelsCompleted) +
           "&headskin=austria&legskin=austria&appversionstring=" + percentEncode("2.4.3") +
           "&architectureInfo=" + percentEncode("x86_64") + "&model=" + percentEncode("desktop") +
           "&platformname=" + percentEncode("Linux") +
           "&uploads=1&hash=" + (u.hash.empty() ? sign(u.name + score) : u.hash);
}

/// A first registration when `oldName` is empty, else a rename.
inline std::string renameTarget(const std::string& oldName, const std::string& newName,
                                const std::string& pw = password) {
    using platform::percentEncode;
    return "changeusername.php?nameold=" + percentEncode(oldName) +
           "&namenew=" + percentEncode(newName) +
           (oldName.empty() ? "&passwordnew=" : "&passwordold=") + pw + "&hash=" + sign(newName);
}

inline std::string grabRankTarget(const std::string& name) {
    return "grabrank.php?name=" + platform::percentEncode(name) + "&hash=" + sign(name);
}

inline std::string pageTarget(std::int64_t from, std::int64_t to) {
    std::string f = std::to_string(from), t = std::to_string(to);
    return "sourroundingranks.php?from=" + f + "&to=" + t + "&hash=" + sign(f + t);
}

}  // namespace scores::testing
