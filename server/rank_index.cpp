#include "rank_index.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace scores {

namespace {

constexpr std::uint32_t noSlot = std::numeric_limits<std::uint32_t>::max();

// Players live in chunks that never move, so a slot number stays valid and growth never copies
// (a doubling vector would hold up to twice the room it needs).
constexpr unsigned chunkBits = 17;  // 6 MiB: three whole large pages
constexpr std::size_t chunkSize = std::size_t{1} << chunkBits;

// Blocks of the order: filled to loadFill at start, split past maxBlock, merged when small.
constexpr std::size_t maxBlock = 256;
constexpr std::size_t loadFill = 224;
constexpr std::size_t minBlock = maxBlock / 4;

// Hash tables grow at 3/4 full: linear probing stays short below that.
constexpr unsigned minTableBits = 4;

constexpr std::size_t inlineName = 14;
constexpr std::uint8_t longName = 0xff;  // nameLength of a name kept in longNames

// An array for the big tables and the players' chunks: on 2 MiB pages where the system offers
// them, since a lookup touches a few random places in hundreds of megabytes and a page-table
// walk at each would cost as much as the cache misses. Only for types copied as bytes.
template <typename T> class BigArray {
public:
    BigArray() = default;
    BigArray(std::size_t n, const T& fill) {
        constexpr std::size_t page = std::size_t{2} << 20;
        std::size_t bytes = std::max<std::size_t>(n * sizeof(T), 1);
        if (bytes >= page) {
            bytes = (bytes + page - 1) / page * page;
            data_ = static_cast<T*>(std::aligned_alloc(page, bytes));
            if (data_) ::madvise(data_, bytes, MADV_HUGEPAGE);
        } else {
            data_ = static_cast<T*>(std::malloc(bytes));
        }
        if (!data_) throw std::bad_alloc();
        size_ = n;
        std::fill_n(data_, n, fill);
    }
    BigArray(BigArray&& other) noexcept { swap(other); }
    BigArray& operator=(BigArray&& other) noexcept {
        swap(other);
        return *this;
    }
    BigArray(const BigArray&) = delete;
    BigArray& operator=(const BigArray&) = delete;
    ~BigArray() { std::free(data_); }

    void swap(BigArray& other) noexcept {
        std::swap(data_, other.data_);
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
};

struct Player {
    std::int64_t id;
    std::int64_t best;
    std::int64_t level;
    std::int64_t version;
    // The name itself when it fits, else the index of its copy in longNames.
    char name[inlineName];
    std::uint8_t nameLength;
    std::uint8_t dead;  // a duplicate of an id the load saw twice
};
static_assert(sizeof(Player) == 48);

// A stretch of the order: negated best scores (ascending is best first) and the players', side
// by side, 12 bytes an entry. The tie-break id is read from the player when scores are equal.
// Eight samples in the block's first cache line narrow a search to an eighth of the block
// before it touches the scores: at ten million players each line touched is a cache miss.
constexpr std::size_t samples = 8;

struct alignas(64) Block {
    std::int64_t sample[samples];  // neg[k * stride], the largest value past the end
    std::size_t stride = 1;
    std::vector<std::int64_t> neg;
    std::vector<std::uint32_t> slot;

    void resample() {
        stride = std::max<std::size_t>(1, (neg.size() + samples - 1) / samples);
        for (std::size_t k = 0; k < samples; ++k) {
            sample[k] = k * stride < neg.size() ? neg[k * stride]
                                                : std::numeric_limits<std::int64_t>::max();
        }
    }

    std::size_t size() const { return neg.size(); }
    void reserve(std::size_t n) {
        neg.reserve(n);
        slot.reserve(n);
    }
    void insert(std::size_t at, std::int64_t n, std::uint32_t s) {
        neg.insert(neg.begin() + static_cast<std::ptrdiff_t>(at), n);
        slot.insert(slot.begin() + static_cast<std::ptrdiff_t>(at), s);
        resample();
    }
    void erase(std::size_t at) {
        neg.erase(neg.begin() + static_cast<std::ptrdiff_t>(at));
        slot.erase(slot.begin() + static_cast<std::ptrdiff_t>(at));
        resample();
    }
    // Entries [from, to) of another block, appended.
    void append(const Block& other, std::size_t from, std::size_t to) {
        auto f = static_cast<std::ptrdiff_t>(from), t = static_cast<std::ptrdiff_t>(to);
        neg.insert(neg.end(), other.neg.begin() + f, other.neg.begin() + t);
        slot.insert(slot.end(), other.slot.begin() + f, other.slot.begin() + t);
        resample();
    }
    std::size_t bytes() const {
        return neg.capacity() * sizeof(std::int64_t) + slot.capacity() * sizeof(std::uint32_t);
    }
};

// The first position whose value is not below the key: without branches to mispredict, which
// cost more than the memory at the sizes that stay in cache.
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

// The first position of the block whose score is not below the key.
std::size_t lowerBound(const Block& b, std::int64_t key) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < samples; ++i) k += b.sample[i] < key;
    // neg[(k - 1) * stride] < key <= neg[k * stride]
    std::size_t lo = k == 0 ? 0 : (k - 1) * b.stride + 1;
    std::size_t hi = std::min(b.neg.size(), k * b.stride);
    return lo + lowerBound(b.neg.data() + lo, hi - lo, key);
}

