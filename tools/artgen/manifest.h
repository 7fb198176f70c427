#pragma once
// The image manifest: one row per image the game can ask for, read from a tab-separated file.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace artgen {

/// A fault in one row; the message names the parameter or the value that is wrong.
struct RowError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Rgb {
    double r = 0, g = 0, b = 0, a = 1;
    /// "#rrggbb" or "#rrggbbaa"; throws RowError on anything else.
    static Rgb hex(const std::string& text);
    Rgb lighter(double f) const;  // towards white by f (0..1)
    Rgb darker(double f) const;   // towards black by f (0..1)
    Rgb withAlpha(double alpha) const { return {r, g, b, alpha}; }
};
Rgb mix(const Rgb& a, const Rgb& b, double t);

/// One manifest row. Parameters are key=value cells after the recipe; every one must be read
/// by the recipe, so a misspelt key fails instead of being ignored.
class Row {
public:
    std::string file;  // path below the assets directory, e.g. "theme_1/gfx_mask.png"
    int line = 0;      // line in the manifest, for messages
    int width = 0, height = 0;
    std::string recipe;

    void addParam(std::string key, std::string value);

    bool has(const std::string& key) const;
    std::string text(const std::string& key) const;  // required
    std::string text(const std::string& key, const std::string& fallback) const;
    double number(const std::string& key) const;
    double number(const std::string& key, double fallback) const;
    Rgb color(const std::string& key) const;
    Rgb color(const std::string& key, const Rgb& fallback) const;
    std::vector<Rgb> colors(const std::string& key) const;  // comma-separated
    /// Throws RowError naming the first parameter no recipe code asked for.
    void checkAllUsed() const;

private:
    const std::string* find(const std::string& key) const;
    struct Param {
        std::string key, value;
        mutable bool used = false;
    };
    std::vector<Param> m_params;
};

/// Reads the manifest. Faults in the file's form (missing cells, bad sizes, duplicate names)
/// throw RowError with "file:line: " in front.
std::vector<Row> readManifest(const std::string& path);

}  // namespace artgen
