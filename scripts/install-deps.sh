#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the asset tools need.
# Safe to run again: it does nothing when everything is present. With --web it also installs what
# the browser build and its test need (emscripten, Debian's source tools, chromium, brotli for
# the precompressed files, flock, cwebp for the page's images).
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang libclang-rt-14-dev
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev
  libbox2d-dev libcurl4-openssl-dev libssl-dev libsqlite3-dev
  libcairo2-dev libpango1.0-dev fonts-play fonts-yanone-kaffeesatz
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth python3
  libcpp-httplib-dev libboost-dev libpq-dev postgresql redis-server wrk libvorbis-dev
)
if [ "${1:-}" = "--web" ]; then
  packages+=(emscripten dpkg-dev chromium nodejs brotli util-linux webp)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "installing: ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