struct NameSlot {
    std::uint32_t slot;
    std::uint32_t tag;  // the hash's top 32 bits: the home bucket, and a cheap first compare
};

std::uint32_t nameTag(std::string_view name) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name) >> 32);
}

std::uint64_t idHash(std::int64_t id) {
    return static_cast<std::uint64_t>(id) * 0x9e3779b97f4a7c15ULL;  // Fibonacci hashing
}

unsigned bitsFor(std::size_t n) {
    unsigned bits = minTableBits;
    while ((std::size_t{1} << bits) * 3 / 4 < n) ++bits;
    return bits;
}

}  // namespace

struct RankIndex::Image {
    std::vector<BigArray<Player>> chunks;
    std::uint32_t count = 0;  // slots used
    std::size_t live = 0;     // players (slots not dead)
    std::vector<std::string> longNames;
    std::vector<std::uint32_t> freeLongNames;

    unsigned idBits = minTableBits;
    BigArray<std::uint32_t> byId{std::size_t{1} << minTableBits, noSlot};
    unsigned nameBits = minTableBits;
    BigArray<NameSlot> byName{std::size_t{1} << minTableBits, NameSlot{noSlot, 0}};
    std::size_t names = 0;

    std::vector<Block> blocks;
    std::vector<std::int64_t> lastNeg;    // of each block, for the search across blocks
    std::vector<std::int64_t> groupLast;  // lastNeg of every group's last block: a search
                                          // reads a few lines of it, then one group
    std::vector<std::uint32_t> counts;    // Fenwick tree over the blocks' sizes
    std::size_t ranked = 0;

    // --- players --------------------------------------------------------------------------

    Player& at(std::uint32_t slot) { return chunks[slot >> chunkBits][slot & (chunkSize - 1)]; }
    const Player& at(std::uint32_t slot) const {
        return chunks[slot >> chunkBits][slot & (chunkSize - 1)];
    }

    std::string_view nameOf(const Player& p) const {
        if (p.nameLength != longName) return {p.name, p.nameLength};
        std::uint32_t index = 0;
        std::memcpy(&index, p.name, sizeof index);
        return longNames[index];
    }

    void setName(Player& p, std::string_view name) {
        std::uint32_t index = noSlot;
        if (p.nameLength == longName) std::memcpy(&index, p.name, sizeof index);
        if (name.size() <= inlineName) {
            if (index != noSlot) {
                longNames[index] = std::string();
                freeLongNames.push_back(index);
            }
            std::memcpy(p.name, name.data(), name.size());
            p.nameLength = static_cast<std::uint8_t>(name.size());
            return;
        }
        if (index == noSlot) {
            if (freeLongNames.empty()) {
                index = static_cast<std::uint32_t>(longNames.size());
                longNames.emplace_back();
            } else {
                index = freeLongNames.back();
                freeLongNames.pop_back();
            }
        }
        longNames[index] = std::string(name);
        std::memcpy(p.name, &index, sizeof index);
        p.nameLength = longName;
    }

