#pragma once
// The game's reader of delimited text, used for the ranking lists of the score service.
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace online::csv {

/// A field: a text, or a number when the reader was asked to convert it.
using Field = std::variant<std::string, double>;
using Row = std::vector<Field>;

/// The non-empty runs of characters between separators: runs of separators count as one, and
/// separators at the start or end yield no field; a text of separators only yields no field.
std::vector<std::string> split(std::string_view text, char sep = ',');

/// Every line of the text split with `split`, one row per line in order; an empty line gives an
/// empty row, and a line break after the last line adds none. A "\r" before a line break is
/// dropped. With `convert`, every field but the second that reads whole as a decimal number
/// becomes that number; the second (a player's name) always stays text.
std::vector<Row> parse(std::string_view text, char sep = ',', bool convert = true);

/// `parse` of the whole file at `path`; a file that cannot be opened gives no rows.
std::vector<Row> read(const std::filesystem::path& path, char sep = ',', bool convert = true);

}  // namespace online::csv
