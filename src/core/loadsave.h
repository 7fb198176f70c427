#pragma once
// The options record and the one-line file it lives in.
#include "platform/files.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace core {

/// A value of the record: a text, or a number for the numeric keys.
using OptionValue = std::variant<std::string, double>;

/// The flat record of everything the game remembers between runs. Each screen owns its own copy,
/// read from the file when the screen is created; nothing shares one.
class OptionsRecord {
public:
    bool has(std::string_view key) const { return m_values.find(key) != m_values.end(); }
    bool isNumber(std::string_view key) const;
    /// The text under key, or the fallback when the key is absent or holds a number.
    std::string getString(std::string_view key, std::string_view fallback) const;
    /// The number under key, or the fallback when the key is absent or holds a text.
    double getNumber(std::string_view key, double fallback) const;
    /// A switch: true for "true", false for "false", the fallback for anything else.
    bool getSwitch(std::string_view key, bool fallback) const;
    /// The same, with the value of the record a new install starts with as the fallback (a
    /// text "", a number 0, a switch off for keys it does not hold): a damaged file never makes
    /// a screen ask for the skin "" or count from a missing number.
    std::string getString(std::string_view key) const;
    double getNumber(std::string_view key) const;
    bool getSwitch(std::string_view key) const;

    void set(std::string_view key, std::string value);
    void set(std::string_view key, const char* value) { set(key, std::string(value)); }
    void set(std::string_view key, double value);
    void set(std::string_view key, int value) { set(key, static_cast<double>(value)); }
    /// Switches are the texts "true" and "false"; a bool would slip in as a number.
    void set(std::string_view key, bool value) = delete;
    void setSwitch(std::string_view key, bool on) { set(key, on ? "true" : "false"); }
    void erase(std::string_view key);

    bool empty() const { return m_values.empty(); }
    size_t size() const { return m_values.size(); }
    /// Sorted by key, which is also the order of the pairs in the file: the same record always
    /// gives the same text.
    const std::map<std::string, OptionValue, std::less<>>& values() const { return m_values; }

    bool operator==(const OptionsRecord&) const = default;

private:
    std::map<std::string, OptionValue, std::less<>> m_values;
};

/// The pieces of text between delimiters. An empty first piece (text starting with the
/// delimiter) is dropped, later empty pieces stay, and an empty rest after the last delimiter
/// adds nothing.
std::vector<std::string> split(std::string_view text, char delim);

/// The number a numeric key's value spells: an optional "-", decimal digits, optionally a "."
/// and more digits, and nothing else (no "+", blanks, exponent, hex, inf or nan). Nothing when
/// the whole text is not such a number or it does not fit a double.
std::optional<double> parseOptionNumber(std::string_view text);

/// The record that a file's text holds. Pairs without a value, and values of the numeric keys
/// that are not numbers, leave their keys absent; a later pair of the same key replaces an
/// earlier one.
OptionsRecord parseOptions(std::string_view text);
/// Whether the text holds at least one pair: a key followed by "=", its value empty or not.
/// Such a text is a record, though its empty values leave the keys absent ("language=," is a
/// record that asks for the language).
bool holdsPair(std::string_view text);
/// The file's text for a record: key=value, for every pair, numbers as whole decimals.
std::string formatOptions(const OptionsRecord& record);

/// The most an options file may hold; a larger one counts as unreadable.
inline constexpr std::size_t kMaxOptionsBytes = 1 << 20;

/// The record in the documents file name, or nothing when it is absent, cannot be read or is
/// larger than kMaxOptionsBytes.
std::optional<OptionsRecord> loadData(const platform::Files& files, const std::string& name);
/// Replaces the documents file name with the record. The write is atomic: when it fails
/// (returning false) the old file stays as it was. Where the files have a background writer
/// (the game in its window), it returns at once and loadData already reads the new record.
bool saveData(const platform::Files& files, const OptionsRecord& record, const std::string& name);

}  // namespace core
