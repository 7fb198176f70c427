#include "core/options.h"

#include "build_settings.h"
#include "platform/crypto.h"

#include <algorithm>

namespace core {

bool isNumericOptionKey(std::string_view key) {
    return std::find(numericOptionKeys.begin(), numericOptionKeys.end(), key) !=
           numericOptionKeys.end();
}

std::string newPassword() {
    return platform::secureRandomHex(16);
}

OptionsRecord defaultOptions() {
    OptionsRecord r;
    r.set("HSscore", 0);
    r.set("HSlevel", 0);
    r.set("HSballs", 0);
    r.set("HSGoals", 0);
    r.set("maxLevel", 0);
    r.set("fxOn", "true");
    r.set("coins", 0);
    r.set("totalNoOfGames", 0);
    r.set("boosts", 0);
    r.set("rated", "false");
    r.set("shopVisited", "false");
    r.set("playerSkin", "brazil");
    r.set("goalieSkin", "brazilgoalie");
    r.set("ballSkin", "none");
    r.set("playerHeadSkin", "none");
    r.set("goalieHeadSkin", "none");
    for (const char* skin :
         {"argentina", "belgium", "colombia", "costarica", "france", "germany", "netherlands",
          "austria", "usa", "england", "poland", "russia", "southkorea", "spain"}) {
        r.set(skin, "false");
    }
    r.set("brazil", "true");
    r.set("santa", "true");
    // A number already, as it reads back from the file; the file holds "-1" either way.
    r.set("lastSavedWorldRank", -1);
    r.set("username", "*none");
    r.set("usernameHash", "none");
    r.set("uploads", 0);
    r.set("password", newPassword());
    r.set("language", "");
    return r;
}

OptionsRecord loadOptions(const platform::Files& files) {
    return loadData(files, optionsFileName).value_or(defaultOptions());
}

bool migrateOptions(OptionsRecord& record, int month, const platform::Files& files) {
    bool saved = false;
    auto save = [&] {
        saveData(files, record, optionsFileName);
        saved = true;
    };

    // The seasonal skin came with a later version; owners of older records get it too.
    if (!record.has("santa")) {
        record.set("santa", "true");
        if (month == 12 || month == 1) record.set("playerSkin", "santa");
        save();
    } else if (record.getString("santa") == "false") {
        record.set("santa", "true");
        save();
    }

    if (!record.has("ballSkin")) {
        record.set("ballSkin", "none");
        record.set("playerHeadSkin", "none");
        record.set("goalieHeadSkin", "none");
    }

    // Records from before the world ranking: a fresh account, and the country skins of that
    // version reset.
    if (!record.has("username")) {
        record.set("maxLevel", 0);
        record.set("username", "*none");
        record.set("usernameHash", "none");
        record.set("password", newPassword());
        record.set("lastSavedWorldRank", -1);
        record.set("uploads", 0);
        record.set("brazil", "true");
        for (const char* skin :
             {"austria", "usa", "england", "poland", "russia", "southkorea", "spain"}) {
            record.set(skin, "false");
        }
        save();
    }

    // Every install once sent the same password. A player without a name has no account yet
    // and takes his own before he registers one; a named player keeps the one his account has.
    const bool named = record.getString("username") != "*none";
    if (!record.has("password")) {
        record.set("password", named ? std::string(settings::defaultPassword) : newPassword());
        save();
    } else if (!named && record.getString("password") == settings::defaultPassword) {
        record.set("password", newPassword());
        save();
    }
    return saved;
}

}  // namespace core
