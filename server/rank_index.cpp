#include "rank_index.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <tuple>
#include <utility>

namespace scores {

namespace {

constexpr std::uint32_t noSlot = std::numeric_limits<std::uint32_t>::max();

// Players live in chunks that never move, so a slot number stays valid and growth never copies
// (a doubling vector would hold up to twice the room it needs).
constexpr unsigned chunkBits = 17;  // 6 MiB: three whole large pages
constexpr std::size_t chunkSize = std::size_t{1} << chunkBits;

// The order: entries in blocks of at most maxBlock, filled to loadFill at start, split when
// full and merged when small; blocks in groups of at most groupBlocks (groupFill at start).
constexpr std::size_t maxBlock = 256;
constexpr std::size_t loadFill = 224;
constexpr std::size_t minBlock = maxBlock / 4;
constexpr std::size_t groupBlocks = 64;
constexpr std::size_t groupFill = 56;
constexpr std::size_t lineKeys = 8;  // scores in a cache line
constexpr std::size_t blockLines = maxBlock / lineKeys;
constexpr std::int64_t past = std::numeric_limits<std::int64_t>::max();  // beyond the used

// Hash tables are sized 7/10 full by a load and grown to half full past 4/5: linear probing
// stays short below that. A hash picks its bucket by a multiply, so any size will do and a
// table holds no more room than that.
constexpr std::size_t minTable = 16;

// A name's record holds the name itself when it fits (no NUL, at most inlineName bytes, padded
// with NULs), else the index of its copy in longNames.
constexpr std::size_t inlineName = 12;

// An array for the big tables and the players' chunks: on 2 MiB pages where the system offers
// them, since a lookup touches a few random places in hundreds of megabytes and a page-table
// walk at each would cost as much as the cache misses. Mapped on their own, so that what a load
// holds only for a while goes back to the system when freed. Only for types copied as bytes.
template <typename T> class BigArray {
public:
    BigArray() = default;
    BigArray(std::size_t n, const T& fill) : BigArray(n) { std::fill_n(data_, n, fill); }
    // Not filled: for an array whose entries are each written before they are read.
    explicit BigArray(std::size_t n) {
        constexpr std::size_t page = std::size_t{2} << 20;
        std::size_t bytes = std::max<std::size_t>(n * sizeof(T), 1);
        if (bytes >= page) {
            bytes = (bytes + page - 1) / page * page;
            // A page more than needed, then cut down to whole large pages.
            void* raw = ::mmap(nullptr, bytes + page, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (raw == MAP_FAILED) throw std::bad_alloc();
            auto start = reinterpret_cast<std::uintptr_t>(raw);
            std::uintptr_t aligned = (start + page - 1) / page * page;
            if (aligned > start) ::munmap(raw, aligned - start);
            if (aligned + bytes < start + bytes + page) {
                ::munmap(reinterpret_cast<void*>(aligned + bytes), start + page - aligned);
            }
            data_ = reinterpret_cast<T*>(aligned);
            mapped_ = bytes;
            ::madvise(data_, bytes, MADV_HUGEPAGE);
        } else {
            data_ = static_cast<T*>(std::aligned_alloc(64, (bytes + 63) / 64 * 64));
        }
        if (!data_) throw std::bad_alloc();
        size_ = n;
    }
    BigArray(BigArray&& other) noexcept { swap(other); }
    BigArray& operator=(BigArray&& other) noexcept {
        swap(other);
        return *this;
    }
    BigArray(const BigArray&) = delete;
    BigArray& operator=(const BigArray&) = delete;
    ~BigArray() {
        if (mapped_) {
            ::munmap(data_, mapped_);
        } else {
            std::free(data_);
        }
    }

    void swap(BigArray& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(mapped_, other.mapped_);
        std::swap(size_, other.size_);
    }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    std::size_t size() const { return size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;  // bytes mapped, 0 when from the heap
};

struct Player {
    std::int64_t id;
    std::int64_t level;
    std::int64_t version;
    std::uint32_t ref;  // its name record (NameRecord), which holds the name and the best score
    std::uint8_t dead;  // a duplicate of an id the load saw twice
};
static_assert(sizeof(Player) == 32);

// How many of the n sorted values (n a power of two) are below the key: a binary search without
// branches, whose lines are all asked for first, so they come at once and only the first is
// waited for.
template <std::size_t n> std::size_t sortedBelow(const std::int64_t* a, std::int64_t key) {
    for (std::size_t i = 0; i < n; i += lineKeys) __builtin_prefetch(a + i);
    std::size_t base = 0;
    for (std::size_t half = n / 2; half > 0; half /= 2) {
        base = a[base + half - 1] < key ? base + half : base;
    }
    return base + (a[base] < key);
}

// The first position whose value is not below the key: without branches to mispredict.
std::size_t lowerBound(const std::int64_t* a, std::size_t n, std::int64_t key) {
    if (n == 0) return 0;
    const std::int64_t* base = a;
    while (n > 1) {
        std::size_t half = n / 2;
        base = base[half - 1] < key ? base + half : base;
        n -= half;
    }
    return static_cast<std::size_t>(base - a) + (*base < key);
}

// A stretch of the order: negated best scores (ascending is best first), the players' slots
// and their name records; the tie-break id is read from the player when scores are equal. The
// first score of each cache line of `neg` is copied to `first`, so an update finds its place
// by reading those four lines at once and then one line of scores. A rank never reads a block:
// each name record keeps where its entry stands (below).
struct alignas(64) Block {
    std::int64_t first[blockLines];  // neg[k * lineKeys]
    std::int64_t neg[maxBlock];      // `past` beyond the used
    std::uint32_t slot[maxBlock];
    std::uint32_t ref[maxBlock];

    void clear() {
        std::fill(std::begin(first), std::end(first), past);
        std::fill(std::begin(neg), std::end(neg), past);
    }
    // After the scores from position `from` on changed; `used` is at least the entries before
    // and after (the lines past both held `past` and still do).
    void refirst(std::size_t from, std::size_t used) {
        std::size_t to = std::min(blockLines, used / lineKeys + 1);
        for (std::size_t k = from / lineKeys; k < to; ++k) first[k] = neg[k * lineKeys];
    }
    // The first position whose score is not below the key.
    std::size_t lowerBound(std::int64_t key) const {
        std::size_t k = sortedBelow<blockLines>(first, key);
        // neg[(k - 1) * lineKeys] < key <= neg[k * lineKeys]: the answer is in line k - 1.
        std::size_t line = k == 0 ? 0 : k - 1;
        return line * lineKeys + sortedBelow<lineKeys>(neg + line * lineKeys, key);
    }
    // Where the tie the entry at `from` belongs to starts: how many of the block's scores are
    // better than his.
    std::size_t tieStart(std::size_t from) const {
        while (from > 0 && neg[from - 1] == neg[from]) --from;
        return from;
    }
};

// Blocks live in chunks that never move; a block is known by its number there.
constexpr std::size_t poolChunk = (std::size_t{2} << 20) / sizeof(Block);  // a large page

// Up to groupBlocks blocks in order, with what a rank needs of them side by side: their last
// scores, to find the block, and how many entries the group's blocks before each hold, so a
// rank adds two counts instead of walking a tree.
struct Group {
    std::int64_t last[groupBlocks];      // each block's last score, `past` beyond the used
    std::uint32_t before[groupBlocks];   // entries in the group's blocks before it
    std::uint32_t block[groupBlocks];    // its number in the pool
    std::uint16_t size[groupBlocks];     // its entries
    std::uint16_t lastRun[groupBlocks];  // its entries that tie with its last
    std::uint32_t blocks = 0;
    std::uint32_t entries = 0;

    Group() {
        std::fill(std::begin(last), std::end(last), past);
        std::fill(std::begin(before), std::end(before), 0);
        std::fill(std::begin(block), std::end(block), 0);
        std::fill(std::begin(size), std::end(size), 0);
        std::fill(std::begin(lastRun), std::end(lastRun), 0);
    }
    void copy(std::size_t to, const Group& from, std::size_t k) {
        last[to] = from.last[k];
        before[to] = from.before[k];
        block[to] = from.block[k];
        size[to] = from.size[k];
        lastRun[to] = from.lastRun[k];
    }
    // A free place at j, the blocks from j on moved up one.
    void openAt(std::size_t j) {
        for (std::size_t k = blocks; k > j; --k) copy(k, *this, k - 1);
        ++blocks;
    }
    // The place at j gone, the blocks after it moved down one.
    void closeAt(std::size_t j) {
        for (std::size_t k = j; k + 1 < blocks; ++k) copy(k, *this, k + 1);
        --blocks;
        last[blocks] = past;
    }
};

// A name's record: the bucket of the name table, or, for a player whose name another took
// before his rename arrived, a record of its own. It holds all a lookup answers with, and where
// the player's entry stands in the order: the block and how many of the block's scores are
// better. A rank is then counts kept in cache added up, and the record the only read from
// memory; every change to a block rewrites the places of the entries after the change (or
// of those before it, when fewer: see `bias`).
struct NameRecord {
    char name[inlineName];
    std::uint32_t place;  // block << 9 | long name << 8 | better ones in the block
    std::int64_t best;
    std::int64_t id;
};
static_assert(sizeof(NameRecord) == 32);

constexpr std::uint32_t longBit = 1u << 8;
constexpr std::uint32_t betterMask = 0xff;
constexpr std::uint32_t noBlock = (1u << 23) - 1;  // not ranked
constexpr std::uint32_t freePlace = 0xffffffff;    // an empty bucket
constexpr std::uint32_t orphanRef = 1u << 31;      // a ref to a record of its own
static_assert(maxBlock - 1 <= betterMask);

std::uint32_t blockOf(std::uint32_t place) { return place >> 9; }
std::uint32_t placed(std::uint32_t place, std::uint32_t block, std::size_t better) {
    return block << 9 | (place & longBit) | static_cast<std::uint32_t>(better);
}

// A name as records hold it inline, or none when it must be kept beside.
struct InlineName {
    char bytes[inlineName] = {};
    bool fits = false;
};
InlineName inlined(std::string_view name) {
    InlineName n;
    if (name.size() > inlineName || name.find('\0') != std::string_view::npos) return n;
    std::memcpy(n.bytes, name.data(), name.size());
    n.fits = true;
    return n;
}

std::uint32_t nameTag(std::string_view name) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name) >> 32);
}

std::uint64_t idHash(std::int64_t id) {
    return static_cast<std::uint64_t>(id) * 0x9e3779b97f4a7c15ULL;  // Fibonacci hashing
}

std::size_t loadedSize(std::size_t n) {
    return std::max(minTable, n / 7 * 10 + 10);
}
std::size_t grownSize(std::size_t n) {
    return std::max(minTable, n * 2);
}
bool tooFull(std::size_t n, std::size_t size) {
    return n > size / 5 * 4;
}

std::size_t bucketOf(std::uint32_t hash, std::size_t size) {
    return static_cast<std::size_t>((std::uint64_t{hash} * size) >> 32);
}
std::size_t nextBucket(std::size_t i, std::size_t size) {
    return i + 1 == size ? 0 : i + 1;
}

const NameRecord freeRecord{{}, freePlace, 0, 0};

}  // namespace

