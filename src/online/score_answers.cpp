/*
 * Turns the score service's text answers into numbers, verdicts and ranking rows. Whatever does
 * not fit the expected form yields an empty result, an unreadable verdict or a skipped row, never
 * a guessed value.
 */
#include "online/score_answers.h"

#include "platform/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace online {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<int> wholeField(const csv::Field& field) {
    if (const auto* n = std::get_if<double>(&field)) {
        // 12.0 passes and 12.5 does not; NaN fails as well, since it is unequal to itself.
        if (std::trunc(*n) != *n) return std::nullopt;
        return platform::checkedInt(*n, 0);
    }
    return readWholeNumber(std::get<std::string>(field));
}

std::string fieldText(const csv::Field& field) {
    if (const auto* s = std::get_if<std::string>(&field)) return *s;
    char buf[32];
    // Writes the shortest form that reads back the same, so 12.0 becomes "12".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::get<double>(field));
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

}  // namespace

std::optional<int> readWholeNumber(std::string_view body) {
    body = trimmed(body);
    // The digit check keeps out signs, which from_chars would partly accept: "-5" is refused.
    if (body.empty() ||
        !std::all_of(body.begin(), body.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
    // A number too large for int, such as 99999999999, ends here.
    if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
    return value;
}

NameChangeAnswer readNameChange(std::string_view body) {
    if (body == "OK") return NameChangeAnswer::Registered;
    if (body == "error: username already exists") return NameChangeAnswer::Taken;
    return NameChangeAnswer::Unreadable;
}

bool isNewerVersion(std::string_view body, int installed) {
    auto version = readWholeNumber(body);
    // An unreadable answer counts as not newer.
    return version && *version > installed;
}

std::vector<RankingRow> rankingRows(const std::vector<csv::Row>& rows) {
    std::vector<RankingRow> out;
    for (const csv::Row& row : rows) {
        // Fields beyond the fourth are ignored.
        if (row.size() < 4) continue;
        auto rank = wholeField(row[0]);
        if (!rank) continue;
        out.push_back({*rank, fieldText(row[1]), fieldText(row[2]), fieldText(row[3])});
    }
    return out;
}

}  // namespace online
