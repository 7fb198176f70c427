#pragma once
// Requests for the tests, made by the game's own request builders, so the service is checked
// against exactly what the game sends. A few cases replace the signature to see it refused.
#include "build_settings.h"
#include "online/score_requests.h"
#include "platform/crypto.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace scores::testing {

inline constexpr const char* salt = settings::requestSalt;
inline constexpr const char* password = settings::defaultPassword;

struct Upload {
    std::string name;
    std::int64_t score = 0;
    std::int64_t level = 1;
    std::int64_t goals = -1;            // -1: as many as the score needs
    std::int64_t levelsCompleted = -1;  // -1: every level from the first
    std::string password = testing::password;
    std::string hash;  // empty: the game's signature
};

inline std::string sign(const std::string& parts) {
    return platform::md5Hex(parts + salt);
}

inline std::string target(const online::ScoreRequest& r) {
    return r.query.empty() ? r.path : r.path + "?" + r.query;
}

inline online::UploadFields uploadFields(const Upload& u) {
    const std::int64_t completed =
        u.levelsCompleted >= 0 ? u.levelsCompleted : std::max<std::int64_t>(0, u.level - 1);
    const std::int64_t goals =
        u.goals >= 0 ? u.goals : std::max(completed, u.score > 0 ? 1 + u.score / 1000 : 0);
    return {.username = u.name,
            .deviceId = "dev 1",
            .password = u.password,
            .score = u.score,
            .level = u.level,
            .goalsShot = goals,
            .levelsCompleted = completed,
            .playerSkin = "austria",
            .appVersion = "2.4.3",
            .architecture = "x86_64",
            .model = "desktop",
            .platformName = "Linux"};
}

inline std::string uploadTarget(const Upload& u) {
    std::string t = target(online::scoreUpload(uploadFields(u), salt));
    if (!u.hash.empty()) t = t.substr(0, t.rfind("&hash=")) + "&hash=" + u.hash;
    return t;
}

/// A first registration when `oldName` is empty, else a rename.
inline std::string renameTarget(const std::string& oldName, const std::string& newName,
                                const std::string& pw = password) {
    return target(online::nameChange(oldName.empty() ? "*none" : oldName, newName, pw, salt));
}

inline std::string grabRankTarget(const std::string& name) {
    return target(online::ownRank(name, salt));
}

/// The page of ranks `from` to `from` + 9.
inline std::string pageTarget(std::int64_t from) {
    return target(online::rankPage(from, salt));
}

}  // namespace scores::testing
