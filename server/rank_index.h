#pragma once
// The ranking in memory: every player's name, best score and level figure, with the order of
// best scores in short sorted blocks, in groups that keep the counts before each block, so a
// rank or a page never scans the table. Compact (about 105 bytes a player) and flat: a name's
// bucket holds where the player stands in his block, so a rank reads that bucket from memory
// and adds up counts small enough to stay in cache, whatever the number of players. Storage
// stays the truth; the index is built from it at start in one pass and fed every committed
// change.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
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
    RankIndex();
    ~RankIndex();
    RankIndex(const RankIndex&) = delete;
    RankIndex& operator=(const RankIndex&) = delete;

    /// Hands every player to the callback it is given, in any order (Storage::loadAll).
    using Scan = std::function<void(const std::function<void(const PlayerState&)>&)>;
    /// Replaces the index with the players of one scan: kept as they come, then ordered by one
    /// sort instead of an insert each. Readers see the index as it was until the end; changes
    /// applied while the scan runs are kept where they are newer than what it read.
    void load(const Scan& scan);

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

    /// Rows at the positions `first` .. `first + count - 1` of the order (1 the best; among ties
    /// the older player, the lower id, first), as many as exist.
    std::vector<RankRow> rows(std::int64_t first, std::int64_t count) const;

    std::size_t rankedCount() const;
    std::size_t playerCount() const;
    /// Bytes the index holds on the heap, for the benchmarks.
    std::size_t memoryBytes() const;

    struct Image;  // the players, their tables and the order; in rank_index.cpp

private:
    mutable std::shared_mutex mutex_;
    std::unique_ptr<Image> image_;
};

}  // namespace scores