struct RankIndex::Image {
    std::vector<BigArray<Player>> chunks;
    std::uint32_t count = 0;  // slots used
    std::size_t live = 0;     // players (slots not dead)
    std::vector<std::string> longNames;
    std::vector<std::uint32_t> freeLongNames;

    BigArray<std::uint32_t> byId{minTable, noSlot};
    BigArray<NameRecord> byName{minTable, freeRecord};
    std::size_t names = 0;
    std::vector<NameRecord> orphans;  // records of players whose name another holds
    std::vector<std::uint32_t> freeOrphans;
    std::vector<BigArray<NameRecord>> staged;  // a load's records, until the table is built

    std::vector<BigArray<Block>> pool;
    std::uint32_t poolUsed = 0;
    std::vector<std::uint32_t> freeBlocks;
    std::vector<std::uint32_t> where;  // each block's group << 6 | its place in the group
    // Subtracted (modulo 256) from the better ones its records keep: a change near the start of
    // a block moves the count of every entry after it, and rewrites the few before it instead.
    std::vector<std::uint8_t> bias;
    std::vector<Group> groups;
    std::vector<std::int64_t> groupLast;     // each group's last score: a search reads a few
                                             // lines of it, then one group
    std::vector<std::uint32_t> groupCounts;  // Fenwick tree over the groups' entries
    std::size_t ranked = 0;

    static_assert(groupBlocks <= 64);

    // --- players and their records ------------------------------------------------------------

    Player& at(std::uint32_t slot) { return chunks[slot >> chunkBits][slot & (chunkSize - 1)]; }
    const Player& at(std::uint32_t slot) const {
        return chunks[slot >> chunkBits][slot & (chunkSize - 1)];
    }

