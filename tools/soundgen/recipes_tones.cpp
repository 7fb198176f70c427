// Jingles and blips: coins, arpeggios, the buzzer and pitch slides.
#include "recipes.h"
#include "tone.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace soundgen {

Buffer coins(const Params& p, Rng& rng) {
    const int count = std::max(1, static_cast<int>(p.num("count", 1)));
    const double first = p.hz("first", 987.77);
    const double rise = p.num("rise", 0.0);  // semitones from one coin to the next
    const double jump = p.num("jump", 5.0);  // semitones from the blip to its ring
    const double step = p.num("step", 0.08);
    const double jitter = p.num("jitter", 0.0);
    const double split = p.num("split", 0.05);
    const double ring = p.num("ring", 0.2);
    const double metal = p.num("metal", 0.5);
    // Five times `ring` leaves the decay room to fade out: 0.2 s gives 1.0 s. Slow rings are cut
    // at 1.5 s.
    const double ringLen = std::min(1.5, ring * 5.0);
    Buffer out(samplesFor(step * (count - 1) + split + ringLen + 0.02), 0.0f);
    for (int c = 0; c < count; ++c) {
        // The random numbers are drawn even when `jitter` is 0 and multiplies them away, so each
        // coin uses up two draws whatever the row says.
        const double f = first * std::exp2(rise * c / 12.0) * (1.0 + 0.01 * jitter * rng.bipolar());
        const double at = std::max(0.003, 0.003 + c * step + jitter * step * rng.bipolar());
        const double gain = 1.0 - 0.5 * c / std::max(1, count);
        const double f2 = f * std::exp2(jump / 12.0);
        Osc blip, body, bell;
        Buffer one = layer(split + ringLen, [&](double t) {
            if (t < split)
                return 0.7 * swell(t, split, 0.002, 0.004) * blip.next(Wave::Pulse, f, 0.5);
            const double u = t - split;
            const double env = hit(u, 0.001, ring);
            // A bell an inharmonic ratio above gives the shine of metal.
            return env * (0.8 * body.next(Wave::Pulse, f2, 0.25) +
                          metal * bell.next(Wave::Fm, 2.0 * f2, 0.5, 1.414, 2.5 * env));
        });
        mixInto(out, one, samplesFor(at), static_cast<float>(gain));
    }
    return out;
}

Buffer notes(const Params& p, Rng&) {
    const std::vector<double> pitches = p.pitches("notes", {880.0});
    const double step = p.num("step", 0.1);
    const double hold = p.num("hold", step * 0.9);
    const double lastHold = p.num("lasthold", hold);
    const std::vector<double> chord = p.pitches("final", {});  // sounds with the last note
    const double bell = p.num("bell", 0.0);
    const double echo = p.num("echo", 0.0), feedback = p.num("feedback", 0.35);
    const ToneDef def = toneFrom(p, ToneDef{});
    // The shine copies the row's tone and swaps in an FM bell with no sustain, so it fades by
    // itself even under a long gate; it is played an octave above each note.
    ToneDef shine = def;
    shine.wave = Wave::Fm;
    shine.fmRatio = 3.5;
    shine.fmIndex = 2.0;
    shine.sustain = 0.0;
    shine.decay = 0.25;
    shine.level = bell;
    Buffer out;
    for (std::size_t i = 0; i < pitches.size(); ++i) {
        const bool last = i + 1 == pitches.size();
        const std::size_t at = static_cast<std::size_t>(samplesFor(0.003 + i * step));
        const double gate = last ? lastHold : hold;
        addTone(out, at, gate, pitches[i], def);
        if (bell > 0.0) addTone(out, at, gate, 2.0 * pitches[i], shine);
        if (last) {
            ToneDef under = def;
            under.level *= 0.6;
            for (double f : chord) addTone(out, at, gate, f, under);
        }
    }
    if (echo > 0.0) {
        const std::size_t d = static_cast<std::size_t>(samplesFor(echo));
        // Makes room for six repeats; at the default feedback the sixth is down to 0.35^6, about
        // 0.002.
        out.resize(out.size() + 6 * d, 0.0f);
        // Runs upwards in place, so out[i - d] already holds its own echo and the repeats feed on:
        // 0.35, 0.1225, 0.043 and so on. A `feedback` of 1 or more would keep the echoes from
        // fading.
        for (std::size_t i = d; i < out.size(); ++i)
            out[i] += static_cast<float>(feedback) * out[i - d];
    }
    return out;
}

