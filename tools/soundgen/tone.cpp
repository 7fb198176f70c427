/*
 * Builds a tone description from a row's parameters and mixes single notes into a buffer. toneFrom
 * lays the given keys over a caller's defaults, using waveNamed for the wave. addTone then works
 * sample by sample: the envelope comes first, because it also drives FM depth and filter cut-off,
 * then pitch, oscillator, filter and level.
 */
#include "tone.h"

#include <cmath>
#include <stdexcept>

namespace soundgen {

Wave waveNamed(const std::string& name) {
    if (name == "sine") return Wave::Sine;
    if (name == "triangle") return Wave::Triangle;
    if (name == "pulse" || name == "square") return Wave::Pulse;
    if (name == "saw") return Wave::Saw;
    if (name == "fm" || name == "bell") return Wave::Fm;
    throw std::runtime_error("unknown wave \"" + name + "\"");
}

ToneDef toneFrom(const Params& p, ToneDef d) {
    // The has() test keeps the "" fallback from reaching waveNamed, which throws on unknown names.
    if (p.has("wave")) d.wave = waveNamed(p.text("wave", ""));
    d.duty = p.num("duty", d.duty);
    d.attack = p.num("attack", d.attack);
    d.decay = p.num("decay", d.decay);
    d.sustain = p.num("sustain", d.sustain);
    d.release = p.num("release", d.release);
    d.vibrato = p.num("vibrato", d.vibrato);
    d.vibratoRate = p.num("rate", d.vibratoRate);
    d.vibratoDelay = p.num("vdelay", d.vibratoDelay);
    d.fmRatio = p.num("fmratio", d.fmRatio);
    d.fmIndex = p.num("fmindex", d.fmIndex);
    d.lowpass = p.num("lowpass", d.lowpass);
    d.lowpassSweep = p.num("sweep", d.lowpassSweep);
    d.glide = p.num("glide", d.glide);
    d.glideTime = p.num("glidetime", d.glideTime);
    d.level = p.num("level", d.level);
    return d;
}

void addTone(Buffer& out, std::size_t start, double gate, double hz, const ToneDef& def) {
    const std::size_t n = static_cast<std::size_t>(samplesFor(gate + def.release));
    // Grows only when needed and fills with silence; existing samples stay, so notes can overlap
    // in any order.
    if (out.size() < start + n) out.resize(start + n, 0.0f);
    Osc osc;
    OnePole lp1, lp2;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double env = adsr(t, gate, def.attack, def.decay, def.sustain, def.release);
        double semis = 0.0;
        if (def.vibrato > 0.0 && t > def.vibratoDelay) {
            // Vibrato fades in over 0.1 s after its delay: with a delay of 0.12 it reaches full
            // depth at 0.22 s. The sine's time also counts from the delay, so the pitch leaves the
            // note without a jump.
            const double grow = std::min(1.0, (t - def.vibratoDelay) / 0.1);
            semis +=
                grow * def.vibrato * std::sin(2.0 * kPi * def.vibratoRate * (t - def.vibratoDelay));
        }
        // The offset shrinks linearly to zero. With glide 12 and glideTime 0.03 the note starts an
        // octave low and is 6 semitones low at 0.015 s. A glideTime of 0 fails the comparison, so
        // nothing is divided by it.
        if (def.glide != 0.0 && t < def.glideTime) semis -= def.glide * (1.0 - t / def.glideTime);
        const double f = hz * std::exp2(semis / 12.0);
        float v = osc.next(def.wave, f, def.duty, def.fmRatio, def.fmIndex * env);
        if (def.lowpass > 0.0) {
            // The cut-off follows the envelope in steps of 16 samples, sparing a recomputation per
            // sample. Index 0 qualifies, so both filters are set before their first use.
            if (i % 16 == 0) {
                lp1.set(def.lowpass + def.lowpassSweep * env);
                lp2.set(def.lowpass + def.lowpassSweep * env);
            }
            v = lp2.process(lp1.process(v));
        }
        out[start + i] += static_cast<float>(def.level * env * v);
    }
}

}  // namespace soundgen