    NameRecord& record(std::uint32_t ref) {
        return ref & orphanRef ? orphans[ref & ~orphanRef] : byName[ref];
    }
    const NameRecord& record(std::uint32_t ref) const {
        return ref & orphanRef ? orphans[ref & ~orphanRef] : byName[ref];
    }

    std::uint32_t longIndex(const NameRecord& r) const {
        std::uint32_t index = 0;
        std::memcpy(&index, r.name, sizeof index);
        return index;
    }

    std::string_view nameOf(const NameRecord& r) const {
        if (r.place & longBit) return longNames[longIndex(r)];
        return {r.name, ::strnlen(r.name, inlineName)};
    }

    bool holds(const NameRecord& r, std::string_view name, const InlineName& in) const {
        if (in.fits) return !(r.place & longBit) && std::memcmp(r.name, in.bytes, inlineName) == 0;
        return (r.place & longBit) && longNames[longIndex(r)] == name;
    }

    NameRecord makeRecord(std::string_view name, std::int64_t id, std::int64_t best) {
        NameRecord r{{}, placed(0, noBlock, 0), best, id};
        InlineName in = inlined(name);
        if (in.fits) {
            std::memcpy(r.name, in.bytes, inlineName);
            return r;
        }
        const std::uint32_t index = reuseOrAppend(longNames, freeLongNames, std::string(name));
        std::memcpy(r.name, &index, sizeof index);
        r.place |= longBit;
        return r;
    }

    // The record is given up: its long name with it.
    void dropName(const NameRecord& r) {
        if (!(r.place & longBit)) return;
        longNames[longIndex(r)] = std::string();
        freeLongNames.push_back(longIndex(r));
    }

    std::uint32_t newOrphan(const NameRecord& r) {
        return reuseOrAppend(orphans, freeOrphans, r) | orphanRef;
    }

    // A slot given up earlier if there is one, else a new one at the end.
    template <class T>
    static std::uint32_t reuseOrAppend(std::vector<T>& items, std::vector<std::uint32_t>& unused,
                                       T value) {
        if (unused.empty()) {
            items.push_back(std::move(value));
            return static_cast<std::uint32_t>(items.size() - 1);
        }
        const std::uint32_t i = unused.back();
        unused.pop_back();
        items[i] = std::move(value);
        return i;
    }

    std::uint32_t append(const PlayerState& s) {
        if (count == noSlot) throw std::length_error("rank index full");
        if ((count >> chunkBits) == chunks.size()) {
            chunks.emplace_back(chunkSize, Player{});
        }
        std::uint32_t slot = count++;
        at(slot) =
            Player{.id = s.id, .level = s.level, .version = s.version, .ref = noSlot, .dead = 0};
        return slot;
    }

    // A load's player: his record kept aside until the name table is built.
    void stage(const PlayerState& s) {
        std::uint32_t slot = append(s);
        if ((slot >> chunkBits) == staged.size()) staged.emplace_back(chunkSize);
        staged[slot >> chunkBits][slot & (chunkSize - 1)] = makeRecord(s.name, s.id, s.best);
    }

    PlayerState stateOf(std::uint32_t slot) const {
        const Player& p = at(slot);
        const NameRecord& r = record(p.ref);
        return {.id = p.id,
                .name = std::string(nameOf(r)),
                .best = r.best,
                .level = p.level,
                .version = p.version};
    }

    // --- the id table -----------------------------------------------------------------------

    std::size_t idHome(std::int64_t id) const {
        return bucketOf(static_cast<std::uint32_t>(idHash(id) >> 32), byId.size());
    }

    std::uint32_t findId(std::int64_t id) const { return byId[idBucket(id)]; }

    // The bucket the id is in, or the empty one where it belongs.
    std::size_t idBucket(std::int64_t id) const {
        std::size_t i = idHome(id);
        while (byId[i] != noSlot && at(byId[i]).id != id) i = nextBucket(i, byId.size());
        return i;
    }

    void sizeIds(std::size_t size) {
        BigArray<std::uint32_t> old(size, noSlot);
        old.swap(byId);
        for (std::uint32_t slot : old) {
            if (slot != noSlot) byId[idBucket(at(slot).id)] = slot;
        }
    }

    // --- the name table ---------------------------------------------------------------------

    std::size_t nameHome(std::uint32_t tag) const { return bucketOf(tag, byName.size()); }

    // The bucket holding the name, or the empty one where it belongs.
    std::size_t nameBucket(std::string_view name, const InlineName& in) const {
        for (std::size_t i = nameHome(nameTag(name));; i = nextBucket(i, byName.size())) {
            const NameRecord& r = byName[i];
            if (r.place == freePlace || holds(r, name, in)) return i;
        }
    }

    // The record moved from `from` to `to`: the player's and his entry's refs follow it.
    // A ranked player is found from his entry, without the id table.
    void moved(std::uint32_t from, std::uint32_t to) {
        const NameRecord& r = record(to);
        if (blockOf(r.place) == noBlock) {
            at(findId(r.id)).ref = to;
            return;
        }
        Block& b = blockAt(blockOf(r.place));
        std::size_t i = betterOf(r);
        while (b.ref[i] != from) ++i;
        b.ref[i] = to;
        at(b.slot[i]).ref = to;
    }

    // After the records moved wholesale: every entry's ref afresh from its player.
    void rerefAll() {
        for (const Group& gr : groups) {
            for (std::size_t j = 0; j < gr.blocks; ++j) {
                Block& b = blockAt(gr.block[j]);
                for (std::size_t i = 0; i < gr.size[j]; ++i) b.ref[i] = at(b.slot[i]).ref;
            }
        }
    }

    void sizeNames(std::size_t size) {
        BigArray<NameRecord> old(size, freeRecord);
        old.swap(byName);
        for (std::uint32_t slot = 0; slot < count; ++slot) {
            Player& p = at(slot);
            if (p.dead || (p.ref & orphanRef)) continue;  // no record, or one of its own
            const NameRecord& r = old[p.ref];
            std::size_t i = nameHome(nameTag(nameOf(r)));
            while (byName[i].place != freePlace) i = nextBucket(i, byName.size());
            byName[i] = r;
            p.ref = static_cast<std::uint32_t>(i);
        }
        rerefAll();
    }

