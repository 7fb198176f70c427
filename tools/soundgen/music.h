#pragma once
// Music loops from small score files: chords, patterns for bass, arpeggio and drums, a lead.
#include "dsp.h"

#include <filesystem>

namespace soundgen {

/// Renders the score as a loop that repeats without a seam: its length is a whole number of
/// bars, and whatever rings on past the end (releases, echoes) is folded back onto the start.
/// Throws std::runtime_error naming the line of a bad score.
Buffer renderMusic(const std::filesystem::path& score, Rng& rng, double peak);

}  // namespace soundgen
