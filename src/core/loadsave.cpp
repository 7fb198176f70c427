/*
 * Turns the options record into one line of text and back, and gives typed reads over its map of
 * texts and numbers. Loading cuts the file's text into pairs with split, stores every value as a
 * text, then converts the numeric keys in a second pass. Saving walks the sorted map and joins
 * keys and values. The getters never convert: a value of the other type counts as absent, and
 * their one-argument forms then fall back to a new install's record.
 */
#include "core/loadsave.h"

#include "core/options.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace core {

bool OptionsRecord::isNumber(std::string_view key) const {
    auto it = m_values.find(key);
    return it != m_values.end() && std::holds_alternative<double>(it->second);
}

std::string OptionsRecord::getString(std::string_view key, std::string_view fallback) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) return std::string(fallback);
    if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
    return std::string(fallback);
}

double OptionsRecord::getNumber(std::string_view key, double fallback) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) return fallback;
    if (const auto* n = std::get_if<double>(&it->second)) return *n;
    return fallback;
}

// The match is exact: "True", "1" or a number under the key gives the fallback.
bool OptionsRecord::getSwitch(std::string_view key, bool fallback) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) return fallback;
    if (const auto* s = std::get_if<std::string>(&it->second)) {
        if (*s == "true") return true;
        if (*s == "false") return false;
    }
    return fallback;
}

namespace {

// Built once and kept, because defaultOptions draws a new password at each call: within one run
// the fallback for "password" stays the same.
const OptionsRecord& newInstall() {
    static const OptionsRecord record = defaultOptions();
    return record;
}

}  // namespace

std::string OptionsRecord::getString(std::string_view key) const {
    auto it = m_values.find(key);
    if (it != m_values.end())
        if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
    // This must be the two-argument form: the one-argument one would call itself without end for a
    // key that the new install's record lacks.
    return newInstall().getString(key, "");
}

double OptionsRecord::getNumber(std::string_view key) const {
    auto it = m_values.find(key);
    if (it != m_values.end())
        if (const auto* n = std::get_if<double>(&it->second)) return *n;
    return newInstall().getNumber(key, 0);
}

bool OptionsRecord::getSwitch(std::string_view key) const {
    return getSwitch(key, newInstall().getSwitch(key, false));
}

void OptionsRecord::set(std::string_view key, std::string value) {
    // The map's transparent comparison looks up a string_view directly; a std::string is built
    // only when the key is new.
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        m_values.emplace(std::string(key), std::move(value));
    } else {
        it->second = std::move(value);
    }
}

void OptionsRecord::set(std::string_view key, double value) {
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        m_values.emplace(std::string(key), value);
    } else {
        it->second = value;
    }
}

void OptionsRecord::erase(std::string_view key) {
    auto it = m_values.find(key);
    if (it != m_values.end()) m_values.erase(it);
}

std::vector<std::string> split(std::string_view text, char delim) {
    std::vector<std::string> pieces;
    size_t pos = 0;
    // For ",a,,b," the comma at 0 adds nothing, those at 2, 3 and 5 add "a", "" and "b", and pos
    // then equals the size, so no empty rest follows.
    for (;;) {
        size_t next = text.find(delim, pos);
        if (next == std::string_view::npos) {
            if (pos < text.size()) pieces.emplace_back(text.substr(pos));
            return pieces;
        }
        if (next != 0) pieces.emplace_back(text.substr(pos, next - pos));  // not a leading one
        pos = next + 1;
    }
}

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

size_t skipDigits(std::string_view s, size_t i) {
    while (i < s.size() && isDigit(s[i])) ++i;
    return i;
}

// The file's number syntax, checked before conversion because from_chars alone would also
// take "inf", "nan", ".5" and "5.".
bool isPlainDecimal(std::string_view s) {
    // Skips one minus sign. A lone "-" then fails because no digit follows, while leading zeros
    // pass: "007" is accepted.
    size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
    size_t afterInt = skipDigits(s, i);
    if (afterInt == i) return false;
    if (afterInt == s.size()) return true;
    if (s[afterInt] != '.') return false;
    size_t afterFrac = skipDigits(s, afterInt + 1);
    // At least one digit must follow the point and nothing may follow the digits: "12.5" ends at
    // 4, its size, but "5." stops right after the point and fails.
    return afterFrac > afterInt + 1 && afterFrac == s.size();
}