    // Lists the record under its name, taking the name from whoever held it (whose record
    // becomes one of his own); returns the record's ref. Leaves the record's entry, if any,
    // to the caller.
    std::uint32_t listName(const NameRecord& r, std::string_view name) {
        if (tooFull(names + 1, byName.size())) sizeNames(grownSize(names + 1));
        auto i = static_cast<std::uint32_t>(nameBucket(name, inlined(name)));
        if (byName[i].place == freePlace) {
            ++names;
        } else {
            moved(i, newOrphan(byName[i]));
        }
        byName[i] = r;
        return i;
    }

    // Removes the record at bucket i, moving later records of the run back (no tombstones).
    void unlistBucket(std::size_t i) {
        std::size_t size = byName.size();
        for (std::size_t j = nextBucket(i, size); byName[j].place != freePlace;
             j = nextBucket(j, size)) {
            std::size_t home = nameHome(nameTag(nameOf(byName[j])));
            // The record at j may fill the gap at i unless its home lies after i (cyclically).
            bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (!stays) {
                byName[i] = byName[j];
                moved(static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(i));
                i = j;
            }
        }
        byName[i] = freeRecord;
        --names;
    }

    // The player listed under the name and its rank: one read of the name's bucket, the rest
    // from counts in cache.
    std::optional<RankIndex::Lookup> lookup(std::string_view name) const {
        InlineName in = inlined(name);
        std::size_t i = nameHome(nameTag(name));
        // The run may go on into the next line: both are asked for at once.
        __builtin_prefetch(&byName[i]);
        __builtin_prefetch(&byName[nextBucket(i, byName.size())]);
        for (;; i = nextBucket(i, byName.size())) {
            const NameRecord& r = byName[i];
            if (r.place == freePlace) return std::nullopt;
            if (holds(r, name, in))
                return RankIndex::Lookup{.id = r.id, .best = r.best, .rank = rankOf(r)};
        }
    }

    // --- the order --------------------------------------------------------------------------

    Block& blockAt(std::uint32_t n) { return pool[n / poolChunk][n % poolChunk]; }
    const Block& blockAt(std::uint32_t n) const { return pool[n / poolChunk][n % poolChunk]; }

    std::uint32_t newBlock() {
        std::uint32_t n = 0;
        if (!freeBlocks.empty()) {
            n = freeBlocks.back();
            freeBlocks.pop_back();
        } else {
            if (poolUsed == noBlock) throw std::length_error("rank index full");
            if (poolUsed == pool.size() * poolChunk) pool.emplace_back(poolChunk);  // cleared below
            n = poolUsed++;
            where.push_back(0);
            bias.push_back(0);
        }
        blockAt(n).clear();
        return n;
    }

    // After groups came or went: their last scores, counts and blocks' places afresh,
    // O(blocks).
    void regroup() {
        groupLast.resize(groups.size());
        groupCounts.assign(groups.size() + 1, 0);
        for (std::size_t g = 0; g < groups.size(); ++g) {
            groupLast[g] = groups[g].last[groups[g].blocks - 1];
            std::size_t i = g + 1;
            groupCounts[i] += groups[g].entries;
            std::size_t parent = i + (i & (~i + 1));
            if (parent < groupCounts.size()) groupCounts[parent] += groupCounts[i];
            replace(g, 0);
        }
    }

    // The blocks of group g from j on are where the group says.
    void replace(std::size_t g, std::size_t j) {
        const Group& gr = groups[g];
        for (std::size_t k = j; k < gr.blocks; ++k)
            where[gr.block[k]] = static_cast<std::uint32_t>(g << 6 | k);
    }

    // Entries in the groups before this one: a few loads from a tree that stays in cache.
    std::size_t groupsBefore(std::size_t g) const {
        std::size_t sum = 0;
        for (std::size_t i = g; i > 0; i -= i & (~i + 1)) sum += groupCounts[i];
        return sum;
    }

    // Entries came (+1) or went (-1) in block j of group g.
    void counted(std::size_t g, std::size_t j, int delta) {
        Group& gr = groups[g];
        auto d = static_cast<std::uint32_t>(delta);  // wraps: adding it subtracts one
        gr.size[j] = static_cast<std::uint16_t>(gr.size[j] + delta);
        // All of them, the unused too: a loop of fixed length over 32-bit values, which the
        // compiler makes wide.
        auto after = static_cast<std::uint32_t>(j);
        for (std::uint32_t k = 0; k < groupBlocks; ++k) gr.before[k] += k > after ? d : 0u;
        gr.entries += d;
        for (std::size_t i = g + 1; i < groupCounts.size(); i += i & (~i + 1)) {
            groupCounts[i] += d;
        }
        ranked = static_cast<std::size_t>(static_cast<std::int64_t>(ranked) + delta);
    }

    // After block j of group g changed its entries: its last score and the run tied with it.
    void lastChanged(std::size_t g, std::size_t j) {
        Group& gr = groups[g];
        const Block& b = blockAt(gr.block[j]);
        std::size_t n = gr.size[j];
        gr.last[j] = b.neg[n - 1];
        gr.lastRun[j] = static_cast<std::uint16_t>(n - b.tieStart(n - 1));
        if (j + 1 == gr.blocks) groupLast[g] = gr.last[j];
    }

    // The places of the block's entries from position `from` to `to`, written to their records:
    // all asked for first, so their misses overlap. The entries after `to` that tie with the one
    // at `to` count their better ones from the tie's start, which may have moved (or ended at
    // `to` before): they are rewritten too.
    void replaced(std::uint32_t block, std::size_t from, std::size_t to, std::size_t n) {
        const Block& b = blockAt(block);
        std::size_t end = to;
        while (end < n && b.neg[end] == b.neg[to]) ++end;
        replaced(block, from, end);
    }
    void replaced(std::uint32_t block, std::size_t from, std::size_t n) {
        const Block& b = blockAt(block);
        for (std::size_t i = from; i < n; ++i) __builtin_prefetch(&record(b.ref[i]), 1);
        std::size_t better = from < n ? b.tieStart(from) : 0;
        for (std::size_t i = from; i < n; ++i) {
            if (i > 0 && b.neg[i] != b.neg[i - 1]) better = i;
            NameRecord& r = record(b.ref[i]);
            r.place = placed(r.place, block, (better + bias[block]) & betterMask);
        }
    }

