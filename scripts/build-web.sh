#!/usr/bin/env bash
# Builds the browser version into build-web/ (kelvarro.html with its .js, .wasm and .data): the
# libraries from Debian's sources (scripts/web-deps.sh, cached), the images and sounds from the
# native build in build/, then the game with emscripten.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
deps=$(./scripts/web-deps.sh)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target assets "$@"
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DKELVARRO_WEB_DEPS="$deps" \
  -DKELVARRO_WEB_ASSETS="$PWD/build/assets" >/dev/null
cmake --build build-web -j"$(nproc)"
