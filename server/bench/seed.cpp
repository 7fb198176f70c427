#include "seed.h"

#include "build_settings.h"
#include "score_service.h"

#include <algorithm>
#include <cstdio>

namespace scores::bench {

std::string playerName(std::int64_t i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%07lld", static_cast<long long>(i));
    return name;
}

std::int64_t playerScore(std::int64_t i) {
    // splitmix64: well spread, and the same on every machine.
    auto z = static_cast<std::uint64_t>(i) + 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return static_cast<std::int64_t>(z % 10'000'000) + 1;
}

std::int64_t goalsFor(std::int64_t score) {
    std::int64_t goals = 0;
    while (goals < maxMultiplier && maxMatchScore(goals) < score) ++goals;
    if (maxMatchScore(goals) >= score) return goals;
    const std::int64_t atCap = maxGoalBase * maxMultiplier;
    return goals + (score - maxMatchScore(goals) + atCap - 1) / atCap;
}

void seedPlayers(Storage& storage, std::int64_t count) {
    // One stored password for all: hashing a million of them would only slow the set-up.
    StoredPassword password = storePassword(settings::defaultPassword);
    storage.write([&](StoreTransaction& tx) -> std::vector<PlayerState> {
        for (std::int64_t i = 1; i <= count; ++i) {
            auto account = tx.createAccount(playerName(i), password);
            if (!account) continue;  // already there from an earlier run
            account->best = playerScore(i);
            // A match that could have happened: from the first level, a goal or more a level.
            account->level = 1 + account->best % 65;
            account->levelsCompleted = account->level - 1;
            account->goals = std::max(account->levelsCompleted, goalsFor(account->best));
            account->uploads = 1;
            account->version += 1;
            tx.saveScore(*account, {});
        }
        return {};  // the processes read the table when they start
    });
}

}  // namespace scores::bench
