#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --test
# A build folder that scripts/play.sh set up has the tests and benchmarks off: on again.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVARRO_WERROR=ON -DKELVARRO_TESTS=ON \
  -DKELVARRO_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
