// The driver's dump of a state with very many keys: building and writing the object must stay
// linear in its size.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/json.h"

namespace {

void BM_DumpObjectWithManyKeys(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    std::vector<std::string> keys;
    keys.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) keys.push_back("key" + std::to_string(i));
    for (auto _ : state) {
        platform::Json o = platform::Json::object();
        for (int i = 0; i < n; ++i) o.set(keys[static_cast<std::size_t>(i)], i);
        benchmark::DoNotOptimize(o.dump());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_DumpObjectWithManyKeys)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
