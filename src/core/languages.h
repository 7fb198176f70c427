#pragma once
// The text catalogue: every word the game draws as text, in each of its languages.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace core {

namespace languages {

/// The language codes, in the order of an entry's values.
inline constexpr std::array<std::string_view, 3> codes = {"en", "de", "vie"};

/// One value of an entry: a text (UTF-8, "\n" breaks lines), a font size, or nothing (the size
/// keys have no English value).
using Value = std::variant<std::monostate, std::string, int>;

struct Entry {
    std::string key;
    std::array<Value, codes.size()> values;  // by the index of the code in `codes`
};

/// The whole catalogue in its order. Built on first use and never changed; the references
/// below stay valid for the whole run.
const std::vector<Entry>& entries();

bool has(std::string_view key);
/// The text of key in lang; empty for an unknown key or a size key. A code that is not one of
/// `codes` (such as "", before a language was chosen) reads as "en".
const std::string& text(std::string_view key, std::string_view lang);
/// The size of a size key in lang; nothing for English, for text keys and unknown keys.
std::optional<int> number(std::string_view key, std::string_view lang);

}  // namespace languages

/// The file name of the artwork base that carries words in lang: base + "_" + lang + ".png",
/// with "en" for a code that is not one of `codes`.
std::string langImage(std::string_view base, std::string_view lang);

}  // namespace core