    // An entry came (delta 1) or went (-1) at position `at` of the block, now of n entries:
    // those from the end of the tie at `at` on have one better more (or fewer). Either their
    // places are rewritten, or, when the entries before are fewer, the block's bias moves all
    // and those before are rewritten back.
    void shifted(std::uint32_t block, std::size_t at, std::int64_t neg, int delta, std::size_t n) {
        const Block& b = blockAt(block);
        std::size_t end = at;
        while (end < n && b.neg[end] == neg) ++end;
        if (n - at <= end) {
            replaced(block, at, n);
            return;
        }
        bias[block] = static_cast<std::uint8_t>(bias[block] - delta);
        replaced(block, 0, end);
    }

    std::size_t betterOf(const NameRecord& r) const {
        return (r.place - bias[blockOf(r.place)]) & betterMask;
    }

    // The rank of a record's player: 1 + the entries before his block + the better ones in it,
    // all counts kept in cache. Only an entry that ties with the block before needs a search
    // for the first block of the tie, over the groups' last scores, also in cache.
    std::int64_t rankOf(const NameRecord& r) const {
        std::uint32_t block = blockOf(r.place);
        if (block == noBlock) return 0;
        std::uint32_t w = where[block];
        std::size_t g = w >> 6, j = w & 63;
        const Group& gr = groups[g];
        std::size_t better = betterOf(r);
        if (better == 0 && tiesWithBlockBefore(g, j, -r.best)) return rankOfTie(-r.best);
        return static_cast<std::int64_t>(groupsBefore(g) + gr.before[j] + better) + 1;
    }

    bool tiesWithBlockBefore(std::size_t g, std::size_t j, std::int64_t neg) const {
        return j > 0 ? groups[g].last[j - 1] == neg : g > 0 && groupLast[g - 1] == neg;
    }

    // The rank of a score that the last entries of some block hold: the first such block is
    // found by the groups' last scores, and its entries better than the tie are those before
    // its last run.
    std::int64_t rankOfTie(std::int64_t neg) const {
        std::size_t g = lowerBound(groupLast.data(), groupLast.size(), neg);
        const Group& gr = groups[g];
        std::size_t j = sortedBelow<groupBlocks>(gr.last, neg);
        return static_cast<std::int64_t>(groupsBefore(g) + gr.before[j] + gr.size[j] -
                                         gr.lastRun[j]) +
               1;
    }

    // The rank of the entry at `offset` of block j of group g, the order's `position`: from the
    // block in hand, without its record.
    std::int64_t rankAt(std::size_t g, std::size_t j, std::size_t offset,
                        std::size_t position) const {
        const Block& b = blockAt(groups[g].block[j]);
        std::size_t start = b.tieStart(offset);
        if (start == 0 && tiesWithBlockBefore(g, j, b.neg[0])) return rankOfTie(b.neg[0]);
        return static_cast<std::int64_t>(position - (offset - start)) + 1;
    }

    struct Place {
        std::size_t group = 0;
        std::size_t block = 0;  // within the group
    };

    bool lastBefore(const Group& gr, std::size_t j, std::int64_t neg, std::int64_t id) const {
        if (gr.last[j] != neg) return gr.last[j] < neg;
        return at(blockAt(gr.block[j]).slot[gr.size[j] - 1]).id < id;
    }

    // The first block whose last entry is not before (neg, id); group groups.size() when none.
    // The scores alone find it; ids are compared only among equal last scores.
    Place placeOf(std::int64_t neg, std::int64_t id) const {
        std::size_t lo = lowerBound(groupLast.data(), groupLast.size(), neg);
        std::size_t hi = lo < groups.size() && groupLast[lo] == neg
                             ? lowerBound(groupLast.data(), groupLast.size(), neg + 1)
                             : lo;
        while (lo < hi) {
            std::size_t mid = (lo + hi) / 2;
            if (lastBefore(groups[mid], groups[mid].blocks - 1, neg, id)) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        if (lo == groups.size()) return {lo, 0};
        const Group& gr = groups[lo];
        std::size_t a = sortedBelow<groupBlocks>(gr.last, neg);
        std::size_t b = a;
        while (b < gr.blocks && gr.last[b] == neg) ++b;
        while (a < b) {
            std::size_t mid = (a + b) / 2;
            if (lastBefore(gr, mid, neg, id)) {
                a = mid + 1;
            } else {
                b = mid;
            }
        }
        return {lo, a};
    }

    std::size_t positionIn(const Block& b, std::size_t size, std::int64_t neg,
                           std::int64_t id) const {
        std::size_t i = b.lowerBound(neg);
        while (i < size && b.neg[i] == neg && at(b.slot[i]).id < id) ++i;
        return i;
    }

    // Splits the full group g in two.
    void splitGroup(std::size_t g) {
        groups.insert(groups.begin() + static_cast<std::ptrdiff_t>(g) + 1, Group{});
        Group& lower = groups[g];
        Group& upper = groups[g + 1];
        std::size_t half = lower.blocks / 2;
        std::uint32_t moved = lower.before[half];
        for (std::size_t k = half; k < lower.blocks; ++k) {
            std::size_t to = upper.blocks++;
            upper.copy(to, lower, k);
            upper.before[to] = lower.before[k] - moved;
            lower.last[k] = past;
        }
        upper.entries = lower.entries - moved;
        lower.entries = moved;
        lower.blocks = static_cast<std::uint32_t>(half);
        regroup();
    }

    // Splits the full block j of group g in two.
    void splitBlock(std::size_t g, std::size_t j) {
        if (groups[g].blocks == groupBlocks) {
            splitGroup(g);
            if (j >= groups[g].blocks) {
                j -= groups[g].blocks;
                ++g;
            }
        }
        Group& gr = groups[g];
        std::uint32_t fresh = newBlock();
        Block& from = blockAt(gr.block[j]);
        Block& to = blockAt(fresh);
        std::size_t n = gr.size[j], half = n / 2;
        std::copy(from.neg + half, from.neg + n, to.neg);
        std::copy(from.slot + half, from.slot + n, to.slot);
        std::copy(from.ref + half, from.ref + n, to.ref);
        std::fill(from.neg + half, from.neg + n, past);
        from.refirst(half, n);
        to.refirst(0, n - half);
        gr.openAt(j + 1);
        gr.block[j + 1] = fresh;
        gr.size[j] = static_cast<std::uint16_t>(half);
        gr.size[j + 1] = static_cast<std::uint16_t>(n - half);
        gr.before[j + 1] = gr.before[j] + static_cast<std::uint32_t>(half);
        replace(g, j + 1);
        lastChanged(g, j);
        lastChanged(g, j + 1);
        replaced(fresh, 0, n - half);
    }

    // Block j + 1 of group g appended to block j.
    void mergeBlocks(std::size_t g, std::size_t j) {
        Group& gr = groups[g];
        Block& into = blockAt(gr.block[j]);
        const Block& from = blockAt(gr.block[j + 1]);
        std::size_t n = gr.size[j], m = gr.size[j + 1];
        std::copy(from.neg, from.neg + m, into.neg + n);
        std::copy(from.slot, from.slot + m, into.slot + n);
        std::copy(from.ref, from.ref + m, into.ref + n);
        into.refirst(n, n + m);
        freeBlocks.push_back(gr.block[j + 1]);
        gr.size[j] = static_cast<std::uint16_t>(n + m);
        gr.closeAt(j + 1);
        replace(g, j + 1);
        lastChanged(g, j);
        replaced(gr.block[j], n, n + m);
    }

    // Group g + 1 appended to group g.
    void mergeGroups(std::size_t g) {
        Group& into = groups[g];
        const Group& from = groups[g + 1];
        for (std::size_t k = 0; k < from.blocks; ++k) {
            std::size_t to = into.blocks++;
            into.copy(to, from, k);
            into.before[to] = from.before[k] + into.entries;
        }
        into.entries += from.entries;
        groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(g) + 1);
        regroup();
    }