    std::uint32_t append(const PlayerState& s) {
        if (count == noSlot) throw std::length_error("rank index full");
        if ((count >> chunkBits) == chunks.size()) {
            chunks.emplace_back(chunkSize, Player{});
        }
        std::uint32_t slot = count++;
        Player& p = at(slot);
        p = Player{.id = s.id,
                   .best = s.best,
                   .level = s.level,
                   .version = s.version,
                   .name = {},
                   .nameLength = 0,
                   .dead = 0};
        setName(p, s.name);
        return slot;
    }

    PlayerState stateOf(std::uint32_t slot) const {
        const Player& p = at(slot);
        return {.id = p.id,
                .name = std::string(nameOf(p)),
                .best = p.best,
                .level = p.level,
                .version = p.version};
    }

    // --- the id table -----------------------------------------------------------------------

    std::size_t idHome(std::int64_t id) const { return idHash(id) >> (64 - idBits); }

    std::uint32_t findId(std::int64_t id) const {
        std::size_t mask = byId.size() - 1;
        for (std::size_t i = idHome(id);; i = (i + 1) & mask) {
            std::uint32_t slot = byId[i];
            if (slot == noSlot || at(slot).id == id) return slot;
        }
    }

    // The bucket the id is in, or the empty one where it belongs.
    std::size_t idBucket(std::int64_t id) const {
        std::size_t mask = byId.size() - 1;
        std::size_t i = idHome(id);
        while (byId[i] != noSlot && at(byId[i]).id != id) i = (i + 1) & mask;
        return i;
    }

    void sizeIds(std::size_t n) {
        idBits = bitsFor(n);
        BigArray<std::uint32_t> old(std::size_t{1} << idBits, noSlot);
        old.swap(byId);
        for (std::uint32_t slot : old) {
            if (slot != noSlot) byId[idBucket(at(slot).id)] = slot;
        }
    }

    // --- the name table ---------------------------------------------------------------------

    std::size_t nameHome(std::uint32_t tag) const { return tag >> (32 - nameBits); }

    // The bucket holding the name, or the empty one where it belongs.
    std::size_t nameBucket(std::string_view name, std::uint32_t tag) const {
        std::size_t mask = byName.size() - 1;
        for (std::size_t i = nameHome(tag);; i = (i + 1) & mask) {
            const NameSlot& e = byName[i];
            if (e.slot == noSlot || (e.tag == tag && nameOf(at(e.slot)) == name)) return i;
        }
    }

    std::uint32_t findName(std::string_view name) const {
        return byName[nameBucket(name, nameTag(name))].slot;
    }

    void sizeNames(std::size_t n) {
        nameBits = bitsFor(n);
        BigArray<NameSlot> old(std::size_t{1} << nameBits, NameSlot{noSlot, 0});
        old.swap(byName);
        std::size_t mask = byName.size() - 1;
        for (const NameSlot& e : old) {
            if (e.slot == noSlot) continue;
            std::size_t i = nameHome(e.tag);
            while (byName[i].slot != noSlot) i = (i + 1) & mask;
            byName[i] = e;
        }
    }

    // Points the name at the slot, taking it from whoever was listed under it.
    void listName(std::string_view name, std::uint32_t slot) {
        if (names + 1 > byName.size() * 3 / 4) sizeNames(names + 1);
        std::uint32_t tag = nameTag(name);
        std::size_t i = nameBucket(name, tag);
        if (byName[i].slot == noSlot) ++names;
        byName[i] = NameSlot{slot, tag};
    }

    // Removes the entry at bucket i, moving later entries of the run back (no tombstones).
    void unlistBucket(std::size_t i) {
        std::size_t mask = byName.size() - 1;
        for (std::size_t j = (i + 1) & mask; byName[j].slot != noSlot; j = (j + 1) & mask) {
            std::size_t home = nameHome(byName[j].tag);
            bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
            if (!stays) {
                byName[i] = byName[j];
                i = j;
            }
        }
        byName[i].slot = noSlot;
        --names;
    }

