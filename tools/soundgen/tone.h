#pragma once
// Pitched notes with an envelope: the voice of the jingles and of the music.
#include "dsp.h"
#include "table.h"

#include <cstddef>

namespace soundgen {

struct ToneDef {
    Wave wave = Wave::Pulse;
    double duty = 0.5;
    double attack = 0.004, decay = 0.1, sustain = 0.7, release = 0.06;
    double vibrato = 0.0;  ///< depth in semitones
    double vibratoRate = 5.5;
    double vibratoDelay = 0.12;
    double fmRatio = 3.5, fmIndex = 0.0;  ///< Fm only; the index follows the envelope
    double lowpass = 0.0;                 ///< Hz; 0 leaves the tone unfiltered
    double lowpassSweep = 0.0;            ///< Hz added to the cut-off at full envelope
    double glide = 0.0;                   ///< semitones below the note at the onset
    double glideTime = 0.03;
    double level = 1.0;
};

/// Reads the tone keys of a row (wave, duty, attack, decay, sustain, release, vibrato, rate,
/// vdelay, fmratio, fmindex, lowpass, sweep, glide, glidetime, level) over the given defaults.
ToneDef toneFrom(const Params& p, ToneDef defaults);

Wave waveNamed(const std::string& name);

/// Adds one note held for `gate` seconds and then released; `out` grows when the note ends
/// past its end.
void addTone(Buffer& out, std::size_t start, double gate, double hz, const ToneDef& def);

}  // namespace soundgen