    // After group g lost a block: a group that got small joins a neighbour with room.
    void tidyGroup(std::size_t g) {
        constexpr std::size_t small = groupBlocks / 4, room = groupBlocks * 3 / 4;
        if (groups[g].blocks >= small) return;
        if (g + 1 < groups.size() && groups[g].blocks + groups[g + 1].blocks <= room) {
            mergeGroups(g);
        } else if (g > 0 && groups[g - 1].blocks + groups[g].blocks <= room) {
            mergeGroups(g - 1);
        }
    }

    void insertOrder(std::uint32_t slot) {
        const Player& p = at(slot);
        std::int64_t neg = -record(p.ref).best;
        if (groups.empty()) {
            groups.emplace_back();
            std::uint32_t fresh = newBlock();
            groups[0].block[0] = fresh;
            groups[0].blocks = 1;
            Block& b = blockAt(fresh);
            b.neg[0] = neg;
            b.slot[0] = slot;
            b.ref[0] = p.ref;
            b.refirst(0, 1);
            groups[0].size[0] = 1;
            groups[0].entries = 1;
            ranked = 1;
            regroup();
            lastChanged(0, 0);
            replaced(fresh, 0, 1);
            return;
        }
        Place pl;
        for (;;) {
            pl = placeOf(neg, p.id);
            if (pl.group == groups.size()) {  // after every entry: at the end of the last block
                pl.group = groups.size() - 1;
                pl.block = groups[pl.group].blocks - 1;
            }
            if (groups[pl.group].size[pl.block] < maxBlock) break;
            splitBlock(pl.group, pl.block);  // then look again: the halves have room
        }
        Group& gr = groups[pl.group];
        std::uint32_t number = gr.block[pl.block];
        Block& b = blockAt(number);
        std::size_t n = gr.size[pl.block];
        std::size_t at = positionIn(b, n, neg, p.id);
        std::copy_backward(b.neg + at, b.neg + n, b.neg + n + 1);
        std::copy_backward(b.slot + at, b.slot + n, b.slot + n + 1);
        std::copy_backward(b.ref + at, b.ref + n, b.ref + n + 1);
        b.neg[at] = neg;
        b.slot[at] = slot;
        b.ref[at] = p.ref;
        b.refirst(at, n + 1);
        counted(pl.group, pl.block, 1);
        lastChanged(pl.group, pl.block);
        shifted(number, at, neg, 1, n + 1);
    }

    // The entry's position in its block, found from its record's place.
    std::size_t positionOf(std::uint32_t ref) const {
        const NameRecord& r = record(ref);
        const Block& b = blockAt(blockOf(r.place));
        std::size_t i = betterOf(r);
        while (b.ref[i] != ref) ++i;
        return i;
    }

    // A new best for a ranked player that keeps him inside his block, between two of its other
    // entries: the entries between his old and new places shift by one, and only their places
    // are rewritten. Returns false, changing nothing, when he must leave the block.
    bool moveWithin(std::uint32_t slot, std::int64_t best) {
        std::uint32_t ref = at(slot).ref;
        std::uint32_t number = blockOf(record(ref).place);
        std::uint32_t w = where[number];
        std::size_t g = w >> 6, j = w & 63;
        Block& b = blockAt(number);
        std::size_t n = groups[g].size[j];
        std::int64_t neg = -best, id = at(slot).id;
        // Beyond the block's first or last score: out, known before its entries are read.
        if (neg < b.first[0] || neg > groups[g].last[j]) return false;
        std::size_t from = positionOf(ref);
        std::size_t to = positionIn(b, n, neg, id);
        if (to > from) --to;  // the entry itself, at its old place, was counted
        if (to == 0 || to + 1 >= n) return false;
        if (to < from) {
            std::copy_backward(b.neg + to, b.neg + from, b.neg + from + 1);
            std::copy_backward(b.slot + to, b.slot + from, b.slot + from + 1);
            std::copy_backward(b.ref + to, b.ref + from, b.ref + from + 1);
        } else {
            std::copy(b.neg + from + 1, b.neg + to + 1, b.neg + from);
            std::copy(b.slot + from + 1, b.slot + to + 1, b.slot + from);
            std::copy(b.ref + from + 1, b.ref + to + 1, b.ref + from);
        }
        b.neg[to] = neg;
        b.slot[to] = slot;
        b.ref[to] = ref;
        std::size_t lo = std::min(from, to), hi = std::max(from, to) + 1;
        b.refirst(lo, n);
        lastChanged(g, j);
        replaced(number, lo, hi, n);
        return true;
    }

