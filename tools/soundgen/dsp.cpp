/*
 * Does the sample arithmetic of the synthesiser, everything at kRate. Oscillators and filters
 * carry state from one call to the next and give one sample per call, so an object belongs to one
 * signal and must be run in time order. The envelopes are pure functions of time in seconds and
 * can be asked in any order. The remaining functions work in place on whole buffers, and some of
 * them change the length.
 */
#include "dsp.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <stdexcept>
#include <string>

namespace soundgen {

// Rounds to the nearest sample, so 0.01 s gives 441. Negative times give 0, which keeps the result
// usable as a buffer size.
int samplesFor(double seconds) {
    return std::max(0, static_cast<int>(std::lround(seconds * kRate)));
}

std::uint64_t Rng::next() {
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double Rng::uniform() {
    // The top 53 bits over 2^53 fit a double exactly, so the largest result is just under 1.
    // Rng::below(n) relies on that to stay under n.
    return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
}

void Biquad::set(FilterKind kind, double hz, double q) {
    // Keeps the cutoff between 10 Hz and 19845 Hz, below half the sample rate, so a sweep that
    // overshoots is pinned at the limit.
    hz = std::clamp(hz, 10.0, 0.45 * kRate);
    const double w0 = 2.0 * kPi * hz / kRate;
    const double cosw = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * std::max(q, 0.05));
    double b0 = 0, b1 = 0, b2 = 0;
    switch (kind) {
    case FilterKind::LowPass:
        b0 = (1.0 - cosw) / 2.0;
        b1 = 1.0 - cosw;
        b2 = b0;
        break;
    case FilterKind::HighPass:
        b0 = (1.0 + cosw) / 2.0;
        b1 = -(1.0 + cosw);
        b2 = b0;
        break;
    case FilterKind::BandPass:
        b0 = alpha;
        b1 = 0.0;
        b2 = -alpha;
        break;
    }
    // Dividing by a0 here spares process() the division. The delay state is left alone, so set()
    // may be called in the middle of a signal.
    const double a0 = 1.0 + alpha;
    m_b0 = b0 / a0;
    m_b1 = b1 / a0;
    m_b2 = b2 / a0;
    m_a1 = -2.0 * cosw / a0;
    m_a2 = (1.0 - alpha) / a0;
}

float Biquad::process(float x) {
    // Transposed direct form II keeps sweeping coefficients stable enough for our short sounds.
    const double y = m_b0 * x + m_z1;
    // m_z1 needs the previous m_z2, so it has to be updated first.
    m_z1 = m_b1 * x - m_a1 * y + m_z2;
    m_z2 = m_b2 * x - m_a2 * y;
    return static_cast<float>(y);
}

void OnePole::set(double hz) {
    hz = std::clamp(hz, 1.0, 0.45 * kRate);
    // m_a is the share of the distance to the input covered per sample, about 0.133 at 1000 Hz.
    // Until set() is called it is 1 and the input passes unchanged.
    m_a = 1.0 - std::exp(-2.0 * kPi * hz / kRate);
}

float OnePole::process(float x) {
    m_y += m_a * (x - m_y);
    return static_cast<float>(m_y);
}

namespace {

// Smooths the step of a naive waveform that jumps at phase 0.
double polyBlep(double t, double dt) {
    // Only the samples within one step dt of the jump are corrected: from -1 just after it back to
    // 0, and from 0 up to 1 just before it. With dt at 0 neither branch is taken, so nothing
    // divides by zero.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double wrap(double phase) {
    // floor rather than truncation brings negative phases back into the cycle: -0.25 becomes 0.75.
    return phase - std::floor(phase);
}

}  // namespace

float Osc::next(Wave wave, double hz, double duty, double fmRatio, double fmIndex) {
    const double dt = std::clamp(hz / kRate, 0.0, 0.49);
    const double t = m_phase;
    double v = 0.0;
    switch (wave) {
    case Wave::Sine:
        v = std::sin(2.0 * kPi * t);
        break;
    case Wave::Triangle: {
        // A band-limited square, integrated; the slight leak keeps glides from drifting.
        const double square =
            (t < 0.5 ? 1.0 : -1.0) + polyBlep(t, dt) - polyBlep(wrap(t + 0.5), dt);
        // Half a cycle lasts 0.5 / dt samples, each adding 4 * dt, so the sum climbs by 2, from -1
        // to 1, at any pitch.
        m_triangle = 0.9999 * m_triangle + 4.0 * dt * square;
        v = m_triangle;
        break;
    }
    case Wave::Pulse: {
        v = t < duty ? 1.0 : -1.0;
        v += polyBlep(t, dt);
        // The falling edge sits at phase `duty`, so the phase is shifted to make that edge land on
        // 0. At duty 0.25 the mean is -0.5, and after the next line the wave swings between 1.5
        // and -0.5.
        v -= polyBlep(wrap(t + 1.0 - duty), dt);
        v -= 2.0 * duty - 1.0;  // no offset whatever the duty
        break;
    }
    case Wave::Saw:
        v = 2.0 * t - 1.0 - polyBlep(t, dt);
        break;
    case Wave::Fm:
        // The modulator has its own phase: derived from m_phase, it would jump at each carrier
        // wrap whenever fmRatio is not a whole number.
        v = std::sin(2.0 * kPi * t + fmIndex * std::sin(2.0 * kPi * m_modPhase));
        m_modPhase = wrap(m_modPhase + dt * fmRatio);
        break;
    }
    m_phase = wrap(m_phase + dt);
    return static_cast<float>(v);
}

double adsr(double t, double gate, double attack, double decay, double sustain, double release) {
    if (t < 0.0) return 0.0;
    auto held = [&](double u) {
        if (u < attack) return u / attack;
        u -= attack;
        if (u < decay) return 1.0 - (1.0 - sustain) * (u / decay);
        return sustain;
    };
    if (t < gate) return held(t);
    // The release starts from the level reached at the gate, even in mid-attack: attack 0.1 with
    // gate 0.05 falls from 0.5. Stages of zero length are skipped before their division.
    const double r = t - gate;
    if (r >= release) return 0.0;
    return held(gate) * (1.0 - r / release);
}

double hit(double t, double attack, double tau) {
    if (t < 0.0) return 0.0;
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / tau);
}

