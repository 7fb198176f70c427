#include "rank_index.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace rank_index_test {

using scores::PlayerState;
using scores::RankIndex;

namespace {

PlayerState player(std::int64_t id, std::string name, std::int64_t best, std::int64_t version = 1) {
    return {.id = id, .name = std::move(name), .best = best, .level = id * 10, .version = version};
}

TEST(RankIndex, TiesShareTheBetterRankAndPagesWalkInOrder) {
    RankIndex index;
    index.apply(player(1, "A", 500));
    index.apply(player(2, "B", 900));
    index.apply(player(3, "C", 500));
    index.apply(player(4, "D", 100));
    index.apply(player(5, "E", 0));  // no score yet: no rank, but known

    EXPECT_EQ(index.find("B")->rank, 1);
    EXPECT_EQ(index.find("A")->rank, 2);
    EXPECT_EQ(index.find("C")->rank, 2);
    EXPECT_EQ(index.find("D")->rank, 4);
    EXPECT_EQ(index.find("E")->rank, 0);
    EXPECT_FALSE(index.find("Z"));
    EXPECT_EQ(index.rankedCount(), 4u);

    auto all = index.rows(1, 10);
    ASSERT_EQ(all.size(), 4u);
    std::vector<std::pair<std::int64_t, std::string>> seen;
    for (const auto& r : all) seen.emplace_back(r.rank, r.name);
    // Among ties the older player comes first; the tie's rank repeats.
    EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, std::string>>{
                        {1, "B"}, {2, "A"}, {2, "C"}, {4, "D"}}));
    EXPECT_EQ(all[0].score, 900);
    EXPECT_EQ(all[0].level, 20);

    // A page that starts inside a tie still shows the tie's shared rank.
    auto page = index.rows(3, 5);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0].rank, 2);
    EXPECT_EQ(page[0].name, "C");
    EXPECT_EQ(page[1].rank, 4);
    EXPECT_TRUE(index.rows(5, 3).empty());
    EXPECT_TRUE(index.rows(0, 3).empty());
}

TEST(RankIndex, NewerVersionsWinWhateverOrderTheyArriveIn) {
    RankIndex index;
    index.apply(player(1, "A", 100, 1));
    index.apply(player(2, "B", 200, 1));
    EXPECT_TRUE(index.apply(player(1, "A", 300, 3)));
    EXPECT_FALSE(index.apply(player(1, "A", 150, 2)));  // late news of an older upload
    EXPECT_FALSE(index.apply(player(1, "A", 150, 3)));
    EXPECT_EQ(index.find("A")->rank, 1);
    EXPECT_EQ(index.find("B")->rank, 2);
    EXPECT_EQ(index.rankedCount(), 2u);
}

TEST(RankIndex, RenameKeepsTheScoreAndFreesTheOldName) {
    RankIndex index;
    index.apply(player(1, "Old", 400, 1));
    index.apply(player(2, "Other", 100, 1));
    index.apply(player(1, "New", 400, 2));
    EXPECT_FALSE(index.find("Old"));
    EXPECT_EQ(index.find("New")->rank, 1);
    EXPECT_EQ(index.rows(1, 1)[0].name, "New");

    // The freed name taken by another player, with the rename arriving only afterwards.
    RankIndex late;
    late.apply(player(1, "Old", 400, 1));
    late.apply(player(3, "Old", 50, 1));  // player 3 took "Old" after player 1 left it
    // Until then player 1 keeps the name in the ranking, and his rank by id.
    EXPECT_EQ(late.rankOfId(1), 1);
    EXPECT_EQ(late.rows(1, 2)[0].name, "Old");
    late.apply(player(1, "New", 400, 2));
    EXPECT_EQ(late.find("Old")->id, 3);
    EXPECT_EQ(late.find("New")->id, 1);

    // A newer row of the player who lost his name to another takes it back.
    RankIndex back;
    back.apply(player(1, "Old", 400, 1));
    back.apply(player(3, "Old", 50, 1));
    back.apply(player(1, "Old", 450, 2));
    EXPECT_EQ(back.find("Old")->id, 1);
    EXPECT_EQ(back.find("Old")->rank, 1);
    EXPECT_EQ(back.rankOfId(3), 2);
    back.apply(player(3, "Three", 500, 2));
    EXPECT_EQ(back.find("Three")->rank, 1);
    EXPECT_EQ(back.find("Old")->rank, 2);
}