    void eraseOrder(std::uint32_t slot) {
        std::uint32_t ref = at(slot).ref;
        NameRecord& r = record(ref);
        std::uint32_t number = blockOf(r.place);
        std::size_t at = positionOf(ref);
        r.place = placed(r.place, noBlock, 0);
        std::int64_t gone = -r.best;
        std::uint32_t w = where[number];
        std::size_t g = w >> 6, j = w & 63;
        Group& gr = groups[g];
        Block& b = blockAt(number);
        std::size_t n = gr.size[j];
        std::copy(b.neg + at + 1, b.neg + n, b.neg + at);
        std::copy(b.slot + at + 1, b.slot + n, b.slot + at);
        std::copy(b.ref + at + 1, b.ref + n, b.ref + at);
        b.neg[n - 1] = past;
        b.refirst(at, n);
        counted(g, j, -1);
        if (n == 1) {  // the block is empty: gone, and its group with it when that was the last
            freeBlocks.push_back(number);
            gr.closeAt(j);
            if (gr.blocks == 0) {
                groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(g));
                regroup();
                return;
            }
            replace(g, j);
            if (j == gr.blocks) groupLast[g] = gr.last[j - 1];
            tidyGroup(g);
            return;
        }
        lastChanged(g, j);
        shifted(number, at, gone, -1, n - 1);
        if (n - 1 >= minBlock) return;
        constexpr std::size_t room = maxBlock * 3 / 4;
        if (j + 1 < gr.blocks && n - 1 + gr.size[j + 1] <= room) {
            mergeBlocks(g, j);
        } else if (j > 0 && gr.size[j - 1] + n - 1 <= room) {
            mergeBlocks(g, j - 1);
        } else {
            return;
        }
        tidyGroup(g);
    }

    // The group, block and offset of a position of the order (below `ranked`).
    std::tuple<std::size_t, std::size_t, std::size_t> entryAt(std::size_t position) const {
        // Down the tree: the last group with fewer entries before it than the position.
        std::size_t i = 0, off = position;
        std::size_t step = 1;
        while (step * 2 < groupCounts.size()) step *= 2;
        for (; step > 0; step /= 2) {
            if (i + step < groupCounts.size() && groupCounts[i + step] <= off) {
                i += step;
                off -= groupCounts[i];
            }
        }
        std::size_t g = i;
        const Group& gr = groups[g];
        std::size_t j = 0;
        while (j + 1 < gr.blocks && gr.before[j + 1] <= off) ++j;
        return {g, j, off - gr.before[j]};
    }

    // --- changes ----------------------------------------------------------------------------

    // The player's name changes: his record leaves the old name (or the record of its own he
    // had) for the new one, and his entry follows it.
    void rename(std::uint32_t slot, std::string_view name) {
        std::uint32_t old = at(slot).ref;
        NameRecord r = record(old);
        bool inOrder = blockOf(r.place) != noBlock;
        std::size_t position = inOrder ? positionOf(old) : 0;
        // Marked as no ref while records move, so that no search for a moved one stops here.
        if (inOrder) blockAt(blockOf(r.place)).ref[position] = noSlot;
        dropName(r);
        if (old & orphanRef) {
            freeOrphans.push_back(old & ~orphanRef);
        } else {
            unlistBucket(old);
        }
        NameRecord fresh = makeRecord(name, r.id, r.best);
        fresh.place = (r.place & ~longBit) | (fresh.place & longBit);
        std::uint32_t ref = listName(fresh, name);
        at(slot).ref = ref;
        if (inOrder) blockAt(blockOf(r.place)).ref[position] = ref;
    }

    bool apply(const PlayerState& s) {
        // Grown first, so that no record moves while a change holds refs to them.
        if (tooFull(names + 1, byName.size())) sizeNames(grownSize(names + 1));
        std::size_t bucket = idBucket(s.id);
        std::uint32_t slot = byId[bucket];
        // A rename, or an upload that did not beat the best, leaves the order as it is.
        bool moves = true;
        if (slot != noSlot) {
            Player& held = at(slot);
            if (held.version >= s.version) return false;
            const NameRecord& own = record(held.ref);
            moves = own.best != s.best;
            if (moves && blockOf(own.place) != noBlock) {
                if (s.best > 0 && moveWithin(slot, s.best)) {
                    moves = false;
                } else {
                    eraseOrder(slot);
                }
            }
            // A player listed under a name of his own takes it back from whoever took it.
            if ((held.ref & orphanRef) || nameOf(record(held.ref)) != s.name) rename(slot, s.name);
            record(held.ref).best = s.best;
            held.level = s.level;
            held.version = s.version;
        } else {
            if (tooFull(live + 1, byId.size())) {
                sizeIds(grownSize(live + 1));
                bucket = idBucket(s.id);
            }
            slot = append(s);
            byId[bucket] = slot;
            ++live;
            at(slot).ref = listName(makeRecord(s.name, s.id, s.best), s.name);
        }
        if (moves && s.best > 0) insertOrder(slot);
        return true;
    }

    // After a load of `count` players as they came: the tables and the order in one pass each.
    void build() {
        // Each player goes to a random place of each table: the place is asked for a few players
        // ahead, so the misses overlap instead of coming one after another.
        constexpr std::uint32_t ahead = 16;
        byId = BigArray<std::uint32_t>(loadedSize(count), noSlot);
        live = 0;
        for (std::uint32_t slot = 0; slot < count; ++slot) {
            if (slot + ahead < count) __builtin_prefetch(&byId[idHome(at(slot + ahead).id)], 1);
            Player& p = at(slot);
            std::size_t i = idBucket(p.id);
            if (byId[i] == noSlot) {
                byId[i] = slot;
                ++live;
                continue;
            }
            // The same id twice in one scan: the newer version stands.
            Player& other = at(byId[i]);
            if (p.version > other.version) {
                other.dead = 1;
                byId[i] = slot;
            } else {
                p.dead = 1;
            }
        }
        byName = BigArray<NameRecord>(loadedSize(live), freeRecord);
        names = 0;
        struct Key {
            std::int64_t neg;
            std::int64_t id;
            std::uint32_t slot;
        };
        std::vector<Key> keys;
        keys.reserve(live);
        auto stagedAt = [&](std::uint32_t slot) -> NameRecord& {
            return staged[slot >> chunkBits][slot & (chunkSize - 1)];
        };
        std::uint32_t tags[ahead];
        auto prefetchName = [&](std::uint32_t slot) {
            tags[slot % ahead] = nameTag(nameOf(stagedAt(slot)));
            __builtin_prefetch(&byName[nameHome(tags[slot % ahead])], 1);
        };
        for (std::uint32_t slot = 0; slot < std::min(ahead, count); ++slot) prefetchName(slot);
        for (std::uint32_t slot = 0; slot < count; ++slot) {
            std::uint32_t tag = tags[slot % ahead];
            if (slot + ahead < count) prefetchName(slot + ahead);
            Player& p = at(slot);
            const NameRecord& r = stagedAt(slot);
            if (p.dead) {
                dropName(r);
                continue;
            }
            std::string_view name = nameOf(r);
            InlineName in = inlined(name);
            std::size_t i = nameHome(tag);
            while (byName[i].place != freePlace && !holds(byName[i], name, in))
                i = nextBucket(i, byName.size());
            if (byName[i].place == freePlace) {
                ++names;
            } else {  // the same name twice in one scan: the later player holds it
                at(findId(byName[i].id)).ref = newOrphan(byName[i]);
            }
            byName[i] = r;
            p.ref = static_cast<std::uint32_t>(i);
            if (r.best > 0) keys.push_back(Key{-r.best, p.id, slot});
        }
        staged.clear();
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            return a.neg < b.neg || (a.neg == b.neg && a.id < b.id);
        });
        for (std::size_t from = 0; from < keys.size(); from += loadFill) {
            std::size_t to = std::min(keys.size(), from + loadFill);
            if (groups.empty() || groups.back().blocks == groupFill) groups.emplace_back();
            Group& gr = groups.back();
            std::size_t j = gr.blocks++;
            std::uint32_t number = newBlock();
            gr.block[j] = number;
            Block& b = blockAt(number);
            for (std::size_t k = from; k < to; ++k) {
                b.neg[k - from] = keys[k].neg;
                b.slot[k - from] = keys[k].slot;
                b.ref[k - from] = at(keys[k].slot).ref;
            }
            b.refirst(0, to - from);
            gr.size[j] = static_cast<std::uint16_t>(to - from);
            gr.before[j] = gr.entries;
            gr.entries += static_cast<std::uint32_t>(to - from);
            gr.last[j] = keys[to - 1].neg;
            gr.lastRun[j] = static_cast<std::uint16_t>(to - from - b.tieStart(to - from - 1));
            replaced(number, 0, to - from);
        }
        ranked = keys.size();
        regroup();
    }

    std::size_t memoryBytes() const {
        std::size_t bytes =
            chunks.size() * chunkSize * sizeof(Player) + chunks.capacity() * sizeof(chunks[0]);
        for (const auto& n : longNames) bytes += sizeof n + (n.size() > 15 ? n.capacity() : 0);
        bytes += freeLongNames.capacity() * sizeof(std::uint32_t);
        bytes += byId.size() * sizeof(std::uint32_t) + byName.size() * sizeof(NameRecord);
        bytes += orphans.capacity() * sizeof(NameRecord) +
                 freeOrphans.capacity() * sizeof(std::uint32_t);
        bytes += pool.size() * poolChunk * sizeof(Block) + pool.capacity() * sizeof(pool[0]) +
                 freeBlocks.capacity() * sizeof(std::uint32_t) +
                 where.capacity() * sizeof(std::uint32_t) + bias.capacity();
        bytes += groups.capacity() * sizeof(Group) + groupLast.capacity() * sizeof(std::int64_t) +
                 groupCounts.capacity() * sizeof(std::uint32_t);
        return bytes;
    }
};

