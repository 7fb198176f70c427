#pragma once
// The ranking in memory: every player's name, best score and level figure, ordered by best score
// in an order-statistic tree, so a rank or a page costs O(log n) and never a scan of the table.
// Storage stays the truth; the index is rebuilt from it at start and fed every committed change.
#include <cstddef>
#include <cstdint>
#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace scores {

/// A player as the ranking sees it. `version` grows with every write of the player's row, so a
/// change that arrives late (from another process) never undoes a newer one.
struct PlayerState {
    std::int64_t id = 0;
    std::string name;
    std::int64_t best = 0;
    std::int64_t level = 0;
    std::int64_t version = 0;
};

struct RankRow {
    std::int64_t rank = 0;  // shared by ties: 1 + the number of better scores
    std::string name;
    std::int64_t score = 0;
    std::int64_t level = 0;
};

/// Thread-safe: many readers, one writer at a time.
class RankIndex {
public:
    /// Takes the state unless the index already holds the same or a newer version of the
    /// player. Returns whether it was taken.
    bool apply(const PlayerState& state);

    /// The player's rank, 0 when the name is unknown and nothing when the player has no rank
    /// (no score above 0 yet).
    struct Lookup {
        std::int64_t id = 0;
        std::int64_t best = 0;
        std::int64_t rank = 0;  // 0: no rank
    };
    std::optional<Lookup> find(std::string_view name) const;
    /// The rank of the player with this id, 0 when unknown or without a score.
    std::int64_t rankOfId(std::int64_t id) const;

    /// Rows at the positions `first` .. `first + count - 1` of the order (1 the best; ties in the
    /// order players reached the index), as many as exist.
    std::vector<RankRow> rows(std::int64_t first, std::int64_t count) const;

    std::size_t rankedCount() const;
    std::size_t playerCount() const;

private:
    // Key (-best, id): ascending order is best score first, the older player first among ties.
    using Key = std::pair<std::int64_t, std::int64_t>;
    using Tree =
        __gnu_pbds::tree<Key, __gnu_pbds::null_type, std::less<Key>, __gnu_pbds::rb_tree_tag,
                         __gnu_pbds::tree_order_statistics_node_update>;
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };

    std::int64_t rankOfScore(std::int64_t best) const;

    mutable std::shared_mutex mutex_;
    Tree order_;
    std::unordered_map<std::int64_t, PlayerState> players_;
    std::unordered_map<std::string, std::int64_t, NameHash, std::equal_to<>> idByName_;
};

}  // namespace scores