// The index's behaviour written the plain way: every player in a map, ranks and pages by
// counting and sorting them all.
struct Model {
    std::map<std::int64_t, PlayerState> players;
    std::map<std::string, std::int64_t> idByName;

    bool apply(const PlayerState& s) {
        auto [it, inserted] = players.try_emplace(s.id, s);
        if (!inserted) {
            PlayerState& held = it->second;
            if (held.version >= s.version) return false;
            auto old = idByName.find(held.name);
            if (old != idByName.end() && old->second == held.id && held.name != s.name) {
                idByName.erase(old);
            }
            held = s;
        }
        idByName[s.name] = s.id;
        return true;
    }
    std::vector<std::tuple<std::int64_t, std::string, std::int64_t, std::int64_t>>
    rows(std::int64_t first, std::int64_t count) const {
        std::vector<const PlayerState*> order;
        for (const auto& [id, p] : players) {
            if (p.best > 0) order.push_back(&p);
        }
        std::sort(order.begin(), order.end(), [](const PlayerState* a, const PlayerState* b) {
            return a->best != b->best ? a->best > b->best : a->id < b->id;
        });
        std::vector<std::tuple<std::int64_t, std::string, std::int64_t, std::int64_t>> out;
        std::int64_t rank = 0;
        for (std::int64_t i = 0;
             i < first - 1 + count && i < static_cast<std::int64_t>(order.size()); ++i) {
            const PlayerState& p = *order[static_cast<std::size_t>(i)];
            if (i == 0 || order[static_cast<std::size_t>(i - 1)]->best != p.best) rank = i + 1;
            if (i >= first - 1) out.emplace_back(rank, p.name, p.best, p.level);
        }
        return out;
    }
};

std::vector<std::tuple<std::int64_t, std::string, std::int64_t, std::int64_t>>
rowsOf(const RankIndex& index, std::int64_t first, std::int64_t count) {
    std::vector<std::tuple<std::int64_t, std::string, std::int64_t, std::int64_t>> out;
    for (const auto& r : index.rows(first, count))
        out.emplace_back(r.rank, r.name, r.score, r.level);
    return out;
}

// Names of every length the index keeps apart: short ones held inline, and long ones (old names
// with umlauts take two bytes a character) held beside.
std::string nameFor(std::int64_t n) {
    static const char* stems[] = {"A", "Jo Doe", "ABCDEFGHIJKL", "M\xc3\xbcller M\xc3\xbcller"};
    return stems[n % 4] + std::to_string(n / 4);
}

