// Impacts and noises: the ball, the goal, the boots, fire and wind.
#include "recipes.h"

#include <algorithm>
#include <cmath>

namespace soundgen {

namespace {

using FK = FilterKind;

// Rattle of many tiny noise grains whose density falls off with `decay`.
void addGrains(Buffer& dst, Rng& rng, double from, double until, double perSecond, double decay,
               double hz, double gain) {
    // The wait for the next grain is drawn from an exponential distribution with a mean of
    // 1/density, taken at the grain before: at 500 a second, about 2 ms.
    double t = from;
    for (;;) {
        const double density = perSecond * std::exp(-(t - from) / decay);
        // Below one grain a second the rattle counts as over, which ends the loop even when
        // `until` lies far off. At 150 a second with a decay of 0.25 s that takes 0.25 * ln(150),
        // about 1.25 s.
        if (density < 1.0) break;
        t += -std::log(1.0 - rng.uniform()) / density;
        if (t >= until) break;
        // Each draw has its own statement because C++ leaves the evaluation order of function
        // arguments open; drawn inside the call, the same generator state could give different
        // grains.
        const double tau = rng.range(0.0008, 0.003);
        const double pitch = hz * rng.range(0.7, 1.4);
        const double loud = gain * rng.range(0.3, 1.0);
        addBurst(dst, rng, t, 0.0003, tau, Biquad(FK::BandPass, pitch, 1.2), loud);
    }
}

}  // namespace

Buffer click(const Params& p, Rng& rng) {
    const double dur = p.num("dur", 0.08);
    const double hz = p.num("hz", 3200);
    const double second = p.num("second", 0.018);  // the switch snapping back
    Buffer out(samplesFor(dur), 0.0f);
    for (double at : {0.002, 0.002 + second}) {
        // The time itself tells the two clicks apart: a `second` above 0.008 s puts the later one
        // past 0.01 s. By default it lands at 0.02 s with gain 0.45 and 3200 * 1.25 = 4000 Hz.
        const double k = at > 0.01 ? 0.45 : 1.0;
        const double f = at > 0.01 ? hz * 1.25 : hz;
        addBurst(out, rng, at, 0.0002, 0.0018, Biquad(FK::BandPass, f, 1.8), k);
        Buffer knock = layer(0.03, [&](double t) {
            return hit(t, 0.0003, 0.005) * std::sin(2 * kPi * f * 0.55 * t);
        });
        mixInto(out, knock, samplesFor(at), static_cast<float>(0.35 * k));
    }
    return out;
}

// The noise layers share `rng`, so their order decides which random numbers each one gets: moving
// or removing one changes the noise in those after it. The same holds for the recipes below.
Buffer kick(const Params& p, Rng& rng) {
    // Maps strength 1 to 3 onto 0 to 1 and clamps the rest. Strength 2 gives k = 0.5: the thump
    // starts at 210 Hz, and the slap is centred on 2400 Hz at level 0.675.
    const double k = std::clamp((p.num("strength", 2) - 1.0) / 2.0, 0.0, 1.0);
    const double dur = p.num("dur", 0.35);
    Buffer out(samplesFor(dur), 0.0f);
    addLayer(out, thump(dur, 170 + 80 * k, 55, 0.022, 0.05 + 0.03 * k), 1.0);
    addLayer(out,
             filteredNoise(0.08, rng, Biquad(FK::BandPass, 1500 + 1800 * k, 0.9),
                           [&](double t) { return hit(t, 0.0004, 0.009 + 0.005 * k); }),
             0.45 + 0.45 * k);
    addLayer(out,
             filteredNoise(0.02, rng, Biquad(FK::HighPass, 3500 + 3500 * k, 0.7),
                           [&](double t) { return hit(t, 0.0002, 0.0022); }),
             0.2 + 0.5 * k);
    // The ball flying off: a short rush of air that grows with the strength.
    Biquad air(FK::BandPass, 900, 1.1);
    addLayer(out,
             layer(0.3,
                   [&](double t) {
                       // Retuned on each sample, so the 900 Hz set above never sounds: the centre
                       // glides from 1100 Hz down to 650 Hz at 0.3 s.
                       air.set(FK::BandPass, 1100 - 1500 * t, 1.1);
                       return swell(t, 0.3, 0.04, 0.24) *
                              air.process(static_cast<float>(rng.bipolar()));
                   }),
             0.06 + 0.14 * k, 0.015);
    return out;
}

Buffer thud(const Params& p, Rng& rng) {
    const double dur = p.num("dur", 0.3);
    const double tau = p.num("tau", 0.06);
    Buffer out(samplesFor(dur), 0.0f);
    addLayer(out, thump(dur, p.hz("from", 120), p.hz("to", 50), 0.03, tau), 1.0);
    addLayer(out,
             filteredNoise(dur, rng, Biquad(FK::LowPass, p.num("cutoff", 900), 0.7),
                           [&](double t) { return hit(t, 0.001, tau * 0.5); }),
             p.num("body", 0.6));
    addLayer(out,
             filteredNoise(dur, rng, Biquad(FK::HighPass, 3500, 0.7),
                           [&](double t) { return hit(t, 0.002, 0.045); }),
             p.num("rustle", 0.15));
    const double crunch = p.num("crunch", 0.0);  // grass blades giving way under a boot
    // These grains go straight into `out`, so `crunch` caps the gain of a single grain and is not
    // the peak of a whole layer, as `body` and `rustle` are.
    if (crunch > 0.0) addGrains(out, rng, 0.0, 0.2, 900, 0.05, 3800, crunch);
    return out;
}

Buffer impact(const Params& p, Rng& rng) {
    const double dur = p.num("dur", 0.4);
    const std::vector<double> modes = p.pitches("modes", {820, 1340, 2210});
    const double ring = p.num("ring", 0.03);
    const double detune = p.num("detune", 0.0);
    Buffer out(samplesFor(dur), 0.0f);
    Buffer body(out.size(), 0.0f);
    for (std::size_t m = 0; m < modes.size(); ++m) {
        const double f = modes[m];
        // A mode's place in the list, not its pitch, makes it weaker and shorter. With the default
        // ring of 0.03 s the third (m = 2) decays with 0.03 / 1.7, about 0.018 s, at gain 1 / 2.2,
        // about 0.45.
        const double tau = ring / (1.0 + 0.35 * m);
        const double gain = 1.0 / (1.0 + 0.6 * m);
        const double ph = rng.uniform();
        for (std::size_t i = 0; i < body.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            double v = std::sin(2 * kPi * (f * t + ph));
            // A pair of slightly detuned partials beats like a struck tube.
            if (detune > 0.0) v += 0.6 * std::sin(2 * kPi * f * (1.0 + detune) * t);
            body[i] += static_cast<float>(gain * hit(t, 0.0004, tau) * v);
        }
    }
    addLayer(out, body, p.num("tone", 0.8));
    addLayer(out, thump(0.2, 140, 60, 0.015, 0.03), p.num("thump", 0.6));
    addLayer(out,
             filteredNoise(0.03, rng, Biquad(FK::HighPass, 2500, 0.7),
                           [&](double t) { return hit(t, 0.0002, 0.003); }),
             p.num("click", 0.6));
    return out;
}

Buffer punch(const Params& p, Rng& rng) {
    const double dur = p.num("dur", 0.3);
    const double tau = p.num("tau", 0.06);
    Buffer out(samplesFor(dur), 0.0f);
    addLayer(out, thump(dur, p.hz("from", 160), p.hz("to", 55), 0.02, tau), 1.0);
    addLayer(out,
             filteredNoise(0.1, rng, Biquad(FK::BandPass, p.num("slaphz", 1500), 1.0),
                           [&](double t) { return hit(t, 0.0004, 0.012); }),
             p.num("slap", 0.7));
    addLayer(out,
             filteredNoise(dur, rng, Biquad(FK::LowPass, 700, 0.8),
                           [&](double t) { return hit(t, 0.001, tau * 0.6); }),
             p.num("crunch", 0.4));
    const double bonk = p.num("bonk", 0.0);  // the hollow ring of a head
    if (bonk > 0.0) {
        // Read only when the ring sounds. renderRow refuses unused parameters, so a row that sets
        // `bonkhz` or `bonktau` needs a positive `bonk` too.
        const double f = p.hz("bonkhz", 420);
        const double bt = p.num("bonktau", 0.06);
        addLayer(out,
                 layer(dur,
                       [&](double t) {
                           return hit(t, 0.0008, bt) * (std::sin(2 * kPi * f * t) +
                                                        0.4 * std::sin(2 * kPi * 2.31 * f * t));
                       }),
                 bonk);
    }
    return out;
}

Buffer net(const Params& p, Rng& rng) {
    const double dur = p.num("dur", 0.7);
    const double hz = p.num("hz", 3000);
    const double attack = p.num("attack", 0.03);
    Buffer out(samplesFor(dur), 0.0f);
    Biquad swish(FK::BandPass, hz, 0.8);
    addLayer(out,
             layer(dur,
                   [&](double t) {
                       // `layer` calls this in time order, once a sample, so the filter can carry
                       // its state along. The centre moves in short steps from 1.3 to 0.7 times
                       // `hz`: by default from 3900 Hz down to 2100 Hz.
                       if (static_cast<int>(t * kRate) % 32 == 0)
                           swish.set(FK::BandPass, hz * (1.3 - 0.6 * t / dur), 0.8);
                       return hit(t, attack, dur * 0.25) *
                              swish.process(static_cast<float>(rng.bipolar()));
                   }),
             p.num("swish", 1.0));
    Buffer rattle(out.size(), 0.0f);
    // The grains get a buffer of their own so that addLayer can balance them as a whole; the gain
    // of 1.0 doesn't set the final level.
    addGrains(rattle, rng, attack * 0.5, dur, p.num("grains", 500), dur * 0.3, hz * 0.8, 1.0);
    addLayer(out, rattle, p.num("rattle", 0.6));
    addLayer(out, thump(0.25, 110, 60, 0.03, 0.05), p.num("thud", 0.3), attack * 0.5);
    return out;
}

Buffer explosion(const Params& p, Rng& rng) {
    const double dur = p.num("dur", 1.4);
    Buffer out(samplesFor(dur), 0.0f);
    OnePole lp1, lp2;
    addLayer(out,
             layer(dur,
                   [&](double t) {
                       // The cutoff falls from 8300 Hz to about 3240 Hz at 0.09 s and settles near
                       // 300 Hz, which turns the crack into a dull roar. The first sample takes
                       // this branch, so both poles have a cutoff before any noise passes through
                       // them.
                       if (static_cast<int>(t * kRate) % 16 == 0) {
                           const double cut = 300 + 8000 * std::exp(-t / 0.09);
                           lp1.set(cut);
                           lp2.set(cut);
                       }
                       return hit(t, 0.002, 0.22) *
                              lp2.process(lp1.process(static_cast<float>(rng.bipolar())));
                   }),
             p.num("burst", 1.0));
    // Brown noise, low-passed: the rumble that rolls on after the blast.
    double brown = 0.0;
    Biquad low(FK::LowPass, 140, 0.9);
    addLayer(out,
             layer(dur,
                   [&](double t) {
                       // Each step keeps 0.997 of the sum, so the random walk leaks back towards
                       // zero. Its raw size doesn't matter, as addLayer scales the filtered result
                       // by its peak.
                       brown = 0.997 * brown + 0.05 * rng.bipolar();
                       return hit(t, 0.01, 0.45) * low.process(static_cast<float>(brown));
                   }),
             p.num("rumble", 1.1));
    addLayer(out, thump(dur, 75, 28, 0.08, 0.18), p.num("thump", 0.9));
    Buffer crackle(out.size(), 0.0f);
    addGrains(crackle, rng, 0.03, dur * 0.7, 150, 0.25, 2500, 1.0);
    addLayer(out, crackle, p.num("crackle", 0.35));
    return out;
}

// Hiss and flame start at `strike` and last `dur - strike`, so they end with the buffer; `dur` has
// to be greater than `strike`.
Buffer lighter(const Params& p, Rng& rng) {
    const double dur = p.num("dur", 1.0);
    const double strike = p.num("strike", 0.03);
    Buffer out(samplesFor(dur), 0.0f);
    // The wheel rasps over the flint, then snaps.
    Buffer rasp(out.size(), 0.0f);
    addGrains(rasp, rng, 0.004, strike, 1500, 1.0, 4500, 1.0);
    addLayer(out, rasp, 0.35);
    addBurst(out, rng, strike, 0.0002, 0.002, Biquad(FK::HighPass, 3000, 0.7), 1.0);
    Buffer sparks(out.size(), 0.0f);
    addGrains(sparks, rng, strike, strike + 0.08, 250, 0.04, 6000, 1.0);
    addLayer(out, sparks, 0.4);
    Biquad hiss(FK::BandPass, 5500, 0.6);
    addLayer(out,
             layer(dur - strike,
                   [&](double t) {
                       return swell(t, dur - strike, 0.12, 0.35) *
                              hiss.process(static_cast<float>(rng.bipolar()));
                   }),
             p.num("hiss", 0.3), strike);
    Biquad flame(FK::LowPass, 450, 0.8);
    addLayer(out,
             layer(dur - strike,
                   [&](double t) {
                       return hit(t - 0.04, 0.05, 0.28) *
                              flame.process(static_cast<float>(rng.bipolar()));
                   }),
             p.num("flame", 0.55), strike);
    return out;
}

Buffer whoosh(const Params& p, Rng& rng) {
    const double dur = p.num("dur", 0.5);
    const double from = p.num("from", 500), top = p.num("top", 2000), to = p.num("to", 700);
    // Held between 0.05 and 0.95 of the duration so that the rise and the fall both have a length;
    // each is a divisor below.
    const double at = std::clamp(p.num("at", 0.4), 0.05, 0.95) * dur;
    const double q = p.num("q", 1.4);
    Biquad bp(FK::BandPass, from, q), air(FK::BandPass, 2 * from, q);
    return layer(dur, [&](double t) {
        if (static_cast<int>(t * kRate) % 32 == 0) {
            const double u = t < at ? t / at : (t - at) / (dur - at);
            // Glides by ratio, not by difference, so equal times give equal musical intervals:
            // halfway from 500 to 2000 Hz it is at 1000 Hz, not 1250. All three pitches must be
            // above zero.
            const double f = t < at ? from * std::pow(top / from, u) : top * std::pow(to / top, u);
            bp.set(FK::BandPass, f, q);
            air.set(FK::BandPass, 2.2 * f, q * 1.5);
        }
        const double env = swell(t, dur, at, dur - at);
        const float n = static_cast<float>(rng.bipolar());
        return env * env * (bp.process(n) + 0.35 * air.process(n));
    });
}

Buffer tear(const Params& p, Rng& rng) {
    const double dur = p.num("dur", 0.55);
    const double hz = p.num("hz", 2800);
    Buffer out(samplesFor(dur), 0.0f);
    // Fibres part one after another: a rattle that speeds up, over a band of noise.
    Buffer fibres(out.size(), 0.0f);
    const double from = p.num("from", 180), to = p.num("to", 650);
    double t = 0.01;
    while (t < dur - 0.02) {
        // Fibres a second, growing linearly with time. At t = 0.01 the defaults give about 189, so
        // the next fibre follows 2.1 to 8.5 ms later. `from` and `to` must be positive, or `t`
        // would not advance.
        const double rate = from + (to - from) * t / dur;
        t += rng.range(0.4, 1.6) / rate;
        const double tau = rng.range(0.001, 0.004);
        const double pitch = hz * rng.range(0.6, 1.6);
        const double loud = rng.range(0.2, 1.0) * swell(t, dur, 0.06, 0.1);
        addBurst(fibres, rng, t, 0.0002, tau, Biquad(FK::BandPass, pitch, 1.0), loud);
    }
    addLayer(out, fibres, 1.0);
    Biquad band(FK::BandPass, hz * 0.6, 0.7);
    addLayer(out,
             layer(dur,
                   [&](double u) {
                       return swell(u, dur, 0.05, 0.12) *
                              band.process(static_cast<float>(rng.bipolar()));
                   }),
             p.num("band", 0.3));
    return out;
}

}  // namespace soundgen
