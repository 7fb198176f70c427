// The interpreter: one table row in, samples out.
#include "recipes.h"

#include "music.h"

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>

namespace soundgen {

namespace {

// Built on the first call and kept. "music" is not listed because renderRow() handles it itself:
// it needs the table's directory to find the score.
const std::map<std::string, RecipeFn>& recipes() {
    static const std::map<std::string, RecipeFn> kRecipes = {
        {"click", click},   {"kick", kick},   {"thud", thud},           {"impact", impact},
        {"punch", punch},   {"net", net},     {"explosion", explosion}, {"lighter", lighter},
        {"whoosh", whoosh}, {"tear", tear},   {"whistle", whistle},     {"clap", clap},
        {"cheer", cheer},   {"cluck", cluck}, {"coins", coins},         {"notes", notes},
        {"buzz", buzz},     {"slide", slide},
    };
    return kRecipes;
}

}  // namespace

Buffer thump(double seconds, double from, double to, double sweepTau, double tau) {
    double phase = 0.0;
    return layer(seconds, [&](double t) {
        const double f = to + (from - to) * std::exp(-t / sweepTau);
        // The phase is summed step by step because the pitch keeps moving; f * t would bend it
        // wrongly. A fall from 160 to 48 Hz has reached about 89 Hz after one sweepTau.
        phase += f / kRate;
        return hit(t, 0.0008, tau) * std::sin(2 * kPi * phase);
    });
}

void addLayer(Buffer& dst, Buffer src, double level, double at) {
    if (level <= 0.0) return;
    // src is a private copy, so `level` is the layer's true peak and the caller's buffer stays as
    // it was.
    normalize(src, level);
    mixInto(dst, src, samplesFor(at));
}

void addBurst(Buffer& dst, Rng& rng, double at, double attack, double tau, Biquad filter,
              double gain) {
    const int first = samplesFor(at);
    // After six time constants the decay is down to about 0.0025, so the cut is hardly heard.
    const int n = samplesFor(attack + 6.0 * tau);
    if (dst.size() < static_cast<std::size_t>(first + n)) dst.resize(first + n, 0.0f);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        dst[first + i] += static_cast<float>(gain * hit(t, attack, tau) *
                                             filter.process(static_cast<float>(rng.bipolar())));
    }
}

Buffer renderRow(const SoundRow& row, const std::filesystem::path& tableDir) {
    const Params& p = row.params;
    // Without a seed the file name decides, so a row sounds the same on each run and renaming it
    // changes its noise.
    Rng rng(p.has("seed") ? static_cast<std::uint64_t>(p.num("seed", 0)) : stableHash(row.file));
    Buffer out;
    if (row.recipe == "music") {
        out = renderMusic(tableDir / p.text("score", ""), rng, p.num("peak", 0.85));
    } else {
        const auto it = recipes().find(row.recipe);
        if (it == recipes().end())
            throw std::runtime_error("unknown recipe \"" + row.recipe + "\"");
        out = it->second(p, rng);
        // The order matters: an offset could hold the tail above the floor, the fade must land on
        // the trimmed end, and both alter the peak. Music skips these steps, as trimming or fading
        // would break its seam.
        removeDc(out);
        trimTail(out, p.num("floor", 0.0005), 0.01);
        applyEdges(out, p.num("fadein", 0.002), p.num("fadeout", 0.02));
        normalize(out, p.num("peak", 0.8));
    }
    if (const auto unread = p.unread(); !unread.empty()) {
        throw std::runtime_error("recipe " + row.recipe + " has no parameter \"" + unread.front() +
                                 "\"");
    }
    if (out.empty()) throw std::runtime_error("recipe " + row.recipe + " gave no samples");
    return out;
}

}  // namespace soundgen
