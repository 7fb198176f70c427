#pragma once
// Ogg Vorbis output, which the game reads on the desktop and in the browser alike.
#include "dsp.h"

#include <cstdint>
#include <filesystem>

namespace soundgen {

/// How the encoder trades size for fidelity: libvorbis's VBR quality, from -0.1 to 1.
struct OggDef {
    float quality = 0.3f;
    std::uint32_t serial = 1;  ///< the stream's number; fixed, so a run gives the same bytes
};

/// Encodes mono samples at kRate. The file appears whole or not at all: it is written beside its
/// target and renamed over it. Returns its size in bytes; throws std::runtime_error on failure.
std::uintmax_t writeOgg(const std::filesystem::path& path, const Buffer& samples,
                        const OggDef& def = {});

}  // namespace soundgen
