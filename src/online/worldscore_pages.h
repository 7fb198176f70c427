#pragma once
// Which ranking list the world ranking asks for, and which page arrows an answer shows. Pure
// functions, so the overlay's choices can be tried on their own.
#include "online/score_answers.h"
#include "online/score_requests.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace online {

/// A range of ranks, first to last.
struct RankRange {
    int from = 1, to = 10;
    bool operator==(const RankRange&) const = default;
};

/// A list request as the overlay chooses it: the request and the page it stands for.
struct ListChoice {
    bool topList = false;
    RankRange page;
    bool operator==(const ListChoice&) const = default;
};

/// The list to ask for. `topButton`: the top-list button was pressed; `range`: a page asked for
/// by an arrow (a first rank below 1 becomes 1 to 10); `pageRequested`: a list has been
/// requested before; `ownRank`: the player's rank, -1 when unknown or nameless.
ListChoice chooseList(bool topButton, std::optional<RankRange> range, bool pageRequested,
                      int ownRank);

/// The request for a choice.
ScoreRequest listRequest(const ListChoice& choice);

struct PageArrows {
    bool up = false, down = false;
    bool operator==(const PageArrows&) const = default;
};

/// The arrows for an answer of `rows` rows whose first row has rank `firstRank`, for the page
/// starting at `pageFrom`: 12 rows show both; 11 show up only when they start above the page
/// (with the upper neighbour), else down only; 10 or fewer show up only.
PageArrows pageArrows(std::size_t rows, int firstRank, int pageFrom);

/// The rows of a list answer that the page from `pageFrom` to `pageTo` shows: without the
/// neighbours the service adds. The service counts a page in places and gives tied scores the
/// better rank, so a row of the page may rank above `pageFrom`: only a first row ranked above
/// the page is its upper neighbour, and what follows the tenth row is the lower one.
std::vector<RankingRow> pageRows(const std::vector<RankingRow>& rows, int pageFrom, int pageTo);

}  // namespace online
