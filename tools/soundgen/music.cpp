/*
 * Turns a score into one loop of samples. Each pitched voice is drawn into a bus of its own, gets
 * its echo and is folded into m_loop; the drums follow dry, then the optional low-pass and the
 * levelling act on the sum. Voice settings start from built-in defaults, which the score may
 * override. Noise is drawn hit by hit from the shared generator, so changing the order of the
 * drums changes their sound for a given seed.
 */
#include "music.h"

#include "recipes.h"
#include "score.h"
#include "tone.h"

#include <cmath>
#include <stdexcept>

namespace soundgen {

namespace {

using FK = FilterKind;

struct VoiceDef {
    ToneDef tone;
    int octave = 4;
    double gate = 0.85;  ///< share of its steps that a note sounds
    double echo = 0.0;   ///< delay in steps; 0 leaves the voice dry
    // feedback scales each repeat against the one before it; wet scales the whole echo against the
    // dry sound.
    double feedback = 0.3, wet = 0.3;
};

// Starting values only: voiceOf() lays the score's parameters over them. A name without a branch
// keeps the plain defaults of both structs.
VoiceDef defaultVoice(const std::string& name) {
    VoiceDef v;
    ToneDef& t = v.tone;
    if (name == "lead") {
        t.duty = 0.25;
        t.decay = 0.12;
        t.sustain = 0.6;
        t.release = 0.08;
        t.vibrato = 0.2;
        t.vibratoDelay = 0.15;
        t.level = 0.5;
        v.gate = 0.9;
        v.echo = 3;
    } else if (name == "lead2") {
        t.wave = Wave::Triangle;
        t.level = 0.35;
        v.gate = 0.9;
    } else if (name == "bass") {
        t.attack = 0.003;
        t.decay = 0.1;
        t.sustain = 0.5;
        t.release = 0.03;
        t.lowpass = 700;
        t.lowpassSweep = 1500;
        t.level = 0.6;
        v.octave = 2;
    } else if (name == "arp") {
        t.duty = 0.125;
        t.attack = 0.002;
        t.decay = 0.05;
        t.sustain = 0.3;
        t.release = 0.02;
        t.level = 0.18;
        v.gate = 0.7;
    } else if (name == "stab") {
        t.duty = 0.35;
        t.attack = 0.002;
        t.decay = 0.06;
        t.sustain = 0.4;
        t.release = 0.03;
        t.level = 0.2;
        v.gate = 0.6;
    }
    return v;
}

VoiceDef voiceOf(const Score& s, const std::string& name) {
    VoiceDef v = defaultVoice(name);
    const auto it = s.voices.find(name);
    if (it == s.voices.end()) return v;
    const Params& p = it->second;
    v.tone = toneFrom(p, v.tone);
    v.octave = static_cast<int>(p.num("octave", v.octave));
    v.gate = p.num("gate", v.gate);
    v.echo = p.num("echo", v.echo);
    v.feedback = p.num("feedback", v.feedback);
    v.wet = p.num("wet", v.wet);
    // Has to follow all the reads above, since a parameter counts as unread until it is asked for.
    // A misspelt name thus stops the render instead of being ignored.
    if (const auto unread = p.unread(); !unread.empty()) {
        throw std::runtime_error("voice " + name + " has no parameter \"" + unread.front() + "\"");
    }
    return v;
}

double midiHz(int midi) {
    return 440.0 * std::exp2((midi - 69) / 12.0);
}

// Semitones above the root for a bass degree: 1 3 5 7 8, and 2 4 6 as passing notes.
int degree(const Chord& c, char d) {
    // The third, fifth and seventh follow the chord, which needs at least three intervals; the
    // other degrees are fixed distances.
    switch (d) {
    case '1':
        return 0;
    case '2':
        return 2;
    case '3':
        return c.intervals[1];
    case '4':
        return 5;
    case '5':
        return c.intervals[2];
    case '6':
        return 9;
    case '7':
        // A fourth interval of an octave or more is an added note, not a seventh, so 10 is used:
        // {0, 4, 7, 11} gives 11, {0, 4, 7, 14} gives 10.
        return c.intervals.size() > 3 && c.intervals[3] < 12 ? c.intervals[3] : 10;
    case '8':
        return 12;
    default:
        throw std::runtime_error(std::string("bad bass degree '") + d + "'");
    }
}

// In the pitched patterns '.' prolongs the note before it and '-' ends it; for drums both are
// silent.
bool isTrigger(char c) {
    return c != '.' && c != '-';
}

class Renderer {
public:
    // A bar lasts four beats however many steps it has: tempo 120 with 16 steps gives 480 steps a
    // minute, 0.125 s each. The score and the generator are held by reference and must outlive the
    // renderer.
    Renderer(const Score& s, Rng& rng)
        : m_s(s), m_rng(rng), m_stepSeconds(60.0 / (s.tempo * s.steps / 4.0)),
          m_loop(static_cast<std::size_t>(samplesFor(s.bars() * s.steps * m_stepSeconds)), 0.0f) {}