Buffer buzz(const Params& p, Rng& rng) {
    const double f = p.hz("hz", 98);
    const int pulses = std::max(1, static_cast<int>(p.num("pulses", 2)));
    const double len = p.num("len", 0.16), gap = p.num("gap", 0.06);
    const double drive = p.num("drive", 2.5);
    const double cutoff = p.num("lowpass", 2000);
    Buffer out;
    for (int k = 0; k < pulses; ++k) {
        Osc a, b, sub;
        OnePole lp1, lp2;
        lp1.set(cutoff);
        lp2.set(cutoff);
        // The second saw is 1.6% to 2.4% sharp, which at 98 Hz beats about twice a second.
        const double detune = 1.0 + 0.02 * rng.range(0.8, 1.2);
        Buffer one = layer(len, [&](double t) {
            const double raw = a.next(Wave::Saw, f) + b.next(Wave::Saw, f * detune) +
                               0.5 * sub.next(Wave::Pulse, f / 2);
            // At the default drive of 2.5 the factor is 1.0. tanh flattens the peaks and adds
            // harmonics, which is why the low-pass comes after it.
            const double v = std::tanh(drive * 0.4 * raw);
            return swell(t, len, 0.006, 0.03) * lp2.process(lp1.process(static_cast<float>(v)));
        });
        mixInto(out, one, samplesFor(0.003 + k * (len + gap)));
    }
    return out;
}

Buffer slide(const Params& p, Rng&) {
    const std::vector<double> points = p.pitches("points", {523.25, 1046.5});
    std::vector<double> times = p.nums("times", {0.3});
    // One time for each step between points: a short list repeats its last value and a long one is
    // cut, so three points with a single 0.3 get 0.3 twice. There must be at least one point, or
    // size() - 1 wraps around.
    times.resize(points.size() - 1, times.empty() ? 0.3 : times.back());
    const double hold = p.num("hold", 0.05);
    const Wave wave = waveNamed(p.text("wave", "triangle"));
    const double vibrato = p.num("vibrato", 0.3), rate = p.num("rate", 7.0);
    const double bright = p.num("bright", 0.0);  // an octave above, for a whistling edge
    const double total = std::accumulate(times.begin(), times.end(), 0.0) + hold;
    Osc osc, top;
    return layer(total, [&](double t) {
        // Starts as the pitch of the last point, which stays in force during the hold, when the
        // loop finds no segment.
        double semis = 12.0 * std::log2(points.back() / points.front());
        double start = 0.0;
        for (std::size_t k = 0; k < times.size(); ++k) {
            // A segment of zero length never passes this test, so the division by times[k] is not
            // reached with zero.
            if (t < start + times[k]) {
                const double u = (t - start) / times[k];
                // Smoothstep over semitones, slow at both ends: halfway from 523.25 to 1046.5 Hz
                // it is 6 semitones up, about 740 Hz.
                const double s = u * u * (3.0 - 2.0 * u);
                const double a = 12.0 * std::log2(points[k] / points.front());
                const double b = 12.0 * std::log2(points[k + 1] / points.front());
                semis = a + (b - a) * s;
                break;
            }
            start += times[k];
        }
        semis += vibrato * std::sin(2 * kPi * rate * t);
        const double f = points.front() * std::exp2(semis / 12.0);
        return swell(t, total, 0.01, 0.06) *
               (osc.next(wave, f) + bright * top.next(Wave::Sine, 2 * f));
    });
}

}  // namespace soundgen