    // --- the order --------------------------------------------------------------------------

    // The first block whose last key is not before (neg, id); blocks.size() when none.
    std::size_t blockOf(std::int64_t neg, std::int64_t id) const {
        std::size_t lo = 0, hi = blocks.size();
        while (lo < hi) {
            std::size_t mid = (lo + hi) / 2;
            bool lastBefore =
                lastNeg[mid] < neg || (lastNeg[mid] == neg && at(blocks[mid].slot.back()).id < id);
            if (lastBefore) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return lo;
    }

    std::size_t positionIn(const Block& b, std::int64_t neg, std::int64_t id) const {
        std::size_t i = lowerBound(b, neg);
        while (i < b.size() && b.neg[i] == neg && at(b.slot[i]).id < id) ++i;
        return i;
    }

    static constexpr std::size_t group = 64;

    // After lastNeg[b] changed.
    void lastChanged(std::size_t b) {
        std::size_t g = b / group;
        if (b % group == group - 1 || b + 1 == blocks.size()) groupLast[g] = lastNeg[b];
    }

    // The first block whose last score is not below the key; blocks.size() when none.
    std::size_t blockAtOrAfter(std::int64_t neg) const {
        std::size_t g = lowerBound(groupLast.data(), groupLast.size(), neg);
        if (g == groupLast.size()) return blocks.size();
        std::size_t from = g * group;
        return from + lowerBound(lastNeg.data() + from, std::min(group, blocks.size() - from), neg);
    }

    // After blocks came or went: the count tree and the group index afresh, O(blocks).
    void rebuildCounts() {
        groupLast.clear();
        for (std::size_t b = group - 1; b < blocks.size(); b += group) {
            groupLast.push_back(lastNeg[b]);
        }
        if (blocks.size() % group != 0) groupLast.push_back(lastNeg.back());
        counts.assign(blocks.size() + 1, 0);
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            std::size_t i = b + 1;
            counts[i] += static_cast<std::uint32_t>(blocks[b].size());
            std::size_t parent = i + (i & (~i + 1));
            if (parent < counts.size()) counts[parent] += counts[i];
        }
    }

    void addCount(std::size_t block, int delta) {
        for (std::size_t i = block + 1; i < counts.size(); i += i & (~i + 1)) {
            counts[i] = static_cast<std::uint32_t>(static_cast<std::int64_t>(counts[i]) + delta);
        }
    }

    // Entries in the blocks before this one.
    std::size_t countBefore(std::size_t block) const {
        std::size_t sum = 0;
        for (std::size_t i = block; i > 0; i -= i & (~i + 1)) sum += counts[i];
        return sum;
    }

    // The block and offset of a position of the order (below `ranked`).
    std::pair<std::size_t, std::size_t> blockAt(std::size_t position) const {
        std::size_t i = 0;
        std::size_t step = 1;
        while (step * 2 < counts.size()) step *= 2;
        for (; step > 0; step /= 2) {
            if (i + step < counts.size() && counts[i + step] <= position) {
                i += step;
                position -= counts[i];
            }
        }
        return {i, position};
    }

    void insertOrder(std::uint32_t slot) {
        const Player& p = at(slot);
        std::int64_t neg = -p.best;
        if (blocks.empty()) {
            blocks.emplace_back();
            blocks.back().insert(0, neg, slot);
            lastNeg.push_back(neg);
            rebuildCounts();
            ++ranked;
            return;
        }
        std::size_t b = std::min(blockOf(neg, p.id), blocks.size() - 1);
        Block& block = blocks[b];
        std::size_t at = positionIn(block, neg, p.id);
        if (block.size() == block.neg.capacity()) {
            block.reserve(std::min(maxBlock + 1, block.size() + 16));  // small steps, no doubling
        }
        block.insert(at, neg, slot);
        lastNeg[b] = block.neg.back();
        lastChanged(b);
        addCount(b, 1);
        ++ranked;
        if (block.size() > maxBlock) split(b);
    }

