/*
 * Turns the text table into rows and gives typed access to their parameters. readTable strips
 * comments, splits each line into file, recipe and key=value words, and stores the values as raw
 * text. Conversion waits until a typed getter asks for a key, so a malformed number surfaces while
 * a row is being rendered, not while the table is read. The getters go through Params::find, which
 * also records the key as read; unread then reports what was never asked for.
 */
#include "table.h"

#include "dsp.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace soundgen {

namespace {

// Empty items are dropped, so "1,,2" gives two items and a lone "," gives none.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, ',')) {
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

double toNumber(const std::string& key, const std::string& value) {
    std::size_t used = 0;
    double v = 0.0;
    try {
        v = std::stod(value, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // std::stod stops quietly at the first character it can't use, so the consumed length is
    // compared with the whole text: "0.5x" consumes 3 of 4 characters and is rejected.
    if (used != value.size()) throw std::runtime_error(key + "=" + value + " is not a number");
    return v;
}

}  // namespace

// Marks the key as read even through a const Params, because m_read is mutable. That write has no
// lock, so one Params must not be queried from two threads at once; main hands each row to a
// single worker.
const std::string* Params::find(const std::string& key) const {
    const auto it = m_values.find(key);
    if (it == m_values.end()) return nullptr;
    m_read.insert(key);
    return &it->second;
}

double Params::num(const std::string& key, double fallback) const {
    const std::string* v = find(key);
    return v ? toNumber(key, *v) : fallback;
}

double Params::hz(const std::string& key, double fallback) const {
    const std::string* v = find(key);
    return v ? noteHz(*v) : fallback;
}

std::string Params::text(const std::string& key, const std::string& fallback) const {
    const std::string* v = find(key);
    return v ? *v : fallback;
}

// The fallback applies only when the key is absent. A key that is present replaces the whole list
// and is not merged with it.
std::vector<double> Params::nums(const std::string& key, std::vector<double> fallback) const {
    const std::string* v = find(key);
    if (!v) return fallback;
    std::vector<double> out;
    for (const std::string& item : splitList(*v)) out.push_back(toNumber(key, item));
    return out;
}

std::vector<double> Params::pitches(const std::string& key, std::vector<double> fallback) const {
    const std::string* v = find(key);
    if (!v) return fallback;
    std::vector<double> out;
    for (const std::string& item : splitList(*v)) out.push_back(noteHz(item));
    return out;
}

// Call this after the recipe has fetched its parameters, since earlier every key would still count
// as unread. A has() check alone does not mark a key.
std::vector<std::string> Params::unread() const {
    std::vector<std::string> keys;
    for (const auto& [key, value] : m_values) {
        if (!m_read.count(key)) keys.push_back(key);
    }
    return keys;
}

std::vector<SoundRow> readTable(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::vector<SoundRow> rows;
    std::set<std::string> files;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // A '#' starts a comment anywhere in the line, so no value can contain one. Blank and
        // comment-only lines are skipped below but still counted, which keeps reported line
        // numbers true.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        SoundRow row;
        row.line = number;
        if (!(words >> row.file)) continue;
        const std::string where = path.string() + ":" + std::to_string(number) + ": ";
        if (!(words >> row.recipe)) throw std::runtime_error(where + "row without a recipe");
        // File names must be unique, because rows are rendered in parallel and two of them would
        // write the same target.
        if (!files.insert(row.file).second)
            throw std::runtime_error(where + "repeated file " + row.file);
        std::string word;
        while (words >> word) {
            const auto eq = word.find('=');
            if (eq == std::string::npos || eq == 0) {
                throw std::runtime_error(where + "expected key=value, got \"" + word + "\"");
            }
            // Splits at the first '=', so "a=b=c" stores "b=c" under "a". A key repeated in one
            // row keeps its last value.
            row.params.set(word.substr(0, eq), word.substr(eq + 1));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::uint64_t stableHash(const std::string& text) {
    std::uint64_t h = 1469598103934665603ull;
    // Reading bytes as unsigned char keeps those above 0x7f from sign-extending into the hash. The
    // multiplication wraps modulo 2^64, which is well defined for unsigned types.
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace soundgen