    Buffer render(double peak) {
        // Read before drums() runs, because drums() rejects mix entries that nobody has read yet.
        const double lowpass = m_s.mix.num("lowpass", 0.0);
        for (const char* name : {"lead", "lead2"}) fold(withEcho(lead(name), voiceOf(m_s, name)));
        for (const char* name : {"bass", "arp", "stab"})
            fold(withEcho(pattern(name), voiceOf(m_s, name)));
        fold(drums());
        if (lowpass > 0.0) circularLowpass(lowpass);
        // Scaling to 1 first makes the saturation equally strong however many voices are summed;
        // the second scaling then sets the requested peak.
        normalize(m_loop, 1.0);
        softClip(m_loop, 1.2);
        normalize(m_loop, peak);
        return m_loop;
    }

private:
    std::size_t at(int bar, int step) const {
        // Counts from the start of the loop so that rounding never adds up. With steps of 5512.5
        // samples, step 2 falls on 11025, where two rounded steps would give 11026.
        return static_cast<std::size_t>(samplesFor((bar * m_s.steps + step) * m_stepSeconds));
    }

    // What sounds past the end of the loop comes round again at its start.
    void fold(const Buffer& bus) {
        for (std::size_t i = 0; i < bus.size(); ++i) m_loop[i % m_loop.size()] += bus[i];
    }

    // Takes the fizz off the pulse waves. The first pass only settles the filter, so the second
    // filters the loop as if it had been playing for ever, and the seam stays seamless.
    void circularLowpass(double hz) {
        // Two stages in a row double the slope. They live outside the pass loop because the second
        // pass needs the state left by the first.
        OnePole a, b;
        a.set(hz);
        b.set(hz);
        for (int pass = 0; pass < 2; ++pass) {
            for (float& s : m_loop) {
                const float y = b.process(a.process(s));
                if (pass == 1) s = y;
            }
        }
    }

    Buffer withEcho(Buffer dry, const VoiceDef& v) const {
        if (v.echo <= 0.0 || dry.empty()) return dry;
        const std::size_t d = static_cast<std::size_t>(samplesFor(v.echo * m_stepSeconds));
        // Counts the repeats until the echo has faded to 1e-4: a feedback of 0.3 needs 8. The
        // lower bound of 0.01 keeps the logarithm finite, and the feedback must stay below 1.
        const int repeats =
            static_cast<int>(std::ceil(std::log(1e-4) / std::log(std::max(v.feedback, 0.01))));
        dry.resize(dry.size() + d * repeats, 0.0f);
        Buffer echo(dry.size(), 0.0f);
        // The echo feeds on itself in its own buffer, while dry stays untouched until the mix
        // below. With feedback and wet both 0.3 the repeats come at 0.3, 0.09 and so on.
        for (std::size_t i = d; i < dry.size(); ++i) {
            echo[i] = dry[i - d] + static_cast<float>(v.feedback) * echo[i - d];
        }
        for (std::size_t i = 0; i < dry.size(); ++i) dry[i] += static_cast<float>(v.wet) * echo[i];
        return dry;
    }

    Buffer lead(const std::string& name) const {
        Buffer bus;
        const auto it = m_s.leads.find(name);
        if (it == m_s.leads.end()) return bus;
        const VoiceDef v = voiceOf(m_s, name);
        for (std::size_t b = 0; b < it->second.size(); ++b) {
            int step = 0;
            for (const LeadNote& n : it->second[b]) {
                // A rest has no frequency and adds no tone, but its steps still count below. The
                // gate shortens only the sound: 4 steps at 0.9 ring for 3.6, and the next note
                // stays on the grid.
                if (n.hz > 0.0)
                    addTone(bus, at(static_cast<int>(b), step), n.steps * m_stepSeconds * v.gate,
                            n.hz, v.tone);
                step += n.steps;
            }
        }
        return bus;
    }

