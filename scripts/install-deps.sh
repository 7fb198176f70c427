#!/usr/bin/env bash
# Installs the Debian packages the project needs; safe to run again: it does nothing when
# everything is present.
#   install-deps.sh          what building and playing the game needs (scripts/play.sh): the
#                            compiler, SDL2, Box2D, libcurl, the asset tools, and the score
#                            service's libraries
#   install-deps.sh --test   also the tests, the sanitizers, the fuzzers, the benchmarks and the
#                            packaging checks (scripts/test.sh)
#   install-deps.sh --web    also the browser build and its test (emscripten, Debian's source
#                            tools, chromium, brotli for the precompressed files,
#                            flock, cwebp for the page's images)
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev
  libbox2d-dev libcurl4-openssl-dev libssl-dev
  libcairo2-dev libpango1.0-dev fonts-play fonts-yanone-kaffeesatz
  libvorbis-dev libsqlite3-dev libboost-dev libpq-dev
)
test_packages=(
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xvfb xauth python3 libxtst6
  postgresql redis-server wrk
  desktop-file-utils appstream lintian systemd dpkg-dev
)
web_packages=(emscripten dpkg-dev chromium nodejs brotli util-linux webp)
for flag in "$@"; do
  case $flag in
    --test) packages+=("${test_packages[@]}") ;;
    --web) packages+=("${web_packages[@]}") ;;
    *) echo "usage: install-deps.sh [--test] [--web]" >&2; exit 2 ;;
  esac
done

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
