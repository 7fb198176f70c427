/*
 * Builds a whole WAV image in memory, a 44-byte header followed by the samples as little-endian
 * 16-bit integers, and writes it in one go.
 */
#include "wav.h"

#include "whole_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace soundgen {

namespace {

void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

}  // namespace

void writeWav(const std::filesystem::path& path, const Buffer& samples) {
    constexpr std::uint16_t kChannels = 1;
    constexpr std::uint16_t kBits = 16;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // Counts what follows this field, so the 44 header bytes less 8: 100 samples give 200 data
    // bytes and 236 here.
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, kChannels);
    put32(out, kRate);
    put32(out, kRate * kChannels * kBits / 8);
    put16(out, kChannels * kBits / 8);
    put16(out, kBits);
    out += "data";
    put32(out, dataBytes);
    for (float s : samples) {
        // Clamping first keeps the result within -32767 to 32767, so the narrowing loses nothing;
        // 0.5 becomes 16384.
        const long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
        put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }

    writeWholeFile(path, out);
}

}  // namespace soundgen
