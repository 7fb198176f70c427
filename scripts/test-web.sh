#!/usr/bin/env bash
# Builds the browser version and plays it through in headless Chromium: the chooser, the German
# flag, "Lade", the menu, play, a kick, and a reload that must keep the options.
# Options go to tests/web/browser_smoke.py: --shots DIR keeps the screenshots, --measure prints
# the page's size, the time to the chooser and the frame rates.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build-web.sh kelvarro-sim kelvarro-scores
python3 tests/web/browser_smoke.py build-web build/kelvarro-sim "$@"
