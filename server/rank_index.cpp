#include "rank_index.h"

#include <limits>
#include <mutex>

namespace scores {

bool RankIndex::apply(const PlayerState& state) {
    std::unique_lock lock(mutex_);
    auto [it, inserted] = players_.try_emplace(state.id);
    PlayerState& held = it->second;
    if (!inserted) {
        if (held.version >= state.version) return false;
        if (held.best > 0) order_.erase(Key{-held.best, held.id});
        // Only drop the old name if it still points here: another player may hold it by now.
        auto old = idByName_.find(held.name);
        if (old != idByName_.end() && old->second == held.id && held.name != state.name) {
            idByName_.erase(old);
        }
    }
    held = state;
    if (held.best > 0) order_.insert(Key{-held.best, held.id});
    idByName_[held.name] = held.id;
    return true;
}

std::int64_t RankIndex::rankOfScore(std::int64_t best) const {
    if (best <= 0) return 0;
    // Keys sort by -best; everything before (-best, min id) has a strictly better score.
    auto better = order_.order_of_key(Key{-best, std::numeric_limits<std::int64_t>::min()});
    return static_cast<std::int64_t>(better) + 1;
}

std::optional<RankIndex::Lookup> RankIndex::find(std::string_view name) const {
    std::shared_lock lock(mutex_);
    auto id = idByName_.find(name);
    if (id == idByName_.end()) return std::nullopt;
    const PlayerState& p = players_.at(id->second);
    // A name freed by a rename may still be listed for a player who has since taken another.
    if (p.name != name) return std::nullopt;
    return Lookup{.id = p.id, .best = p.best, .rank = rankOfScore(p.best)};
}

std::int64_t RankIndex::rankOfId(std::int64_t id) const {
    std::shared_lock lock(mutex_);
    auto it = players_.find(id);
    return it == players_.end() ? 0 : rankOfScore(it->second.best);
}

std::vector<RankRow> RankIndex::rows(std::int64_t first, std::int64_t count) const {
    std::vector<RankRow> out;
    if (first < 1 || count < 1) return out;
    std::shared_lock lock(mutex_);
    auto position = static_cast<std::size_t>(first - 1);
    if (position >= order_.size()) return out;
    auto it = order_.find_by_order(position);
    // Walk on from the first key: a keyset page, never an offset counted through the rows.
    std::int64_t rank = rankOfScore(-it->first);
    std::int64_t previous = -it->first;
    for (std::int64_t n = 0; n < count && it != order_.end(); ++n, ++it, ++position) {
        std::int64_t best = -it->first;
        if (best != previous) rank = static_cast<std::int64_t>(position) + 1;
        previous = best;
        const PlayerState& p = players_.at(it->second);
        out.push_back(RankRow{.rank = rank, .name = p.name, .score = best, .level = p.level});
    }
    return out;
}

std::size_t RankIndex::rankedCount() const {
    std::shared_lock lock(mutex_);
    return order_.size();
}

std::size_t RankIndex::playerCount() const {
    std::shared_lock lock(mutex_);
    return players_.size();
}

}  // namespace scores
