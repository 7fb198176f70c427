// Whistles, crowds and the chicken: sounds made by breath and voices.
#include "recipes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace soundgen {

namespace {

using FK = FilterKind;

// Centre frequencies in Hz for the three band-passes of a cheering voice; `cheer` blends two of
// these field by field.
struct Vowel {
    double f1, f2, f3;
};

// Formants of shouted vowels: "ah", "eh", "oh", "ee" (the start of a "yeah"), "oo" (a "woo").
constexpr std::array<Vowel, 5> kVowels = {{
    {800, 1200, 2500},
    {520, 1750, 2450},
    {540, 900, 2400},
    {330, 2200, 2900},
    {320, 870, 2240},
}};

double sum(const std::vector<double>& v) {
    return std::accumulate(v.begin(), v.end(), 0.0);
}

}  // namespace

Buffer whistle(const Params& p, Rng& rng) {
    const std::vector<double> blasts = p.nums("blasts", {0.4});
    const double gap = p.num("gap", 0.12);
    const double low = p.num("low", 2750), high = p.num("high", 3150);
    const double trill = p.num("trill", 28);
    const double breathLevel = p.num("breath", 0.25);
    // Needs at least one blast, since size() - 1 is unsigned. The default gives 0.43 s: 0.4 s of
    // tone plus 0.03 s that covers the 0.004 s lead-in and rounding.
    Buffer out(samplesFor(sum(blasts) + gap * (blasts.size() - 1) + 0.03), 0.0f);
    double at = 0.004;
    for (double len : blasts) {
        Osc tone, overtone;
        Biquad breath(FK::BandPass, 0.5 * (low + high), 4.0), hiss(FK::HighPass, 6000, 0.7);
        // Counted in cycles and summed sample by sample, so the phase stays continuous while the
        // trill rate sways by 10%: 28 a second moves between 25.2 and 30.8.
        double trillPhase = rng.uniform();
        const double wobble = rng.range(0.8, 1.6);
        const std::size_t first = static_cast<std::size_t>(samplesFor(at));
        const int n = samplesFor(len);
        for (int i = 0; i < n && first + i < out.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            // The pea spins: the pitch flips between two tones and the air chokes on the low one.
            trillPhase += trill * (1.0 + 0.1 * std::sin(2 * kPi * wobble * t)) / kRate;
            // tanh flattens the sine, so the pitch rests near each end and flips quickly between
            // them: w peaks at about 0.987 either way, which gives roughly 2753 and 3147 Hz before
            // the scoop.
            const double w = std::tanh(2.5 * std::sin(2 * kPi * trillPhase));
            const double scoop = 1.0 - 0.06 * std::exp(-t / 0.02);
            const double f = (low + (high - low) * (0.5 + 0.5 * w)) * scoop;
            const double am = 0.65 + 0.35 * (0.5 + 0.5 * w);
            const float noise = static_cast<float>(rng.bipolar());
            const double v =
                am * (tone.next(Wave::Sine, f) + 0.12 * overtone.next(Wave::Sine, 2 * f)) +
                breathLevel * breath.process(noise) + 0.04 * hiss.process(noise);
            out[first + i] += static_cast<float>(swell(t, len, 0.025, 0.05) * v);
        }
        at += len + gap;
    }
    return out;
}

