// saveData of the default record: the atomic write (temporary file, fsync, rename, directory
// fsync) runs on the event thread, so its slow tail is what a player could feel as a hitch.
// Reports the median and the 99th percentile of single saves as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/loadsave.h"
#include "core/options.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

// In the system's temporary directory unless KELVARRO_BENCH_DOCS names a directory on the disk
// to measure.
fs::path benchDocs() {
    const char* given = std::getenv("KELVARRO_BENCH_DOCS");
    fs::path dir = given && *given ? fs::path(given) : fs::temp_directory_path();
    dir /= "kelvarro-bench-docs-" + std::to_string(::getpid());
    fs::create_directories(dir);
    return dir;
}

// state.range(0): 1 with the background writer of the game in its window, which leaves the
// event thread only the hand-over; 0 with the write done at once.
void BM_SaveDefaultRecord(benchmark::State& state) {
    const fs::path dir = benchDocs();
    platform::Files files(dir);
    if (state.range(0)) files.startBackgroundWriter();
    const core::OptionsRecord record = core::defaultOptions();
    std::vector<double> ms;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = core::saveData(files, record, core::optionsFileName);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        if (!ok) state.SkipWithError("saveData failed");
    }
    files.flush();
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) {
        return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))];
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = ms.back();
    std::error_code ec;
    fs::remove_all(dir, ec);
}
BENCHMARK(BM_SaveDefaultRecord)
    ->ArgName("background")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
