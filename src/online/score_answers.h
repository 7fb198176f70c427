#pragma once
// Reading the answers of the score service. Pure functions over the answer's text, so that a
// damaged or hostile body can be tried on them directly.
#include "build_settings.h"
#include "online/csv.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace online {

/// A body that is a whole number in decimal digits (blanks and line breaks around it allowed),
/// as the rank and version answers are; nothing for any other body, or beyond int.
std::optional<int> readWholeNumber(std::string_view body);

enum class NameChangeAnswer {
    Registered,  // "OK"
    Taken,       // "error: username already exists"
    Unreadable,  // anything else: the player's side treats it as a failed connection
};
NameChangeAnswer readNameChange(std::string_view body);

/// True when the version answer reads as a number greater than the installed version.
bool isNewerVersion(std::string_view body, int installed = settings::installedVersion);

/// A row of the ranking as the world ranking shows it: four texts.
struct RankingRow {
    int rank = 0;
    std::string name;
    std::string score;
    std::string levels;
    bool operator==(const RankingRow&) const = default;
};

/// The ranking rows of a list answer read with csv (tab, no conversion). Rows that are not in
/// the answer format (fewer than four fields, or a first field that is not a whole number) are
/// left out, so a damaged line never shows as a rank.
std::vector<RankingRow> rankingRows(const std::vector<csv::Row>& rows);

}  // namespace online
