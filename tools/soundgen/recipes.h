#pragma once
// The recipes: each turns the parameters of a table row into samples.
#include "dsp.h"
#include "table.h"

#include <filesystem>

namespace soundgen {

/// Renders one row of the table: dispatches on its recipe, then levels, trims and fades an
/// effect, or renders a music loop from the score the row names (relative to `tableDir`).
/// Throws std::runtime_error on an unknown recipe, a bad or an unused parameter.
Buffer renderRow(const SoundRow& row, const std::filesystem::path& tableDir);

using RecipeFn = Buffer (*)(const Params& p, Rng& rng);

// Impacts and noises (recipes_hits.cpp).
Buffer click(const Params& p, Rng& rng);
Buffer kick(const Params& p, Rng& rng);
Buffer thud(const Params& p, Rng& rng);
Buffer impact(const Params& p, Rng& rng);
Buffer punch(const Params& p, Rng& rng);
Buffer net(const Params& p, Rng& rng);
Buffer explosion(const Params& p, Rng& rng);
Buffer lighter(const Params& p, Rng& rng);
Buffer whoosh(const Params& p, Rng& rng);
Buffer tear(const Params& p, Rng& rng);

// Whistles, crowds and the chicken (recipes_voices.cpp).
Buffer whistle(const Params& p, Rng& rng);
Buffer clap(const Params& p, Rng& rng);
Buffer cheer(const Params& p, Rng& rng);
Buffer cluck(const Params& p, Rng& rng);

// Jingles and blips (recipes_tones.cpp).
Buffer coins(const Params& p, Rng& rng);
Buffer notes(const Params& p, Rng& rng);
Buffer buzz(const Params& p, Rng& rng);
Buffer slide(const Params& p, Rng& rng);

/// Builds `seconds` of samples from a function of time.
template <class F> Buffer layer(double seconds, F f) {
    Buffer b(static_cast<std::size_t>(samplesFor(seconds)));
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<float>(f(static_cast<double>(i) / kRate));
    return b;
}

/// A sine whose pitch falls from `from` to `to` with time constant `sweepTau`, decaying with `tau`.
Buffer thump(double seconds, double from, double to, double sweepTau, double tau);

/// Noise through `filter`, shaped by `env(t)`.
template <class Env> Buffer filteredNoise(double seconds, Rng& rng, Biquad filter, Env env) {
    return layer(seconds, [&](double t) {
        return env(t) * filter.process(static_cast<float>(rng.bipolar()));
    });
}

/// Adds `src` scaled so that its own peak becomes `level`: layers are balanced by their peaks.
void addLayer(Buffer& dst, Buffer src, double level, double at = 0.0);

/// Adds a filtered noise burst that rises over `attack` and decays with `tau`.
void addBurst(Buffer& dst, Rng& rng, double at, double attack, double tau, Biquad filter,
              double gain);

}  // namespace soundgen