Buffer clap(const Params& p, Rng& rng) {
    const int people = std::max(1, static_cast<int>(p.num("people", 1)));
    const double dur = p.num("dur", 1.2);
    const double rate = p.num("rate", 4.2);
    const double room = p.num("room", 0.15);
    // One person claps at a steady tempo and full loudness with no swell; in a crowd each has a
    // tempo, start, end and loudness of their own. The lone case skips those draws.
    const bool alone = people == 1;
    Buffer out(samplesFor(dur), 0.0f);
    for (int who = 0; who < people; ++who) {
        const double tempo = rate * (alone ? 1.0 : rng.range(0.85, 1.2));
        const double start = alone ? 0.01 : rng.range(0.005, 0.3);
        const double stop = alone ? dur - 0.1 : dur - rng.range(0.05, 0.6);
        const double loud = alone ? 1.0 : rng.range(0.35, 1.0);
        // Drawn once a person, so all their claps share a tone; only the cupped air shifts, by at
        // most 10%.
        const double hz = rng.range(900, 2300), q = rng.range(0.9, 1.8);
        // Each gap varies by 7% around 1 / tempo: at 4.2 claps a second, 0.221 to 0.255 s.
        for (double t = start; t < stop; t += rng.range(0.93, 1.07) / tempo) {
            const double crowd = alone ? 1.0 : 0.4 + 0.6 * swell(t, dur, 0.4 * dur, 0.5 * dur);
            const double a = loud * crowd * rng.range(0.75, 1.0);
            // A clap is two bursts a few milliseconds apart: the palms, then the cupped air.
            const double palmsTau = rng.range(0.003, 0.007);
            addBurst(out, rng, t, 0.0003, palmsTau, Biquad(FK::BandPass, hz * 1.3, q), 0.5 * a);
            const double airAt = t + rng.range(0.0015, 0.004);
            const double airTau = rng.range(0.006, 0.012);
            const double airHz = hz * rng.range(0.9, 1.1);
            addBurst(out, rng, airAt, 0.0003, airTau, Biquad(FK::BandPass, airHz, q), a);
        }
    }
    if (room > 0.0) addRoom(out, room, std::min(1.0, 0.3 + 0.02 * people), 0.45);
    return out;
}

Buffer cheer(const Params& p, Rng& rng) {
    const int voices = std::max(1, static_cast<int>(p.num("voices", 6)));
    const double dur = p.num("dur", 1.5);
    const double roar = p.num("roar", 0.3);
    const double room = p.num("room", 0.2);
    Buffer out(samplesFor(dur), 0.0f);
    for (int v = 0; v < voices; ++v) {
        const bool high = rng.uniform() < 0.45;
        const double base = high ? rng.range(290, 480) : rng.range(150, 260);  // shouting pitches
        const double start = rng.range(0.0, 0.3 * dur);
        // The inner loop writes out[first + i] without a bounds check, so this cap is what keeps a
        // voice inside the buffer. A start at 0.45 s of 1.5 s allows at most 1.03 s; the 0.02 s
        // covers rounding.
        const double len = std::min(dur - start - 0.02, rng.range(0.45, 0.95) * dur);
        const Vowel a = kVowels[rng.below(5)], b = kVowels[rng.below(5)];
        const double rise = rng.range(2, 6), vibRate = rng.range(4.5, 7),
                     vibDepth = rng.range(0.2, 0.6);
        const double loud = rng.range(0.5, 1.0);
        Osc osc;
        Biquad f1, f2, f3;
        double drift = 0.0;
        const std::size_t first = static_cast<std::size_t>(samplesFor(start));
        const int n = samplesFor(len);
        for (int i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / kRate, u = t / len;
            // The first sample comes through here, which tunes the filters before any sound
            // passes. The vowel moves from `a` to `b` over the first half of the shout and then
            // stays.
            if (i % 64 == 0) {
                const double m = std::min(1.0, 2.0 * u);
                const Vowel now{a.f1 + (b.f1 - a.f1) * m, a.f2 + (b.f2 - a.f2) * m,
                                a.f3 + (b.f3 - a.f3) * m};
                // Dividing the centre by a fixed number lets the Q grow with pitch and keeps the
                // bandwidth at 90 Hz, or 120 and 160 Hz for the other two: 800 / 90 is a Q of
                // about 8.9.
                f1.set(FK::BandPass, now.f1, now.f1 / 90);
                f2.set(FK::BandPass, now.f2, now.f2 / 120);
                f3.set(FK::BandPass, now.f3, now.f3 / 160);
                // A leaky random walk: the 0.98 pulls it back, so the pitch wanders a little
                // without leaving the shout's curve.
                drift = 0.98 * drift + 0.05 * rng.bipolar();
            }
            // Up as the shout opens, down as the breath runs out.
            double semis = u < 0.3 ? rise * u / 0.3 : rise * (1.0 - 1.4 * (u - 0.3) / 0.7);
            semis += vibDepth * std::sin(2 * kPi * vibRate * t) + drift;
            const float src = osc.next(Wave::Saw, base * std::exp2(semis / 12.0)) +
                              0.15f * static_cast<float>(rng.bipolar());
            const double y = f1.process(src) + 0.8 * f2.process(src) + 0.45 * f3.process(src);
            out[first + i] += static_cast<float>(loud * swell(t, len, 0.08, 0.3) * y);
        }
    }
    // The sum grows with the number of voices; bringing it to a peak of 1 first makes `roar` a
    // level relative to the voices, however many there are.
    normalize(out, 1.0);
    if (roar > 0.0) {
        // Far voices blur into a roar that swells and sways.
        Biquad low(FK::BandPass, 550, 0.8), mid(FK::BandPass, 1300, 1.4);
        OnePole top1, top2, sway;
        top1.set(3000);
        top2.set(3000);
        sway.set(6.0);
        double target = 1.0, nextTurn = 0.0;
        addLayer(out,
                 layer(dur,
                       [&](double t) {
                           // `nextTurn` starts at 0, so the first sample draws a target. The
                           // target jumps from one value to the next; `sway`, a one-pole set to 6
                           // Hz, rounds the jumps into slow swells.
                           if (t >= nextTurn) {
                               target = rng.range(0.6, 1.4);
                               nextTurn = t + rng.range(0.12, 0.25);
                           }
                           const float n = static_cast<float>(rng.bipolar());
                           const double band =
                               top2.process(top1.process(low.process(n) + 0.7f * mid.process(n)));
                           return swell(t, dur, 0.25 * dur, 0.45 * dur) *
                                  sway.process(static_cast<float>(target)) * band;
                       }),
                 roar);
    }
    if (room > 0.0) addRoom(out, room, 0.6, 0.4);
    return out;
}

