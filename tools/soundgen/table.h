#pragma once
// The sound table: one row per file, naming a recipe and its parameters.
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace soundgen {

/// The key=value parameters of one row. Every key a row gives must be read by its recipe, so a
/// misspelt key fails the build instead of being ignored.
class Params {
public:
    void set(const std::string& key, const std::string& value) { m_values[key] = value; }
    bool has(const std::string& key) const { return m_values.count(key) != 0; }

    double num(const std::string& key, double fallback) const;
    /// A pitch given as a note name ("e5", "bb4") or in Hz.
    double hz(const std::string& key, double fallback) const;
    std::string text(const std::string& key, const std::string& fallback) const;
    /// Comma-separated numbers.
    std::vector<double> nums(const std::string& key, std::vector<double> fallback) const;
    /// Comma-separated pitches (note names or Hz).
    std::vector<double> pitches(const std::string& key, std::vector<double> fallback) const;

    std::vector<std::string> unread() const;

private:
    const std::string* find(const std::string& key) const;

    std::map<std::string, std::string> m_values;
    mutable std::set<std::string> m_read;
};

struct SoundRow {
    std::string file;    ///< relative to the assets directory, e.g. "sounds/medal.ogg"
    std::string recipe;  ///< the name the interpreter dispatches on
    Params params;
    int line = 0;
};

/// Reads the table; throws std::runtime_error naming the line of the first bad row.
std::vector<SoundRow> readTable(const std::filesystem::path& path);

/// Stable 64-bit hash (FNV-1a), the default seed of a row.
std::uint64_t stableHash(const std::string& text);

}  // namespace soundgen
