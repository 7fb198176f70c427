/*
 * Decides which list is fetched and how an answer is cut to a page, from the arguments alone; the
 * overlay feeds the chosen page back into pageArrows and pageRows.
 */
#include "online/worldscore_pages.h"

namespace online {

ListChoice chooseList(bool topButton, std::optional<RankRange> range, bool pageRequested,
                      int ownRank) {
    if (range && range->from < 1) range = RankRange{1, 10};
    if (topButton || (!range && !pageRequested && ownRank <= 10)) return {true, {1, 10}};
    if (range) return {false, *range};
    // The first page around the player's own rank, his row the sixth of ten.
    return {false, {ownRank - 5, ownRank + 4}};
}

ScoreRequest listRequest(const ListChoice& choice) {
    return choice.topList ? topList() : rankPage(choice.page.from);
}

PageArrows pageArrows(std::size_t rows, int firstRank, int pageFrom) {
    if (rows >= 12) return {true, true};
    // For the page from 21, a first rank of 20 gives the up arrow, 21 the down arrow.
    if (rows == 11) return firstRank < pageFrom ? PageArrows{true, false} : PageArrows{false, true};
    return {true, false};
}

std::vector<RankingRow> pageRows(const std::vector<RankingRow>& rows, int pageFrom, int pageTo) {
    constexpr std::size_t kPageRows = 10;
    std::vector<RankingRow> out;
    auto it = rows.begin();
    if (it != rows.end() && it->rank < pageFrom) ++it;
    // The limit of ten is what drops a lower neighbour tied with the last row, since its rank can
    // still be within pageTo.
    for (; it != rows.end() && out.size() < kPageRows; ++it)
        if (it->rank <= pageTo) out.push_back(*it);
    return out;
}

}  // namespace online
