/*
 * Parses a score from a text file into chords, lead bars, step patterns and the settings of voices
 * and mix. readScore takes the first word of each line as its kind and hands the rest to small
 * parsers, which throw plain errors; the loop turns these into errors with path and line. Checks
 * that need the whole score wait until the last line is read. Patterns are collected on the way
 * and spread over the bars only then, because the number of bars comes from the finished score.
 */
#include "score.h"

#include "dsp.h"

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace soundgen {

namespace {

const std::set<std::string> kPatternNames = {"bass", "arp", "stab", "kick", "snare", "hat", "tom"};

// Turns bars and ranges counted from 1 into indices from 0: "1,3-5" gives 0, 2, 3, 4. Whether they
// exist is checked once the chords are known.
std::vector<int> barsIn(const std::string& text) {
    std::vector<int> bars;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const auto dash = item.find('-');
        const int a = std::stoi(item.substr(0, dash));
        const int b = dash == std::string::npos ? a : std::stoi(item.substr(dash + 1));
        for (int i = a; i <= b; ++i) bars.push_back(i - 1);
    }
    return bars;
}

// "C5:4" is a pitch held for 4 steps; the name "r" is a rest, stored as 0 Hz.
LeadNote leadNote(const std::string& token) {
    const auto colon = token.find(':');
    if (colon == std::string::npos)
        throw std::runtime_error("expected note:steps, got \"" + token + "\"");
    const std::string name = token.substr(0, colon);
    LeadNote n;
    n.steps = std::stoi(token.substr(colon + 1));
    n.hz = name == "r" ? 0.0 : noteHz(name);
    return n;
}

// A fault already placed at its line.
struct ScoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct PatternLine {
    std::string name;
    std::vector<int> bars;  // empty: every bar
    std::string pattern;
    int line = 0;
};

}  // namespace

// Reads letter, accidental and quality in turn: "Bbm7" is B (11), one down to 10, with the
// intervals of "m7". What follows the root has to match a quality exactly, and nothing there means
// major.
Chord chordNamed(const std::string& name) {
    if (name.empty()) throw std::runtime_error("empty chord");
    static const std::string kLetters = "CDEFGAB";
    static const int kRoots[] = {0, 2, 4, 5, 7, 9, 11};
    const auto letter = kLetters.find(name[0]);
    if (letter == std::string::npos) throw std::runtime_error("bad chord \"" + name + "\"");
    Chord c;
    c.root = kRoots[letter];
    std::size_t i = 1;
    if (i < name.size() && (name[i] == '#' || name[i] == 'b')) c.root += name[i++] == '#' ? 1 : -1;
    // Wraps around the octave: "Cb" gives -1, which becomes 11.
    c.root = (c.root + 12) % 12;
    static const std::map<std::string, std::vector<int>> kQualities = {
        {"", {0, 4, 7}},       {"m", {0, 3, 7}},        {"7", {0, 4, 7, 10}},
        {"m7", {0, 3, 7, 10}}, {"maj7", {0, 4, 7, 11}}, {"sus4", {0, 5, 7}},
        {"sus2", {0, 2, 7}},   {"6", {0, 4, 7, 9}},     {"add9", {0, 4, 7, 14}},
    };
    const auto q = kQualities.find(name.substr(i));
    if (q == kQualities.end()) throw std::runtime_error("bad chord \"" + name + "\"");
    c.intervals = q->second;
    return c;
}

Score readScore(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read score " + path.string());
    Score s;
    std::vector<PatternLine> patterns;
    std::string text;
    int number = 0;
    auto fail = [&](const std::string& why) {
        throw ScoreError(path.string() + ":" + std::to_string(number) + ": " + why);
    };
    while (std::getline(in, text)) {
        ++number;
        if (const auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
        std::istringstream words(text);
        std::string key;
        if (!(words >> key)) continue;
        try {
            std::string w;
            if (key == "tempo") {
                words >> s.tempo;
            } else if (key == "steps") {
                words >> s.steps;
            } else if (key == "chords") {
                while (words >> w) {
                    if (w != "|") s.chords.push_back(chordNamed(w));
                }
            } else if (key == "lead" || key == "lead2") {
                auto& bars = s.leads[key];
                bool open = false;
                while (words >> w) {
                    if (w == "|") {
                        open = false;
                        continue;
                    }
                    // A bar is added only with its first note, so leading, trailing or doubled
                    // signs make no empty bars; a silent bar needs a rest over all its steps. Each
                    // line starts a new bar.
                    if (!open) bars.emplace_back();
                    open = true;
                    bars.back().push_back(leadNote(w));
                }
            } else if (kPatternNames.count(key)) {
                PatternLine pl{key, {}, "", number};
                words >> w;
                if (!w.empty() && w[0] == '@') {
                    pl.bars = barsIn(w.substr(1));
                    words >> w;
                }
                pl.pattern = w;
                // Compared with the steps known so far, so a `steps` line has to come before the
                // patterns it applies to.
                if (static_cast<int>(pl.pattern.size()) != s.steps)
                    fail("a pattern needs one sign a step");
                patterns.push_back(pl);
            } else if (key == "voice" || key == "mix") {
                Params params;
                std::string name;
                if (key == "voice") words >> name;
                while (words >> w) {
                    const auto eq = w.find('=');
                    if (eq == std::string::npos) fail("expected key=value, got \"" + w + "\"");
                    params.set(w.substr(0, eq), w.substr(eq + 1));
                }
                if (key == "voice")
                    s.voices[name] = params;
                else
                    s.mix = params;
            } else {
                fail("unknown line \"" + key + "\"");
            }
        } catch (const ScoreError&) {
            // Already carries path and line; the handler below would add them a second time.
            throw;
        } catch (const std::exception& e) {
            fail(e.what());
        }
    }
    if (s.chords.empty()) throw std::runtime_error(path.string() + ": no chords");
    if (s.tempo <= 0.0 || s.steps <= 0)
        throw std::runtime_error(path.string() + ": bad tempo or steps");
    for (const auto& [name, bars] : s.leads) {
        if (static_cast<int>(bars.size()) > s.bars())
            throw std::runtime_error(path.string() + ": " + name + " longer than the chords");
        for (std::size_t b = 0; b < bars.size(); ++b) {
            int total = 0;
            for (const LeadNote& n : bars[b]) total += n.steps;
            if (total != s.steps) {
                throw std::runtime_error(path.string() + ": " + name + " bar " +
                                         std::to_string(b + 1) + " has " + std::to_string(total) +
                                         " steps");
            }
        }
    }
    // Runs in file order, so a later line replaces an earlier one bar by bar: a plain line
    // followed by one with @3 changes only bar 3. Bars that no line names keep an empty pattern.
    for (const PatternLine& pl : patterns) {
        auto& perBar = s.patterns[pl.name];
        perBar.resize(s.bars());
        if (pl.bars.empty()) {
            for (auto& p : perBar) p = pl.pattern;
        }
        for (int b : pl.bars) {
            if (b < 0 || b >= s.bars()) {
                // After the reading loop `number` stands at the last line; `fail` sees it by
                // reference, so it is set back to the pattern's own line.
                number = pl.line;
                fail("bar " + std::to_string(b + 1) + " outside the chords");
            }
            perBar[b] = pl.pattern;
        }
    }
    return s;
}

}  // namespace soundgen
