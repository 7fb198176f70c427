#!/usr/bin/env bash
# Builds and runs the benchmarks, then times the game's first frame in a window under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --test
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target kelvarro_bench kelvarro
./build/bench/kelvarro_bench "$@" 2>/dev/null
docs=$(mktemp -d)
trap 'rm -rf "$docs"' EXIT
for i in 1 2 3 4 5; do
  SDL_AUDIODRIVER=dummy xvfb-run -a ./build/kelvarro --docs "$docs" --frames 2 --time-first-frame 2>&1 |
    grep "first frame"
done
