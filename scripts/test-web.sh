#!/usr/bin/env bash
# Builds the browser version and plays it through in headless Chromium: the chooser, the German
# flag, "Lade", the menu, play, a kick, a reload that must keep the options, and the page against
# a kelvarro-scores on loopback; first, that the page's images decode to the desktop's pixels.
# Options go to tests/web/browser_smoke.py: --shots DIR keeps the screenshots, --measure prints
# the page's size, the time to the chooser and the frame rates.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build-web.sh kelvarro-sim kelvarro-scores kelvarro_tests
# The page's images are WebP: each must decode to the very pixels of the desktop's PNG.
KELVARRO_WEB_PACK=$PWD/build-web/assets build/tests/kelvarro_tests --gtest_brief=1 \
  --gtest_filter='WebPackBuilt.*'
for arg in "$@"; do
  if [ "$arg" = "--measure" ]; then cmake --build build-web -j"$(nproc)" --target kelvarro-bench; fi
done
python3 tests/web/browser_smoke.py build-web build/kelvarro-sim "$@"
