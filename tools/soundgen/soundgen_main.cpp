// kelvarro-soundgen [--wav] TABLE ASSETS_DIR [FILE...]
// Renders every row of the sound table (or only the named files) into ASSETS_DIR, in parallel, as
// Ogg Vorbis. --wav writes the samples as they went into the encoder instead, as 16-bit WAV files
// named like the rows with .wav for .ogg, for comparing the encoder's output with its input.
#include "ogg.h"
#include "recipes.h"
#include "table.h"
#include "wav.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <sched.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts the cores in this process's affinity mask, so a run confined to a few cores starts no
// more threads than it may use. If the mask can't be read, it falls back to the hardware count,
// which the standard lets be 0, hence the floor of 1.
unsigned usableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The encoder's qualities: the effects' sharp attacks need more than the music loops.
constexpr float kEffectQuality = 0.3f;
// Silence before an effect: the encoder spreads the noise of an attack over up to a short block
// before it, which would otherwise reach the first sample and click. 6 ms, less than one buffer
// of the mixer.
constexpr std::size_t kLeadIn = 256;
constexpr float kMusicQuality = 0.1f;

}  // namespace

int main(int argc, char** argv) {
    const bool wav = argc > 1 && std::string(argv[1]) == "--wav";
    if (wav) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s [--wav] TABLE ASSETS_DIR [FILE...]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path tablePath = argv[1];
    const std::filesystem::path outDir = argv[2];
    const std::set<std::string> only(argv + 3, argv + argc);

    std::vector<soundgen::SoundRow> rows;
    try {
        for (auto& row : soundgen::readTable(tablePath)) {
            if (only.empty() || only.count(row.file)) rows.push_back(std::move(row));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    // The long music loops first, so no core idles at the end waiting for one.
    std::stable_partition(rows.begin(), rows.end(),
                          [](const auto& r) { return r.recipe == "music"; });

    std::vector<std::string> errors(rows.size());
    std::vector<std::uintmax_t> sizes(rows.size(), 0);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < rows.size(); i = next++) {
            const soundgen::SoundRow& row = rows[i];
            try {
                soundgen::Buffer samples = soundgen::renderRow(row, tablePath.parent_path());
                if (row.recipe != "music") samples.insert(samples.begin(), kLeadIn, 0.0f);
                if (wav) {
                    std::filesystem::path file = outDir / row.file;
                    soundgen::writeWav(file.replace_extension(".wav"), samples);
                    sizes[i] = 44 + 2 * samples.size();
                } else {
                    const soundgen::OggDef def{
                        .quality = row.recipe == "music" ? kMusicQuality : kEffectQuality,
                        .serial = static_cast<std::uint32_t>(soundgen::stableHash(row.file))};
                    sizes[i] = soundgen::writeOgg(outDir / row.file, samples, def);
                    // An older build's WAV beside it would still be packed into the browser's data.
                    std::filesystem::path old = outDir / row.file;
                    std::filesystem::remove(old.replace_extension(".wav"));
                }
            } catch (const std::exception& e) {
                errors[i] = tablePath.string() + ":" + std::to_string(row.line) + ": " + row.file +
                            ": " + e.what();
            }
        }
    };
    std::vector<std::thread> workers;
    const std::size_t count = std::min<std::size_t>(rows.size(), usableCores());
    for (std::size_t w = 0; w < count; ++w) workers.emplace_back(work);
    for (std::thread& t : workers) t.join();

    int failed = 0;
    for (const std::string& e : errors) {
        if (e.empty()) continue;
        std::fprintf(stderr, "%s\n", e.c_str());
        ++failed;
    }
    if (failed) return 1;
    std::uintmax_t total = 0;
    for (std::uintmax_t s : sizes) total += s;
    std::printf("soundgen: %zu sounds, %.2f MB\n", rows.size(), total / 1e6);
    return 0;
}
