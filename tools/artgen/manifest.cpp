/*
 * Turns the tab-separated manifest into checked rows and gives recipes typed access to their
 * parameters. readManifest() splits each line into cells, checks the file name and sizes, and
 * stores the key=value cells through addParam(). The getters go through find(), which marks the
 * parameter as used, so checkAllUsed() can name a leftover key once the recipe has finished.
 * Faults are thrown as RowError: a bad row ends the reading with its path and line in front, while
 * the getters throw the bare message.
 */
#include "manifest.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace artgen {

namespace {

std::vector<std::string> splitOn(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(text);
    while (std::getline(in, cell, sep)) out.push_back(cell);
    // getline gives no cell after a final separator, so it is added here: "a,b," yields "a", "b"
    // and an empty cell. An empty text yields no cells.
    if (!text.empty() && text.back() == sep) out.emplace_back();
    return out;
}

std::string unescape(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            char n = v[++i];
            // Any other character stands for itself, so a doubled backslash gives one. Tabs and
            // line breaks need an escape, because raw ones split cells and lines before this runs.
            out += n == 'n' ? '\n' : n == 't' ? '\t' : n;
        } else {
            out += v[i];
        }
    }
    return out;
}

int parseSize(const std::string& cell, const std::string& what) {
    char* end = nullptr;
    long v = std::strtol(cell.c_str(), &end, 10);
    // Trailing characters leave `end` short of the terminator, so "12px" fails, and strtol's
    // clamped result for an overflow falls outside the range.
    if (cell.empty() || *end != '\0' || v < 1 || v > 4096)
        throw RowError("bad " + what + " \"" + cell + "\" (whole number 1 to 4096)");
    return static_cast<int>(v);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Rgb Rgb::hex(const std::string& text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#')
        throw RowError("bad colour \"" + text + "\"");
    double ch[4] = {0, 0, 0, 255};
    // Seven characters give three passes and nine give four; without the fourth, alpha keeps its
    // 255. For "#ff3b3b" green is 3 * 16 + 11 = 59, returned as about 0.23.
    for (size_t i = 0; 1 + 2 * i < text.size(); ++i) {
        int hi = hexDigit(text[1 + 2 * i]), lo = hexDigit(text[2 + 2 * i]);
        if (hi < 0 || lo < 0) throw RowError("bad colour \"" + text + "\"");
        ch[i] = hi * 16 + lo;
    }
    return {ch[0] / 255, ch[1] / 255, ch[2] / 255, ch[3] / 255};
}

Rgb Rgb::lighter(double f) const {
    return {r + (1 - r) * f, g + (1 - g) * f, b + (1 - b) * f, a};
}

Rgb Rgb::darker(double f) const {
    return {r * (1 - f), g * (1 - f), b * (1 - f), a};
}

Rgb mix(const Rgb& a, const Rgb& b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

void Row::addParam(std::string key, std::string value) {
    if (find(key)) throw RowError("parameter \"" + key + "\" given twice");
    m_params.push_back({std::move(key), std::move(value)});
}

// Asking through has() counts as a read as well. The pointer is good until the next addParam(),
// which may move the vector's storage.
const std::string* Row::find(const std::string& key) const {
    for (const Param& p : m_params) {
        if (p.key == key) {
            p.used = true;
            return &p.value;
        }
    }
    return nullptr;
}

bool Row::has(const std::string& key) const {
    return find(key) != nullptr;
}

std::string Row::text(const std::string& key) const {
    const std::string* v = find(key);
    if (!v) throw RowError("missing parameter \"" + key + "\"");
    return *v;
}

std::string Row::text(const std::string& key, const std::string& fallback) const {
    const std::string* v = find(key);
    return v ? *v : fallback;
}

double Row::number(const std::string& key) const {
    std::string v = text(key);
    char* end = nullptr;
    double d = std::strtod(v.c_str(), &end);
    if (v.empty() || *end != '\0') throw RowError("parameter \"" + key + "\" is not a number");
    return d;
}

double Row::number(const std::string& key, double fallback) const {
    // The fallback covers only an absent key; a value that is present but malformed still throws.
    return has(key) ? number(key) : fallback;
}

Rgb Row::color(const std::string& key) const {
    return Rgb::hex(text(key));
}

Rgb Row::color(const std::string& key, const Rgb& fallback) const {
    return has(key) ? color(key) : fallback;
}

std::vector<Rgb> Row::colors(const std::string& key) const {
    std::vector<Rgb> out;
    for (const std::string& c : splitOn(text(key), ',')) out.push_back(Rgb::hex(c));
    if (out.empty()) throw RowError("parameter \"" + key + "\" holds no colour");
    return out;
}

void Row::checkAllUsed() const {
    for (const Param& p : m_params)
        if (!p.used) throw RowError("unknown parameter \"" + p.key + "\" for this recipe");
}

std::vector<Row> readManifest(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw RowError(path + ": cannot open");
    std::vector<Row> rows;
    std::set<std::string> names;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::string where = path + ":" + std::to_string(lineNo) + ": ";
        try {
            std::vector<std::string> cells = splitOn(line, '\t');
            // Empty cells are dropped, so several tabs may line up columns, and an empty value has
            // to be written as "key=".
            cells.erase(std::remove(cells.begin(), cells.end(), std::string()), cells.end());
            if (cells.size() < 4) throw RowError("needs file, width, height and recipe");
            Row row;
            row.file = cells[0];
            row.line = lineNo;
            // Five characters is one plus ".png". A leading slash would make the joined path
            // ignore the output directory, and ".." could climb out of it.
            if (row.file.size() < 5 || row.file.substr(row.file.size() - 4) != ".png" ||
                row.file.find("..") != std::string::npos || row.file[0] == '/')
                throw RowError("bad file name \"" + row.file + "\"");
            row.width = parseSize(cells[1], "width");
            row.height = parseSize(cells[2], "height");
            row.recipe = cells[3];
            for (size_t i = 4; i < cells.size(); ++i) {
                // Splitting at the first equals sign lets the value contain more of them.
                size_t eq = cells[i].find('=');
                if (eq == std::string::npos || eq == 0)
                    throw RowError("cell \"" + cells[i] + "\" is not key=value");
                row.addParam(cells[i].substr(0, eq), unescape(cells[i].substr(eq + 1)));
            }
            // Unique names also keep parallel workers from sharing a target file.
            if (!names.insert(row.file).second) throw RowError("listed twice");
            rows.push_back(std::move(row));
        } catch (const RowError& e) {
            throw RowError(where + e.what());
        }
    }
    return rows;
}

}  // namespace artgen
