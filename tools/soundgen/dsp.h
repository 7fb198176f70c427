#pragma once
// Building blocks of the synthesiser: random numbers, oscillators, filters, envelopes.
#include <cstdint>
#include <string>
#include <vector>

namespace soundgen {

inline constexpr int kRate = 44100;
inline constexpr double kPi = 3.14159265358979323846;

/// Mono samples at kRate, nominally within [-1, 1].
using Buffer = std::vector<float>;

int samplesFor(double seconds);

/// Reproducible random numbers (SplitMix64): the same seed gives the same sound on every build,
/// which the standard library's distributions do not promise. Draw at most once per call's
/// arguments: their order is unspecified, and another compiler would draw in another order.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next();
    double uniform();  ///< [0, 1)
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    double bipolar() { return 2.0 * uniform() - 1.0; }
    int below(int n) { return static_cast<int>(uniform() * n); }

private:
    std::uint64_t m_state;
};

enum class FilterKind { LowPass, HighPass, BandPass };

/// Second-order filter after the well-known audio cookbook formulas.
class Biquad {
public:
    Biquad() = default;
    Biquad(FilterKind kind, double hz, double q) { set(kind, hz, q); }
    void set(FilterKind kind, double hz, double q);
    float process(float x);

private:
    double m_b0 = 1, m_b1 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0;
    double m_z1 = 0, m_z2 = 0;
};

/// First-order low-pass, cheap enough to sweep every sample.
class OnePole {
public:
    void set(double hz);
    float process(float x);

private:
    double m_a = 1, m_y = 0;
};

enum class Wave { Sine, Triangle, Pulse, Saw, Fm };

/// Band-limited oscillator (PolyBLEP on the edges); the frequency may change every sample.
class Osc {
public:
    float next(Wave wave, double hz, double duty = 0.5, double fmRatio = 2.0, double fmIndex = 0.0);

private:
    double m_phase = 0.0;
    double m_modPhase = 0.0;
    double m_triangle = -1.0;  // the triangle's value at phase 0
};

/// Attack, decay to a sustain level, hold until `gate`, then release; 0 before and after.
double adsr(double t, double gate, double attack, double decay, double sustain, double release);

/// Linear rise over `attack`, then exponential decay with time constant `tau`.
double hit(double t, double attack, double tau);

/// Rises over `attack`, holds and falls over `release` so the shape ends exactly at `length`.
double swell(double t, double length, double attack, double release);

/// Frequency of a note name such as "a4", "c#5" or "bb3", or of a plain number in Hz.
double noteHz(const std::string& text);

void mixInto(Buffer& dst, const Buffer& src, int offset, float gain = 1.0f);
/// Raised-cosine ramps at both ends, so no effect starts or stops with a click.
void applyEdges(Buffer& buf, double fadeIn, double fadeOut);
/// Scales to the given peak; silence stays silence.
void normalize(Buffer& buf, double peak);
/// Removes the offset that pitched-down thumps leave behind.
void removeDc(Buffer& buf);
/// Cuts the tail once it stays below `floor` (relative to the peak), keeping `keep` seconds.
void trimTail(Buffer& buf, double floor, double keep);
/// Gentle saturation for sums that may exceed full scale.
void softClip(Buffer& buf, double drive);

/// A small room (four combs, two all-passes): crowds sound like a stand, not a booth.
void addRoom(Buffer& buf, double wet, double size, double damping);

}  // namespace soundgen