    void split(std::size_t b) {
        Block& block = blocks[b];
        std::size_t half = block.size() / 2;
        Block lower, upper;
        lower.reserve(half);
        lower.append(block, 0, half);
        upper.reserve(block.size() - half);
        upper.append(block, half, block.size());
        blocks[b] = std::move(lower);
        lastNeg[b] = blocks[b].neg.back();
        blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
        lastNeg.insert(lastNeg.begin() + static_cast<std::ptrdiff_t>(b) + 1,
                       blocks[b + 1].neg.back());
        rebuildCounts();
    }

    void eraseOrder(std::uint32_t slot) {
        const Player& p = at(slot);
        std::int64_t neg = -p.best;
        std::size_t b = blockOf(neg, p.id);
        if (b == blocks.size()) return;
        Block& block = blocks[b];
        std::size_t at = positionIn(block, neg, p.id);
        if (at == block.size() || block.slot[at] != slot) return;
        block.erase(at);
        --ranked;
        if (block.size() == 0) {
            blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(b));
            lastNeg.erase(lastNeg.begin() + static_cast<std::ptrdiff_t>(b));
            rebuildCounts();
            return;
        }
        lastNeg[b] = block.neg.back();
        lastChanged(b);
        addCount(b, -1);
        if (block.size() < minBlock && b + 1 < blocks.size() &&
            block.size() + blocks[b + 1].size() <= maxBlock * 3 / 4) {
            Block merged;
            merged.reserve(block.size() + blocks[b + 1].size());
            merged.append(block, 0, block.size());
            merged.append(blocks[b + 1], 0, blocks[b + 1].size());
            blocks[b] = std::move(merged);
            lastNeg[b] = lastNeg[b + 1];
            blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(b) + 1);
            lastNeg.erase(lastNeg.begin() + static_cast<std::ptrdiff_t>(b) + 1);
            rebuildCounts();
        } else if (block.neg.capacity() > block.size() + 64) {
            block.neg.shrink_to_fit();
            block.slot.shrink_to_fit();
        }
    }

    // 1 + the number of players with a better score; 0 without a score.
    std::int64_t rankOfScore(std::int64_t best) const {
        if (best <= 0) return 0;
        std::int64_t neg = -best;
        std::size_t b = blockAtOrAfter(neg);
        if (b == blocks.size()) return static_cast<std::int64_t>(ranked) + 1;
        const Block& block = blocks[b];
        std::size_t in = lowerBound(block, neg);
        return static_cast<std::int64_t>(countBefore(b) + in) + 1;
    }

    // --- changes ----------------------------------------------------------------------------

    bool apply(const PlayerState& s) {
        std::size_t bucket = idBucket(s.id);
        std::uint32_t slot = byId[bucket];
        if (slot != noSlot) {
            Player& held = at(slot);
            if (held.version >= s.version) return false;
            if (held.best > 0) eraseOrder(slot);
            std::string_view old = nameOf(held);
            if (old != s.name) {
                // Only drop the old name if it still points here: another player may hold it
                // by now.
                std::size_t i = nameBucket(old, nameTag(old));
                if (byName[i].slot == slot) unlistBucket(i);
                setName(held, s.name);
            }
            held.best = s.best;
            held.level = s.level;
            held.version = s.version;
        } else {
            if (live + 1 > byId.size() * 3 / 4) {
                sizeIds(live + 1);
                bucket = idBucket(s.id);
            }
            slot = append(s);
            byId[bucket] = slot;
            ++live;
        }
        listName(s.name, slot);
        if (s.best > 0) insertOrder(slot);
        return true;
    }

    // After a load of `count` players as they came: the tables and the order in one pass each.
    void build() {
        idBits = bitsFor(count);
        byId = BigArray<std::uint32_t>(std::size_t{1} << idBits, noSlot);
        live = 0;
        for (std::uint32_t slot = 0; slot < count; ++slot) {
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
        nameBits = bitsFor(live);
        byName = BigArray<NameSlot>(std::size_t{1} << nameBits, NameSlot{noSlot, 0});
        names = 0;
        struct Key {
            std::int64_t neg;
            std::int64_t id;
            std::uint32_t slot;
        };
        std::vector<Key> keys;
        keys.reserve(live);
        for (std::uint32_t slot = 0; slot < count; ++slot) {
            const Player& p = at(slot);
            if (p.dead) continue;
            listName(nameOf(p), slot);
            if (p.best > 0) keys.push_back(Key{-p.best, p.id, slot});
        }
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            return a.neg < b.neg || (a.neg == b.neg && a.id < b.id);
        });
        blocks.clear();
        lastNeg.clear();
        blocks.reserve((keys.size() + loadFill - 1) / loadFill);
        for (std::size_t from = 0; from < keys.size(); from += loadFill) {
            std::size_t to = std::min(keys.size(), from + loadFill);
            Block block;
            block.reserve(to - from);
            for (std::size_t k = from; k < to; ++k) {
                block.neg.push_back(keys[k].neg);
                block.slot.push_back(keys[k].slot);
            }
            block.resample();
            blocks.push_back(std::move(block));
            lastNeg.push_back(keys[to - 1].neg);
        }
        ranked = keys.size();
        rebuildCounts();
    }

    std::size_t memoryBytes() const {
        std::size_t bytes =
            chunks.size() * chunkSize * sizeof(Player) + chunks.capacity() * sizeof(chunks[0]);
        for (const auto& n : longNames) bytes += sizeof n + (n.size() > 15 ? n.capacity() : 0);
        bytes += freeLongNames.capacity() * sizeof(std::uint32_t);
        bytes += byId.size() * sizeof(std::uint32_t) + byName.size() * sizeof(NameSlot);
        for (const Block& b : blocks) bytes += b.bytes();
        bytes += blocks.capacity() * sizeof(Block) + lastNeg.capacity() * sizeof(std::int64_t) +
                 groupLast.capacity() * sizeof(std::int64_t) +
                 counts.capacity() * sizeof(std::uint32_t);
        return bytes;
    }
};