    Buffer pattern(const std::string& name) const {
        Buffer bus;
        const auto it = m_s.patterns.find(name);
        if (it == m_s.patterns.end()) return bus;
        const VoiceDef v = voiceOf(m_s, name);
        for (int b = 0; b < m_s.bars(); ++b) {
            const std::string& p = it->second[b];
            const Chord& chord = m_s.chords[b];
            // Octave 2 with root 9 gives MIDI note 45, which is 110 Hz.
            const int base = 12 * (v.octave + 1) + chord.root;
            for (int s = 0; s < static_cast<int>(p.size()); ++s) {
                if (!isTrigger(p[s])) continue;
                int len = 1;
                while (s + len < static_cast<int>(p.size()) && p[s + len] == '.') ++len;
                const double gate = len * m_stepSeconds * v.gate;
                std::vector<int> semis;
                if (name == "bass") {
                    semis.push_back(degree(chord, p[s]));
                } else if (name == "arp") {
                    // Digits count chord notes from 0 and carry on an octave higher past the last
                    // one: with three intervals, '4' is the second note plus 12.
                    const int k = p[s] - '0';
                    const int n = static_cast<int>(chord.intervals.size());
                    semis.push_back(chord.intervals[k % n] + 12 * (k / n));
                } else {
                    semis = chord.intervals;
                }
                // Keeps the power of a chord near that of a single note: four notes sound at half
                // level each.
                const double share = 1.0 / std::sqrt(static_cast<double>(semis.size()));
                ToneDef tone = v.tone;
                tone.level *= share;
                for (int st : semis) addTone(bus, at(b, s), gate, midiHz(base + st), tone);
            }
        }
        return bus;
    }

    // Noise is drawn afresh for each hit, so repeated hits differ slightly. The method is const,
    // yet it advances the caller's generator through the reference.
    Buffer drumHit(const std::string& name, bool accent) const {
        Buffer hitBuf;
        if (name == "kick") {
            hitBuf = thump(0.3, 160, 48, 0.025, 0.08);
            addLayer(hitBuf,
                     filteredNoise(0.01, m_rng, Biquad(FK::HighPass, 3000, 0.7),
                                   [](double t) { return hit(t, 0.0002, 0.0015); }),
                     0.25);
        } else if (name == "snare") {
            hitBuf = filteredNoise(0.25, m_rng, Biquad(FK::BandPass, 1800, 0.6),
                                   [](double t) { return hit(t, 0.0008, 0.06); });
            // Brings the noise to a known peak, so that 0.6 for the body is a true ratio between
            // the two.
            normalize(hitBuf, 1.0);
            addLayer(hitBuf, thump(0.1, 240, 180, 0.02, 0.035), 0.6);
        } else if (name == "hat") {
            // An accent lets the hat ring longer instead of louder, which is why the scaling at
            // the end leaves it out.
            const double tau = accent ? 0.08 : 0.016;
            hitBuf = filteredNoise(tau * 6, m_rng, Biquad(FK::HighPass, 7000, 0.7),
                                   [tau](double t) { return hit(t, 0.0004, tau); });
        } else {
            hitBuf = thump(0.35, 220, 130, 0.05, 0.12);
        }
        normalize(hitBuf, accent && name != "hat" ? 1.0 : 0.8);
        return hitBuf;
    }

    Buffer drums() const {
        Buffer bus;
        for (const char* name : {"kick", "snare", "hat", "tom"}) {
            const auto it = m_s.patterns.find(name);
            if (it == m_s.patterns.end()) continue;
            const double level = m_s.mix.num(name, 0.5);
            for (int b = 0; b < m_s.bars(); ++b) {
                const std::string& p = it->second[b];
                for (int s = 0; s < static_cast<int>(p.size()); ++s) {
                    if (!isTrigger(p[s])) continue;
                    mixInto(bus, drumHit(name, p[s] == 'X'), static_cast<int>(at(b, s)),
                            static_cast<float>(level));
                }
            }
        }
        // Checked after the loop has read the levels. A level for a drum that has no pattern is
        // never read, so it is reported too.
        if (const auto unread = m_s.mix.unread(); !unread.empty()) {
            throw std::runtime_error("mix has no drum \"" + unread.front() + "\"");
        }
        return bus;
    }

    const Score& m_s;
    Rng& m_rng;
    // Must stay declared before m_loop, whose length is computed from it during construction.
    double m_stepSeconds;
    Buffer m_loop;
};

}  // namespace

Buffer renderMusic(const std::filesystem::path& score, Rng& rng, double peak) {
    const Score s = readScore(score);
    // Adds the score's path to errors raised while rendering; those from readScore() pass through
    // as they are.
    try {
        return Renderer(s, rng).render(peak);
    } catch (const std::exception& e) {
        throw std::runtime_error(score.string() + ": " + e.what());
    }
}

}  // namespace soundgen