double swell(double t, double length, double attack, double release) {
    if (t <= 0.0 || t >= length) return 0.0;
    double v = 1.0;
    if (t < attack) v = std::sin(0.5 * kPi * t / attack);
    const double left = length - t;
    if (left < release) v *= std::sin(0.5 * kPi * left / release);
    return v;
}

double noteHz(const std::string& text) {
    if (text.empty()) throw std::runtime_error("empty pitch");
    if (std::isdigit(static_cast<unsigned char>(text[0]))) return std::stod(text);
    static constexpr std::array<int, 7> kSemitones = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    if (letter < 'a' || letter > 'g') throw std::runtime_error("bad note \"" + text + "\"");
    int semitone = kSemitones[letter - 'a'];
    std::size_t i = 1;
    if (i < text.size() && (text[i] == '#' || text[i] == 'b') && i + 1 < text.size()) {
        semitone += text[i] == '#' ? 1 : -1;
        ++i;
    }
    if (i >= text.size()) throw std::runtime_error("note without octave \"" + text + "\"");
    const int octave = std::stoi(text.substr(i));
    // Octave 4 starts at MIDI note 60, so "a4" is 60 + 9 = 69, which gives 440 Hz.
    const int midi = 12 * (octave + 1) + semitone;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Grows dst with silence where needed, so a bus can start empty. A negative offset drops the whole
// source.
void mixInto(Buffer& dst, const Buffer& src, int offset, float gain) {
    if (offset < 0) return;
    const std::size_t need = static_cast<std::size_t>(offset) + src.size();
    if (dst.size() < need) dst.resize(need, 0.0f);
    for (std::size_t i = 0; i < src.size(); ++i) dst[offset + i] += gain * src[i];
}

void applyEdges(Buffer& buf, double fadeIn, double fadeOut) {
    const int n = static_cast<int>(buf.size());
    // At least one sample is faded even for a zero time, which makes the first and last samples
    // exactly 0.
    const int in = std::min(n, std::max(1, samplesFor(fadeIn)));
    const int out = std::min(n, std::max(1, samplesFor(fadeOut)));
    for (int i = 0; i < in; ++i) buf[i] *= static_cast<float>(0.5 - 0.5 * std::cos(kPi * i / in));
    for (int i = 0; i < out; ++i) {
        buf[n - 1 - i] *= static_cast<float>(0.5 - 0.5 * std::cos(kPi * i / out));
    }
}

void normalize(Buffer& buf, double peak) {
    float top = 0.0f;
    for (float s : buf) top = std::max(top, std::fabs(s));
    if (top <= 1e-9f) return;
    const float k = static_cast<float>(peak / top);
    for (float& s : buf) s *= k;
}

void removeDc(Buffer& buf) {
    // One-pole high-pass at about 20 Hz.
    const double r = 1.0 - 2.0 * kPi * 20.0 / kRate;
    double x1 = 0.0, y1 = 0.0;
    for (float& s : buf) {
        const double y = s - x1 + r * y1;
        // Stores the input before s is overwritten, because the next difference is taken between
        // inputs.
        x1 = s;
        y1 = y;
        s = static_cast<float>(y);
    }
}

void trimTail(Buffer& buf, double floor, double keep) {
    float top = 0.0f;
    for (float s : buf) top = std::max(top, std::fabs(s));
    const float limit = static_cast<float>(floor) * top;
    // Looks for the last loud sample, not the first quiet one, so pauses inside a sound survive.
    std::size_t last = 0;
    for (std::size_t i = 0; i < buf.size(); ++i) {
        if (std::fabs(buf[i]) > limit) last = i;
    }
    const std::size_t end = std::min(buf.size(), last + 1 + samplesFor(keep));
    buf.resize(end);
}

void softClip(Buffer& buf, double drive) {
    // Dividing by tanh(drive) maps 1 back to 1, while 0.5 at drive 1.2 rises to about 0.64. The
    // drive must not be 0.
    const double norm = std::tanh(drive);
    for (float& s : buf) s = static_cast<float>(std::tanh(drive * s) / norm);
}

namespace {

class Comb {
public:
    Comb(int length, double feedback, double damping)
        : m_line(length, 0.0f), m_feedback(feedback), m_damping(damping) {}
    float process(float x) {
        // Reading before writing the same slot makes the delay exactly the length of the line.
        const float y = m_line[m_pos];
        m_store = static_cast<float>(y * (1.0 - m_damping) + m_store * m_damping);
        m_line[m_pos] = static_cast<float>(x + m_store * m_feedback);
        m_pos = (m_pos + 1) % m_line.size();
        return y;
    }

private:
    std::vector<float> m_line;
    double m_feedback, m_damping;
    float m_store = 0.0f;
    std::size_t m_pos = 0;
};

// Turns one impulse into a fading train: -1 at once, then 1, 0.5, 0.25 and so on, one line length
// apart.
class AllPass {
public:
    explicit AllPass(int length) : m_line(length, 0.0f) {}
    float process(float x) {
        const float b = m_line[m_pos];
        m_line[m_pos] = x + b * 0.5f;
        m_pos = (m_pos + 1) % m_line.size();
        return b - x;
    }

private:
    std::vector<float> m_line;
    std::size_t m_pos = 0;
};

}  // namespace

void addRoom(Buffer& buf, double wet, double size, double damping) {
    static constexpr std::array<int, 4> kCombs = {1116, 1188, 1277, 1356};
    std::vector<Comb> combs;
    // The feedback grows with size, 0.7 at 0.5 and 0.85 at 1, and must stay below 1 or the combs
    // would never die away.
    for (int len : kCombs) combs.emplace_back(len, 0.55 + 0.3 * size, damping);
    AllPass ap1(556), ap2(441);
    const std::size_t tail = static_cast<std::size_t>(samplesFor(0.15 + 0.5 * size));
    // Appended silence gives the echoes room to ring out, 0.4 s at size 0.5.
    buf.resize(buf.size() + tail, 0.0f);
    for (float& s : buf) {
        float sum = 0.0f;
        for (Comb& c : combs) sum += c.process(s * 0.25f);
        s += static_cast<float>(wet) * ap2.process(ap1.process(sum));
    }
}

}  // namespace soundgen
