#pragma once
// RIFF WAV output: 16-bit PCM.
#include "dsp.h"

#include <filesystem>

namespace soundgen {

/// Writes mono 16-bit PCM at kRate. The file appears whole or not at all: it is written beside
/// its target and renamed over it. Throws std::runtime_error on failure.
void writeWav(const std::filesystem::path& path, const Buffer& samples);

}  // namespace soundgen