RankIndex::RankIndex() : image_(std::make_unique<Image>()) {}
RankIndex::~RankIndex() = default;

void RankIndex::load(const Scan& scan) {
    auto fresh = std::make_unique<Image>();
    scan([&](const PlayerState& p) { fresh->stage(p); });
    fresh->build();
    {
        std::unique_lock lock(mutex_);
        // What was applied meanwhile (another process's notices) wins where it is newer.
        for (std::uint32_t slot = 0; slot < image_->count; ++slot) {
            if (!image_->at(slot).dead) fresh->apply(image_->stateOf(slot));
        }
        image_.swap(fresh);
    }
    // The old image is freed here, outside the lock.
}

bool RankIndex::apply(const PlayerState& state) {
    std::unique_lock lock(mutex_);
    return image_->apply(state);
}

std::optional<RankIndex::Lookup> RankIndex::find(std::string_view name) const {
    std::shared_lock lock(mutex_);
    return image_->lookup(name);
}

std::int64_t RankIndex::rankOfId(std::int64_t id) const {
    std::shared_lock lock(mutex_);
    std::uint32_t slot = image_->findId(id);
    return slot == noSlot ? 0 : image_->rankOf(image_->record(image_->at(slot).ref));
}

std::vector<RankRow> RankIndex::rows(std::int64_t first, std::int64_t count) const {
    std::vector<RankRow> out;
    if (first < 1 || count < 1) return out;
    std::shared_lock lock(mutex_);
    const Image& im = *image_;
    auto position = static_cast<std::size_t>(first - 1);
    if (position >= im.ranked) return out;
    auto [g, j, offset] = im.entryAt(position);
    // Walk on from the first entry: a keyset page, never an offset counted through the rows.
    const Block* block = &im.blockAt(im.groups[g].block[j]);
    std::int64_t previous = -block->neg[offset];
    std::int64_t rank = im.rankAt(g, j, offset, position);
    // The players' lines and records lie far apart: all are asked for on the walk, and read
    // after it, so their misses overlap instead of coming one after another. Until then a
    // row's level holds the player's slot.
    std::vector<std::uint32_t> refs;
    refs.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, 128)));
    for (std::int64_t n = 0; n < count && g < im.groups.size(); ++n, ++position) {
        std::int64_t best = -block->neg[offset];
        if (best != previous) rank = static_cast<std::int64_t>(position) + 1;
        previous = best;
        std::uint32_t slot = block->slot[offset];
        __builtin_prefetch(&im.at(slot));
        __builtin_prefetch(&im.record(block->ref[offset]));
        refs.push_back(block->ref[offset]);
        out.push_back(RankRow{.rank = rank, .name = {}, .score = best, .level = slot});
        if (++offset < im.groups[g].size[j]) continue;
        offset = 0;
        if (++j == im.groups[g].blocks) {
            j = 0;
            if (++g == im.groups.size()) break;
        }
        block = &im.blockAt(im.groups[g].block[j]);
    }
    for (std::size_t n = 0; n < out.size(); ++n) {
        RankRow& row = out[n];
        row.name = im.nameOf(im.record(refs[n]));
        row.level = im.at(static_cast<std::uint32_t>(row.level)).level;
    }
    return out;
}

std::size_t RankIndex::rankedCount() const {
    std::shared_lock lock(mutex_);
    return image_->ranked;
}

std::size_t RankIndex::playerCount() const {
    std::shared_lock lock(mutex_);
    return image_->live;
}

std::size_t RankIndex::memoryBytes() const {
    std::shared_lock lock(mutex_);
    return image_->memoryBytes();
}

}  // namespace scores