// std::round takes halves away from zero, so 2.5 gives "3" and -0.4 gives "0".
std::string formatNumber(double value) {
    // The file holds whole numbers only; a fraction in memory is rounded, never written.
    double whole = std::round(value);
    if (whole == 0) whole = 0;  // no "-0"
    char buffer[400];           // room for the largest double in fixed notation
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, whole, std::chars_format::fixed, 0);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

bool fitsInFile(std::string_view key) {
    return !key.empty() && key.find_first_of(",=") == std::string_view::npos;
}

}  // namespace

std::optional<double> parseOptionNumber(std::string_view text) {
    if (!isPlainDecimal(text)) return std::nullopt;
    double value = 0;
    auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // The syntax is settled by now, so this mainly catches range: 400 digits in a row overflow a
    // double and give nothing.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value + 0.0;  // "-0" reads as 0
}

OptionsRecord parseOptions(std::string_view text) {
    OptionsRecord record;
    for (const std::string& piece : split(text, ',')) {
        std::vector<std::string> parts = split(piece, '=');
        if (parts.empty() || parts[0].empty()) continue;  // "==x" has no key either
        // A pair without a value, or with an empty one, leaves its key absent: records never
        // hold empty texts, so what is loaded saves back to the same text.
        if (parts.size() < 2 || parts[1].empty()) {
            // Erasing, not just skipping, lets the last pair win: "coins=5,coins=" ends without
            // coins.
            record.erase(parts[0]);
        } else {
            // Only the second part counts, so "a=b=c" stores "b" under a.
            record.set(parts[0], std::move(parts[1]));
        }
    }
    // All values are still texts here. Walking the fixed key list instead of the map keeps set and
    // erase from disturbing the loop. "coins=12" becomes the number 12; "coins=abc" is erased, and
    // getNumber("coins") then gives the new install's 0.
    for (std::string_view key : numericOptionKeys) {
        if (!record.has(key)) continue;
        if (auto n = parseOptionNumber(record.getString(key))) {
            record.set(key, *n);
        } else {
            record.erase(key);
        }
    }
    return record;
}

bool holdsPair(std::string_view text) {
    for (const std::string& piece : split(text, ',')) {
        const std::size_t eq = piece.find('=');
        // The key must not be empty: "language=" counts, "language" and "=x" do not.
        if (eq != std::string::npos && eq > 0) return true;
    }
    return false;
}

std::string formatOptions(const OptionsRecord& record) {
    std::string text;
    for (const auto& [key, value] : record.values()) {
        // "," and "=" would break the file: a key holding one is left out, a value loses them
        // but keeps its key (an absent username, say, would reset the account).
        if (!fitsInFile(key)) continue;
        std::string valueText;
        if (const auto* n = std::get_if<double>(&value)) {
            if (!std::isfinite(*n)) continue;  // no text of it would read back as a number
            valueText = formatNumber(*n);
        } else {
            for (char c : std::get<std::string>(value)) {
                if (c != ',' && c != '=') valueText += c;
            }
        }
        text += key;
        text += '=';
        text += valueText;
        // The last pair gets a comma too, which split ignores on reading: coins 12 and fxOn "true"
        // give "coins=12,fxOn=true,".
        text += ',';
    }
    return text;
}

std::optional<OptionsRecord> loadData(const platform::Files& files, const std::string& name) {
    std::optional<std::string> text = files.read(name, kMaxOptionsBytes);
    // Only a failed read gives nothing; an empty file gives an empty record, so loadOptions does
    // not replace it with the defaults.
    if (!text) return std::nullopt;
    return parseOptions(*text);
}

bool saveData(const platform::Files& files, const OptionsRecord& record, const std::string& name) {
    return files.store(name, formatOptions(record));
}

}  // namespace core