Buffer cluck(const Params& p, Rng& rng) {
    const std::vector<double> clucks = p.nums("clucks", {0.07, 0.07, 0.16});
    const double gap = p.num("gap", 0.08);
    const double pitch = p.hz("pitch", 520);
    Buffer out(samplesFor(sum(clucks) + gap * (clucks.size() - 1) + 0.03), 0.0f);
    double at = 0.004;
    for (double len : clucks) {
        const bool drawn = len > 0.12;  // the long "bawk" that rises and falls
        const double base = pitch * rng.range(0.95, 1.08);
        Osc osc;
        Biquad f1(FK::BandPass, rng.range(850, 1050), 5),
            f2(FK::BandPass, rng.range(1800, 2100), 6), f3(FK::BandPass, 3100, 5);
        const std::size_t first = static_cast<std::size_t>(samplesFor(at));
        const int n = samplesFor(len);
        // The gaps can be stretched by 1.2, so the last cluck may reach beyond the planned length,
        // by default up to 0.496 s of 0.49 s; the second test stops the writing at the end of the
        // buffer.
        for (int i = 0; i < n && first + i < out.size(); ++i) {
            const double t = static_cast<double>(i) / kRate, u = t / len;
            // A drawn cluck climbs 7 semitones by 35% of its length, then falls to 3 below its
            // base. A short one drops straight from 3 above to 3 below.
            const double semis = drawn
                                     ? (u < 0.35 ? 7.0 * u / 0.35 : 7.0 - 10.0 * (u - 0.35) / 0.65)
                                     : 3.0 - 6.0 * u;
            // A 75 Hz tremolo between 0.55 and 1.0 that roughens the voice.
            const double rasp = 1.0 - 0.45 * (0.5 + 0.5 * std::sin(2 * kPi * 75 * t));
            const float src = static_cast<float>(
                rasp * osc.next(Wave::Pulse, base * std::exp2(semis / 12.0), 0.3) +
                0.25 * rng.bipolar());
            const double y = f1.process(src) + 0.7 * f2.process(src) + 0.3 * f3.process(src);
            out[first + i] += static_cast<float>(swell(t, len, 0.005, len * 0.6) * y);
        }
        at += len + gap * rng.range(0.8, 1.2);
    }
    return out;
}

}  // namespace soundgen