RankIndex::RankIndex() : image_(std::make_unique<Image>()) {}
RankIndex::~RankIndex() = default;

void RankIndex::load(const Scan& scan) {
    auto fresh = std::make_unique<Image>();
    scan([&](const PlayerState& p) { fresh->append(p); });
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
    std::uint32_t slot = image_->findName(name);
    if (slot == noSlot) return std::nullopt;
    const Player& p = image_->at(slot);
    return Lookup{.id = p.id, .best = p.best, .rank = image_->rankOfScore(p.best)};
}

std::int64_t RankIndex::rankOfId(std::int64_t id) const {
    std::shared_lock lock(mutex_);
    std::uint32_t slot = image_->findId(id);
    return slot == noSlot ? 0 : image_->rankOfScore(image_->at(slot).best);
}

std::vector<RankRow> RankIndex::rows(std::int64_t first, std::int64_t count) const {
    std::vector<RankRow> out;
    if (first < 1 || count < 1) return out;
    std::shared_lock lock(mutex_);
    const Image& im = *image_;
    auto position = static_cast<std::size_t>(first - 1);
    if (position >= im.ranked) return out;
    auto [b, offset] = im.blockAt(position);
    // Walk on from the first entry: a keyset page, never an offset counted through the rows.
    std::int64_t previous = -im.blocks[b].neg[offset];
    std::int64_t rank = im.rankOfScore(previous);
    for (std::int64_t n = 0; n < count && b < im.blocks.size(); ++n, ++position) {
        std::int64_t best = -im.blocks[b].neg[offset];
        if (best != previous) rank = static_cast<std::int64_t>(position) + 1;
        previous = best;
        const Player& p = im.at(im.blocks[b].slot[offset]);
        out.push_back(RankRow{
            .rank = rank, .name = std::string(im.nameOf(p)), .score = best, .level = p.level});
        if (++offset == im.blocks[b].size()) {
            ++b;
            offset = 0;
        }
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
