#pragma once
// The score format of the music loops.
//
//   tempo 140                       beats per minute; a bar has `steps` steps (16: sixteenths)
//   chords C Am F G7 | ...          one chord per bar; the number of chords is the number of bars
//   lead e5:2 g5:2 c6:4 r:8 | ...   note:steps, r for a rest; '|' closes a bar
//   bass 1-8-1-8-5-8-1-8-           1 3 5 7 8: chord degrees; '.' holds, '-' silences
//   arp 0123012301230123            0..9: chord tones upwards
//   stab --x---x---x---x-           x: the whole chord
//   kick x---x---x---x---           drums: x hit, X accent (an open hat on the hat line)
//   snare @8,16 ----x---x-x-xxxx    '@' bars (1-based, a-b ranges) replace the pattern there
//   voice lead wave=pulse duty=0.25 echo=3 ...   tone keys, octave, gate, echo, feedback, wet
//   mix kick=0.8 hat=0.2 lowpass=9000   drum levels; a gentle low-pass over the whole loop
#include "table.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace soundgen {

struct Chord {
    int root = 0;                ///< semitone above C
    std::vector<int> intervals;  ///< semitones above the root, ascending
};

struct LeadNote {
    double hz = 0.0;  ///< 0 for a rest
    int steps = 0;
};

struct Score {
    double tempo = 120.0;
    int steps = 16;
    std::vector<Chord> chords;                                        ///< one a bar
    std::map<std::string, std::vector<std::vector<LeadNote>>> leads;  ///< "lead", "lead2": bars
    std::map<std::string, std::vector<std::string>> patterns;         ///< name: one pattern a bar
    std::map<std::string, Params> voices;
    Params mix;

    int bars() const { return static_cast<int>(chords.size()); }
};

Score readScore(const std::filesystem::path& path);

Chord chordNamed(const std::string& name);

}  // namespace soundgen