void expectSame(const RankIndex& index, const Model& model, std::mt19937& draw,
                std::int64_t names) {
    ASSERT_EQ(index.playerCount(), model.players.size());
    std::vector<std::int64_t> bests;  // best first, to count the better ones quickly
    for (const auto& [id, p] : model.players) {
        if (p.best > 0) bests.push_back(p.best);
    }
    std::sort(bests.begin(), bests.end(), std::greater<>());
    auto rankOf = [&](std::int64_t best) -> std::int64_t {
        if (best <= 0) return 0;
        return std::lower_bound(bests.begin(), bests.end(), best, std::greater<>()) -
               bests.begin() + 1;
    };
    ASSERT_EQ(index.rankedCount(), bests.size());
    // Every player listed under a name: a count left wrong anywhere shows in someone's rank.
    for (const auto& [name, id] : model.idByName) {
        auto found = index.find(name);
        ASSERT_TRUE(found) << name;
        const PlayerState& p = model.players.at(id);
        ASSERT_EQ(found->id, p.id) << name;
        ASSERT_EQ(found->best, p.best) << name;
        ASSERT_EQ(found->rank, rankOf(p.best)) << name;
    }
    // Every player's rank by id, those whose name another took among them: each keeps where
    // he stands in his block, and any place left stale by a move, split or join shows here.
    for (const auto& [id, p] : model.players) ASSERT_EQ(index.rankOfId(id), rankOf(p.best)) << id;
    // Names drawn at random, some never held or since given up; ranks by id.
    for (int n = 0; n < 300; ++n) {
        std::string name = nameFor(std::uniform_int_distribution<std::int64_t>(0, names)(draw));
        auto found = index.find(name);
        auto known = model.idByName.find(name);
        ASSERT_EQ(found.has_value(), known != model.idByName.end()) << name;
        if (!found) continue;
        ASSERT_EQ(index.rankOfId(known->second), rankOf(found->best));
    }
    auto total = static_cast<std::int64_t>(bests.size());
    // Every rank, every page start and the whole walk: the counts kept beside the blocks and
    // their groups must add up wherever an update left them.
    auto all = model.rows(1, total + 1);
    ASSERT_EQ(rowsOf(index, 1, total + 1), all);
    std::vector<std::int64_t> starts{1, total / 3, total / 2, total - 5, total};
    for (int n = 0; n < 20; ++n)
        starts.push_back(std::uniform_int_distribution<std::int64_t>(1, total)(draw));
    for (std::int64_t first : starts) {
        if (first < 1) continue;
        auto from = all.begin() + (first - 1);
        decltype(all) expected(from, from + std::min<std::int64_t>(12, total - first + 1));
        ASSERT_EQ(rowsOf(index, first, 12), expected) << "from " << first;
    }
}

