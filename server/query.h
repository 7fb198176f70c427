#pragma once
// Reading what a request carries: the query string, its percent-escapes, names and counts.
// Everything here takes untrusted bytes and either returns a checked value or nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace scores {

inline constexpr std::size_t maxQueryLength = 2048;
inline constexpr std::size_t maxQueryPairs = 32;
inline constexpr std::size_t maxKeyLength = 32;
inline constexpr std::size_t maxValueLength = 256;  // decoded bytes
inline constexpr std::size_t maxNameLength = 12;

/// Decodes %XX escapes and "+" as a blank (what form encoders send). Nothing when an escape is
/// cut short or not hexadecimal, or when the result would exceed `limit` bytes.
std::optional<std::string> percentDecode(std::string_view text, std::size_t limit = maxValueLength);

/// The decoded pairs of a query string in their order ("a=1&b=" gives a → "1", b → "").
class Query {
public:
    /// Nothing when the text is too long, has too many pairs, a key that is empty, too long or
    /// repeated, or a bad escape.
    static std::optional<Query> parse(std::string_view raw);

    /// The value of `key`, or nothing when the query does not have it.
    std::optional<std::string_view> get(std::string_view key) const;
    const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
};

/// A player name as the game's on-screen keyboard can type it: 1 to 12 characters from
/// A-Z a-z 0-9 "#" "-" "_" "." and the blank, with no blank at either end (the game trims).
bool isValidName(std::string_view name);

/// A whole number written in plain decimal digits, at most 15 of them; nothing otherwise.
std::optional<std::int64_t> parseCount(std::string_view text);

}  // namespace scores
