#include "rank_index.h"

#include <gtest/gtest.h>

using scores::PlayerState;
using scores::RankIndex;

namespace {

PlayerState player(std::int64_t id, std::string name, std::int64_t best, std::int64_t version = 1) {
    return {.id = id, .name = std::move(name), .best = best, .level = id * 10, .version = version};
}

}  // namespace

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
    late.apply(player(1, "New", 400, 2));
    EXPECT_EQ(late.find("Old")->id, 3);
    EXPECT_EQ(late.find("New")->id, 1);
}