// Players with few distinct scores (long ties across the index's blocks, and across their
// groups), or many; uploads that move players up and down across blocks and groups, renames,
// freed names taken over and late news; then most players leaving, so blocks and groups shrink
// and join: after every round the index answers as the plain model does, whether it was built
// by one load or by changes.
TEST(RankIndex, AgreesWithAPlainModelThroughLoadsUploadsRenamesAndLateNews) {
    struct Case {
        std::int64_t players;
        std::int64_t topScore;  // scores are 1 .. topScore
        int changes;            // a round
    };
    for (Case c : {Case{3000, 60, 1500}, Case{30000, 3, 6000}, Case{30000, 10'000'000, 15000}}) {
        SCOPED_TRACE(std::to_string(c.players) + " players, scores to " +
                     std::to_string(c.topScore));
        std::mt19937 draw(11);
        auto any = [&](std::int64_t lo, std::int64_t hi) {
            return std::uniform_int_distribution<std::int64_t>(lo, hi)(draw);
        };
        auto score = [&] { return any(0, 4) == 0 ? 0 : any(1, c.topScore); };
        const std::int64_t players = c.players;
        std::vector<PlayerState> start;
        for (std::int64_t id = 1; id <= players; ++id) {
            start.push_back({.id = id,
                             .name = nameFor(id),
                             .best = score(),
                             .level = any(1, 65),
                             .version = any(1, 3)});
        }
        std::shuffle(start.begin(), start.end(), draw);  // a scan comes in no particular order

        Model model;
        for (const auto& p : start) model.apply(p);
        RankIndex loaded;
        loaded.load([&](const auto& take) {
            for (const auto& p : start) take(p);
        });
        RankIndex applied;
        for (const auto& p : start) applied.apply(p);
        expectSame(loaded, model, draw, players + 200);
        expectSame(applied, model, draw, players + 200);

        std::map<std::int64_t, std::int64_t> versions;
        for (const auto& p : start) versions[p.id] = p.version;
        std::int64_t nextName = players + 1;
        for (int round = 0; round < 6; ++round) {
            for (int n = 0; n < c.changes; ++n) {
                std::int64_t id = any(1, players + 100);  // now and then one new to the index
                const PlayerState* held = model.players.count(id) ? &model.players.at(id) : nullptr;
                PlayerState s = held ? *held : PlayerState{.id = id, .name = nameFor(nextName++)};
                switch (any(0, 5)) {
                case 0:  // a rename, to a name nobody holds or to a freed one
                    s.name = any(0, 1) ? nameFor(nextName++) : nameFor(any(1, players));
                    break;
                case 1:  // late news of something older: never undoes the newer
                    s.best = score();
                    s.version = versions[id] - any(0, 1);
                    {
                        bool taken = model.apply(s);
                        EXPECT_EQ(loaded.apply(s), taken);
                        EXPECT_EQ(applied.apply(s), taken);
                    }
                    continue;
                case 2:  // a worse or equal score leaves it, a better one moves up
                    s.best = any(0, 1) ? s.best : s.best + any(1, 20);
                    break;
                default:
                    s.best = score();
                    s.level = any(1, 65);
                }
                s.version = ++versions[id];
                EXPECT_TRUE(loaded.apply(s));
                EXPECT_TRUE(applied.apply(s));
                model.apply(s);
            }
            SCOPED_TRACE("round " + std::to_string(round));
            expectSame(loaded, model, draw, nextName);
            expectSame(applied, model, draw, nextName);
        }

        // Nineteen in twenty leave the ranking (best 0), in no order: blocks empty or get
        // small and join their neighbours, and so do groups.
        std::vector<PlayerState> leaving;
        for (const auto& [id, p] : model.players) leaving.push_back(p);
        std::shuffle(leaving.begin(), leaving.end(), draw);
        leaving.resize(leaving.size() * 19 / 20);
        for (PlayerState s : leaving) {
            s.best = 0;
            s.version = ++versions[s.id];
            loaded.apply(s);
            applied.apply(s);
            model.apply(s);
        }
        expectSame(loaded, model, draw, nextName);
        expectSame(applied, model, draw, nextName);

        // Then everybody: every block is dropped, and the ranking fills again from nothing.
        for (const auto& [id, held] : model.players) leaving.push_back(held);
        for (PlayerState s : leaving) {
            s.best = 0;
            s.version = ++versions[s.id];
            loaded.apply(s);
            model.apply(s);
        }
        EXPECT_EQ(loaded.rankedCount(), 0u);
        EXPECT_TRUE(loaded.rows(1, 10).empty());
        for (int n = 0; n < 600; ++n) {
            PlayerState back = model.players.at(any(1, players));
            back.best = score();
            back.version = ++versions[back.id];
            loaded.apply(back);
            model.apply(back);
        }
        expectSame(loaded, model, draw, nextName);
    }
}

// Another process's notices arrive while the table is read: what they bring stays where it is
// newer than the row the scan read, and readers see the old index until the load ends.
TEST(RankIndex, ALoadKeepsWhatArrivedDuringItsScanWhereNewer) {
    RankIndex index;
    index.apply(player(9, "Early", 70, 1));
    index.load([&](const auto& take) {
        EXPECT_EQ(index.find("Early")->rank, 1);  // the old index still answers
        take(player(1, "A", 100, 2));
        index.apply(player(1, "A", 300, 3));  // newer than the row just read
        index.apply(player(2, "B", 50, 1));   // older than the row to come
        take(player(2, "B renamed", 200, 4));
        take(player(3, "C", 150, 1));
        index.apply(player(4, "D", 10, 1));  // not in the table read at all
    });
    EXPECT_EQ(index.find("A")->rank, 1);
    EXPECT_EQ(index.find("A")->best, 300);
    EXPECT_EQ(index.find("B renamed")->rank, 2);
    EXPECT_FALSE(index.find("B"));
    EXPECT_EQ(index.find("C")->rank, 3);
    // The index is the table's, with what arrived meanwhile kept.
    EXPECT_EQ(index.find("D")->rank, 5);
    EXPECT_EQ(index.find("Early")->rank, 4);
    EXPECT_EQ(index.playerCount(), 5u);
}

}  // namespace

}  // namespace rank_index_test
