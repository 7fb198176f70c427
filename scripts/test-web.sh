#!/usr/bin/env bash
# Builds the browser version and plays it through in headless Chromium: a first visit over a slow
# network, installability, the chooser, the German flag, "Lade", the menu, play, a kick, the frame
# rates, the upright-phone notice, a reload and an offline reload that must keep the options,
# and the page against a kelvarro-scores on loopback; first, that the page's images decode to
# the desktop's pixels. It prints the first visit's bytes over the wire, the time to the chooser
# and the frame rates.
# Options go to tests/web/browser_smoke.py: --shots DIR keeps the screenshots, --measure adds the
# frame rates of a match with six balls.
set -euo pipefail
cd "$(dirname "$0")/.."
# The pack check below is one of the tests: their packages, and a build folder with them on.
./scripts/install-deps.sh --test
if [ -f build/CMakeCache.txt ]; then cmake -S . -B build -DKELVARRO_TESTS=ON >/dev/null; fi
./scripts/build-web.sh kelvarro-sim kelvarro-scores kelvarro_tests
# The page's images are WebP: each must decode to the very pixels of the desktop's PNG.
KELVARRO_WEB_PACK=$PWD/build-web/assets build/tests/kelvarro_tests --gtest_brief=1 \
  --gtest_filter='WebPackBuilt.*'
for arg in "$@"; do
  if [ "$arg" = "--measure" ]; then cmake --build build-web -j"$(nproc)" --target kelvarro-bench; fi
done
python3 tests/web/browser_smoke.py build-web/site build/kelvarro-sim "$@"
