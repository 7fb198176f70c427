#!/usr/bin/env bash
# Builds and runs the benchmarks, times the game's first frame in a window under Xvfb, and
# measures the share of a core the window takes on the title menu and in a match.
# KELVARRO_BENCH_BASE=DIR (another build directory, such as main's) runs the same there and
# prints its figures beside these.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kelvarro_bench kelvarro
./build/bench/kelvarro_bench "$@" 2>/dev/null
docs=$(mktemp -d)
trap 'rm -rf "$docs"' EXIT
for i in 1 2 3 4 5; do
  SDL_AUDIODRIVER=dummy xvfb-run -a ./build/kelvarro --docs "$docs" --frames 2 --time-first-frame 2>&1 |
    grep "first frame"
done
for build in ${KELVARRO_BENCH_BASE:-} ./build; do
  echo "window under Xvfb, $build:"
  python3 bench/window_cpu.py "$build/kelvarro" 2>/dev/null | sed 's/^/  /'
done
if [ -n "${KELVARRO_BENCH_BASE:-}" ]; then
  echo "benchmarks, $KELVARRO_BENCH_BASE:"
  "$KELVARRO_BENCH_BASE/bench/kelvarro_bench" "$@" 2>/dev/null
fi
