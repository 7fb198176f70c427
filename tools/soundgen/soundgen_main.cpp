// kelvarro-soundgen TABLE ASSETS_DIR [FILE...]
// Renders every row of the sound table (or only the named files) into ASSETS_DIR, in parallel.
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TABLE ASSETS_DIR [FILE...]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path tablePath = argv[1];
    const std::filesystem::path outDir = argv[2];
    // The check on argc keeps this range valid. With no names given the set is empty, which the
    // filter below takes as "keep every row".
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
    // Shared work counter. Each `next++` hands an index to exactly one worker, so errors[i] and
    // sizes[i] need no lock as long as neither vector is resized while threads run.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < rows.size(); i = next++) {
            const soundgen::SoundRow& row = rows[i];
            // An exception leaving a thread function would terminate the process, so it is stored
            // as text in the row's own slot and the worker moves on to the next row.
            try {
                const soundgen::Buffer samples = soundgen::renderRow(row, tablePath.parent_path());
                soundgen::writeWav(outDir / row.file, samples);
                // Matches what writeWav emits: a 44-byte header and two bytes a sample, so 1000
                // samples count as 2044.
                sizes[i] = 44 + 2 * samples.size();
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
    // Read only after every join. Messages come out in row order, whichever worker finished first.
    for (const std::string& e : errors) {
        if (e.empty()) continue;
        std::fprintf(stderr, "%s\n", e.c_str());
        ++failed;
    }
    if (failed) return 1;
    std::uintmax_t total = 0;
    for (std::uintmax_t s : sizes) total += s;
    std::printf("soundgen: %zu sounds, %.1f MB\n", rows.size(), total / 1e6);
    return 0;
}
